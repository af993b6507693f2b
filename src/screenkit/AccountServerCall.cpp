/*
 * Gives screens one way to reach the signed-on session and to survive its failures. The session is
 * looked up inside the guarded block, so a missing one is logged and shown just like an exception
 * from the call itself.
 */
#include "screenkit/AccountServerCall.h"

#include "foundation/Log.h"
#include "screenkit/Navigator.h"
#include "session/NetworkException.h"
#include "shell/Alerts.h"
#include "shell/ScreenParts.h"

#include <exception>

Server& AccountServerCall::server(Navigator* navigator)
{
    // Each step may be null, and every gap ends in the same exception, so the returned reference
    // is never made from a null pointer.
    const ScreenParts* parts = navigator != nullptr ? navigator->parts() : nullptr;
    Server* server = parts != nullptr ? parts->server() : nullptr;
    if (server == nullptr)
        throw NetworkException(QStringLiteral("not.logged.in"));
    return *server;
}

bool AccountServerCall::run(Navigator* navigator, const QString& what,
                            const std::function<void(Server&)>& call)
{
    try {
        call(server(navigator));
        return true;
    } catch (const std::exception& e) {
        Log::error([&] { return QStringLiteral("unable to %1").arg(what); }, &e);
        Alerts::showError(std::current_exception());
    } catch (...) {
        // Something thrown outside std::exception has no object to log, so only the text is
        // written.
        Log::error([&] { return QStringLiteral("unable to %1").arg(what); });
        Alerts::showError(std::current_exception());
    }
    return false;
}

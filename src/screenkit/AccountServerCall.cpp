#include "screenkit/AccountServerCall.h"

#include "foundation/Log.h"
#include "session/NetworkException.h"
#include "shell/Alerts.h"
#include "shell/PelluneDelegate.h"

#include <exception>

Server& AccountServerCall::server()
{
    Server* server = pellune() != nullptr ? pellune()->server() : nullptr;
    if (server == nullptr)
        throw NetworkException(QStringLiteral("not.logged.in"));
    return *server;
}

bool AccountServerCall::run(const QString& what, const std::function<void(Server&)>& call)
{
    try {
        call(server());
        return true;
    } catch (const std::exception& e) {
        Log::error([&] { return QStringLiteral("unable to %1").arg(what); }, &e);
        Alerts::showError(std::current_exception());
    } catch (...) {
        Log::error([&] { return QStringLiteral("unable to %1").arg(what); });
        Alerts::showError(std::current_exception());
    }
    return false;
}

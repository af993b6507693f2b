/*
 * Offers to reconnect after a change of server address and, on a yes, signs the online IM accounts
 * off and on again. startRelogin takes the list of accounts, then signs on directly, after a
 * delay, or once onAccountDisconnect finds them offline; the paths meet in doLogin, which stops
 * the server and logs that same list in. Between these steps the handler lives through references
 * to itself, held by the prompt's answer, the scheduled call or self_.
 */
#include "shell/ReloginHandler.h"

#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/ChatLogBuilder.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Tunable.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "session/LogCurrentException.h"
#include "session/Server.h"
#include "session/SocketConnection.h"
#include "shell/Alerts.h"
#include "shell/OKCancelActionDelegate.h"
#include "shell/PelluneDelegate.h"
#include "shell/ServerEventHub.h"

namespace {

double loginDelaySeconds = ReloginHandler::kLoginDelay;
[[maybe_unused]] const bool loginDelaySecondsTracked = TunableRegistry::track(loginDelaySeconds);

Server* session()
{
    PelluneDelegate* delegate = pellune();
    return delegate != nullptr ? delegate->server() : nullptr;
}

} // namespace

void ReloginHandler::setLoginDelay(double seconds)
{
    // Zero or a negative value restores the default: 0.5 is kept as 0.5, while 0 gives
    // kLoginDelay.
    loginDelaySeconds = seconds > 0 ? seconds : kLoginDelay;
}

std::shared_ptr<ReloginHandler> ReloginHandler::create()
{
    return std::shared_ptr<ReloginHandler>(new ReloginHandler());
}

void ReloginHandler::promptForRelogin()
{
    const QString address = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("bootstrapUrl"));
    auto answer =
        OKCancelActionDelegate::initWithTarget([self = shared_from_this()] { self->startRelogin(); }, {});
    auto alert = std::make_shared<AlertView>(
        Util::localizedString(QStringLiteral("setting.title.server.url"), QStringLiteral("Server")),
        ChatLogBuilder::fill(
            Util::localizedString(QStringLiteral("prompt.server.change.reconnect"),
                                  QStringLiteral("Server change will not take effect until after reconnect. "
                                                 "Do you want to reconnect now to %@ ?")),
            {address}),
        nullptr, Util::localizedString(QStringLiteral("button.no"), QStringLiteral("No")),
        QStringList{Util::localizedString(QStringLiteral("button.yes"), QStringLiteral("Yes"))});
    alert->setDelegate(std::static_pointer_cast<AlertViewDelegate>(answer));
    alert->show();
}

void ReloginHandler::startRelogin()
{
    // Taken before the sign-off, since accounts gone offline would no longer be listed.
    const Accounts accounts = user().allOnlineIMAccounts();
    if (accounts.isEmpty())
        return;
    Server* server = session();
    // Without a socket there is no sign-off to send or to wait for: sign on at the new address.
    if (server == nullptr || !server->socketConnection()) {
        doLogin(accounts);
        return;
    }
    try {
        server->logoutAllAccounts();
    } catch (const std::exception& e) {
        Log::error([&] {
            return QStringLiteral("got relogin error on logout, %1").arg(QString::fromUtf8(e.what()));
        });
    }
    if (!user().isOnlineForIMAccounts()) {
        // Already offline, so a further change notification might never come; the sign-on is timed
        // instead.
        loginLater(accounts, loginDelaySeconds);
        return;
    }
    // The sign-off's answer has not come yet: sign on once every IM account is offline.
    reloginAccounts_ = accounts;
    // The observer below captures a bare this, so self_ keeps the handler alive until
    // onAccountDisconnect resets it.
    self_ = shared_from_this();
    AccountsDataChangeNotification.observe(lifetime_, {}, [this] { onAccountDisconnect(); });
}

void ReloginHandler::onAccountDisconnect()
{
    if (reloginAccounts_.isEmpty() || user().isOnlineForIMAccounts())
        return;
    // Copied and then cleared, so that a repeated notification stops at the check above.
    const Accounts accounts = reloginAccounts_;
    reloginAccounts_.clear();
    NotificationCenter::defaultCenter().removeObserver(Owner(lifetime_));
    // Scheduled before self_ is reset: the pending call holds its own reference, without which the
    // reset could destroy the handler inside its own method.
    loginLater(accounts, 0);
    self_.reset();
}

void ReloginHandler::loginLater(const Accounts& accounts, double seconds)
{
    RunLoop::performLater(lifetime_, seconds,
                          [self = shared_from_this(), accounts] { self->doLogin(accounts); });
}

void ReloginHandler::doLogin(const Accounts& accounts)
{
    // Looked up again, since a delayed call may run after the session startRelogin saw is gone.
    Server* server = session();
    if (server == nullptr) {
        Log::error(QStringLiteral("relogin without a session, nothing signed on"));
        return;
    }
    try {
        server->stopServer(nullptr);
        // With no socket left the sign-on goes over HTTP to the new address.
        server->loginAccounts(accounts);
    } catch (...) {
        // std::current_exception needs the exception still being handled, so the reporting stays
        // inside this catch.
        logCurrentException(QStringLiteral("relogin error"));
        Alerts::showError(std::current_exception());
    }
}

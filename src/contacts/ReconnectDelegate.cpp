/*
 * Holds a Facebook connect controller while it renews a login and acts on its answer. setFBConnect
 * starts the hold, and either callback ends it through releaseController. On success the new token
 * is stored on the matching own account, listeners are told, and the account is signed on again
 * through the navigator, which must therefore be kept until that call has been made.
 */
#include "contacts/ReconnectDelegate.h"

#include "contacts/FBConnectController.h"
#include "foundation/Log.h"
#include "model/Service.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/RunLoop.h"
#include "screenkit/AccountServerCall.h"
#include "session/Server.h"
#include "shell/Alerts.h"
#include "shell/ServerEventHub.h"

namespace {

// The holder sits apart from shared() so that exists() can look at it without creating the
// delegate.
std::unique_ptr<ReconnectDelegate>& sharedInstance()
{
    static std::unique_ptr<ReconnectDelegate> instance;
    return instance;
}

} // namespace

ReconnectDelegate& ReconnectDelegate::shared()
{
    auto& instance = sharedInstance();
    if (!instance)
        instance.reset(new ReconnectDelegate());
    return *instance;
}

bool ReconnectDelegate::exists()
{
    return sharedInstance() != nullptr;
}

ReconnectDelegate::~ReconnectDelegate()
{
    // The controller may have other owners, so it must not keep a pointer to a destroyed delegate.
    if (fbconnect_)
        fbconnect_->setDelegate(nullptr);
}

void ReconnectDelegate::setFBConnect(const std::shared_ptr<FBConnectController>& controller,
                                     std::shared_ptr<Navigator> navigator)
{
    // A replaced controller stops reporting here. Passing the same one again only renews the
    // navigator and the delegate link.
    if (fbconnect_ && fbconnect_ != controller)
        fbconnect_->setDelegate(nullptr);
    fbconnect_ = controller;
    navigator_ = std::move(navigator);
    if (fbconnect_)
        fbconnect_->setDelegate(this);
}

void ReconnectDelegate::releaseController()
{
    // The controller is still answering its client now: it goes on a later turn.
    std::shared_ptr<FBConnectController> done = std::move(fbconnect_);
    fbconnect_.reset();
    navigator_.reset();
    if (done) {
        done->setDelegate(nullptr);
        // The task does nothing itself: its captured pointer keeps the controller alive until the
        // task is gone, even if this was the last owner.
        RunLoop::performLater(Owner(), 0, [done] {});
    }
}

void ReconnectDelegate::onFBConnectionFailed()
{
    releaseController();
}

void ReconnectDelegate::onFBConnectionSuccessfulWithUID(const QString& uid, const QString& userName,
                                                        const QString& accessToken, const QString& expireDate)
{
    User& registry = user();
    // The renewed login may belong to a different Facebook user than any own account. In that case
    // no token is stored and an alert is shown.
    if (registry.userIMAccountExistsForService(ServiceFacebook, uid)) {
        const std::shared_ptr<UserAccount> account = registry.userIMAccountFromService(ServiceFacebook, uid);
        account->setExtendedProperty(accessToken, QStringLiteral("fbAccessToken"));
        account->setExtendedProperty(userName, QStringLiteral("fbUsername"));
        account->setExtendedProperty(expireDate, QStringLiteral("fbAccesTokenExpireDate"));
        // The properties are set before this notice, so listeners that read the account find the
        // new token.
        AccountsDataChangeNotification.post({}, {account});
        AccountServerCall::run(navigator_.get(), QStringLiteral("sign on again"),
                               [&](Server& server) { server.loginAccounts({account}); });
    } else {
        Log::error(QStringLiteral("REAUTHENTICATED BUT USER ACCOUNT DOESN'T EXIST!!"));
        Alerts::showError(QStringLiteral("Account Mismatch"),
                          QStringLiteral("Please remove the existing account first."));
    }
    // Runs in both cases, and last, because the sign-on above uses navigator_.
    releaseController();
}

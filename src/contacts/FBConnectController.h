#pragma once

#include "platform/core/Lifetime.h"
#include "platform/facebook/FacebookRequestDelegate.h"
#include "platform/facebook/FacebookSessionDelegate.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

class FBConnectDelegate;
class FacebookClient;
class FacebookRequest;
class Navigator;
class UserAccount;

// Signs in to Facebook (the login dialog, then the Graph "me" object) and tells its delegate the
// account's id and name with the token. The delegate is not kept alive by the controller.
class FBConnectController : public FacebookSessionDelegate, public FacebookRequestDelegate {
public:
    // With the client made from the settings.
    FBConnectController();
    explicit FBConnectController(std::shared_ptr<FacebookClient> facebook);
    ~FBConnectController() override;
    FBConnectController(const FBConnectController&) = delete;
    FBConnectController& operator=(const FBConnectController&) = delete;

    FBConnectDelegate* delegate() const { return delegate_; }
    void setDelegate(FBConnectDelegate* delegate) { delegate_ = delegate; }
    const std::shared_ptr<FacebookClient>& facebook() const { return facebook_; }

    static QStringList requiredPermissions();
    // Seconds since 1 January 2001 UTC, "%f".
    static QString expireDateText(const QDateTime& date);

    void connect();
    // Asks which of the required permissions were granted; signs in again when one is missing.
    void checkPermisssions();

    // After the server refused a Facebook account's token: asks whether to sign in again.
    // The account signs on again through the session the navigator lends.
    static void reconnectAccount(const std::shared_ptr<UserAccount>& account,
                                 std::shared_ptr<Navigator> navigator);
    static void launchReconnectFB(const std::shared_ptr<UserAccount>& account,
                                  std::shared_ptr<Navigator> navigator);

    // FacebookSessionDelegate
    void fbDidLogin() override;
    void fbDidNotLogin(bool cancelled) override;
    void fbDidLogout() override {}

    // FacebookRequestDelegate
    void requestDidLoad(FacebookRequest* request, const QVariant& result) override;
    void requestDidFailWithError(FacebookRequest* request, int code, const QString& description) override;

private:
    FBConnectDelegate* delegate_ = nullptr;
    std::shared_ptr<FacebookClient> facebook_;
    FacebookRequest* meRequest_ = nullptr;
};

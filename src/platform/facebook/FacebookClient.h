#pragma once

#include "platform/core/Lifetime.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class FacebookLoginDialog;
class FacebookRequest;
class FacebookRequestDelegate;
class FacebookSessionDelegate;

// Our own client of Facebook's sign-in and Graph API. authorize opens the login dialog in the
// client's web view, always (never another program), after deleting the stored cookies of the
// login host so that every sign-in asks for the credentials; the token comes from the redirect
// ("user agent" flow, touch display). Requests go over HTTP with the token. The application id
// and the addresses are the caller's settings.
class FacebookClient {
public:
    struct Endpoints {
        QUrl login;    // the login dialog
        QUrl redirect; // where the dialog goes with the token
        QUrl graph;    // the Graph API's base
        QUrl api;      // the older API's base ("/method/<name>" below it)
    };

    FacebookClient(const QString& appId, const Endpoints& endpoints);
    // From the user defaults: "facebookAppId", "facebookLoginUrl", "facebookRedirectUrl",
    // "facebookGraphUrl" and "facebookApiUrl", each with Facebook's own value by default.
    static QString appIdFromSettings();
    static Endpoints endpointsFromSettings();
    ~FacebookClient();
    FacebookClient(const FacebookClient&) = delete;
    FacebookClient& operator=(const FacebookClient&) = delete;

    const QString& appId() const { return appId_; }
    const Endpoints& endpoints() const { return endpoints_; }
    const QString& accessToken() const { return accessToken_; }
    const QDateTime& expirationDate() const { return expirationDate_; }
    bool isSessionValid() const;

    // The dialog's address: the login address with the application, the redirect, the
    // permissions and the flow.
    QUrl authorizeUrl(const QStringList& permissions) const;
    void authorize(const QStringList& permissions, FacebookSessionDelegate* delegate);
    // The dialog while it shows (for tests and for closing it).
    FacebookLoginDialog* loginDialog() const { return dialog_.get(); }
    void logout(FacebookSessionDelegate* delegate);

    // The request is the client's until its delegate has heard it.
    FacebookRequest* requestWithGraphPath(const QString& path, FacebookRequestDelegate* delegate);
    FacebookRequest* requestWithMethodName(const QString& method, const QMap<QString, QString>& params,
                                           const QByteArray& httpMethod, FacebookRequestDelegate* delegate);
    // The address is the Graph API's: its scheme, host and port, and a path below its base.
    bool isGraphUrl(const QUrl& url) const;

private:
    FacebookRequest* startRequest(const QUrl& url, const QByteArray& httpMethod, FacebookRequestDelegate* delegate);

    QString appId_;
    Endpoints endpoints_;
    QString accessToken_;
    QDateTime expirationDate_;
    FacebookSessionDelegate* sessionDelegate_ = nullptr;
    std::shared_ptr<FacebookLoginDialog> dialog_;
    QList<std::shared_ptr<FacebookRequest>> requests_;
    Lifetime lifetime_;
};

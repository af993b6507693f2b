/*
 * Signs the user in through a FacebookLoginDialog and sends requests that carry the token it
 * brought back. authorize drops the old token, deletes the login host's cookies and then shows the
 * dialog; a successful outcome fills accessToken_ and expirationDate_, which isSessionValid checks
 * and startRequest hands to new requests. Steps that complete later are tied to lifetime_, so they
 * do not touch a deleted client. The session delegate is a plain pointer and has to stay alive
 * until it has been told.
 */
#include "platform/facebook/FacebookClient.h"

#include "platform/core/PlatformLog.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/facebook/FacebookLoginDialog.h"
#include "platform/facebook/FacebookRequest.h"
#include "platform/facebook/FacebookSessionDelegate.h"
#include "platform/web/WebCookies.h"
#include "platform/web/WebLinkPolicy.h"

#include <QUrlQuery>

namespace {

int effectivePort(const QUrl& url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

QUrl below(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString joined = base.path();
    if (!joined.endsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    joined += path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
    url.setPath(joined);
    return url;
}

QString setting(const QString& key, const QString& fallback)
{
    // Only a missing key gives the fallback. A key stored with blank text gives an empty string,
    // and for the application id or the login addresses authorize then reports that sign-in is not
    // set up.
    const QVariant stored = UserDefaults::standardUserDefaults().objectForKey(key);
    return stored.isValid() ? stored.toString().trimmed() : fallback;
}

} // namespace

QString FacebookClient::appIdFromSettings()
{
    return setting(QStringLiteral("facebookAppId"), QStringLiteral("119826524725830"));
}

FacebookClient::Endpoints FacebookClient::endpointsFromSettings()
{
    Endpoints endpoints;
    endpoints.login = QUrl(setting(QStringLiteral("facebookLoginUrl"),
                                   QStringLiteral("https://m.facebook.com/dialog/oauth")));
    endpoints.redirect = QUrl(setting(QStringLiteral("facebookRedirectUrl"),
                                      QStringLiteral("https://www.facebook.com/connect/login_success.html")));
    endpoints.graph = QUrl(setting(QStringLiteral("facebookGraphUrl"), QStringLiteral("https://graph.facebook.com")));
    endpoints.api = QUrl(setting(QStringLiteral("facebookApiUrl"), QStringLiteral("https://api.facebook.com")));
    return endpoints;
}

FacebookClient::FacebookClient(const QString& appId, const Endpoints& endpoints)
    : appId_(appId), endpoints_(endpoints)
{
}

FacebookClient::~FacebookClient()
{
    // dismiss clears the dialog's callback, which points back to this client.
    if (dialog_)
        dialog_->dismiss();
    // A request that is still held elsewhere must not call its delegate once the client is gone.
    for (const auto& request : std::as_const(requests_))
        request->setDelegate(nullptr);
}

bool FacebookClient::isSessionValid() const
{
    // A token without a valid expiry date does not count. The dialog therefore supplies a far-off
    // date when the answer names no lifetime.
    return !accessToken_.isEmpty() && expirationDate_.isValid() &&
           expirationDate_ > QDateTime::currentDateTimeUtc();
}

QUrl FacebookClient::authorizeUrl(const QStringList& permissions) const
{
    QUrl url = endpoints_.login;
    // Starts from the query the login address may already have, so its own parameters are kept.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("client_id"), appId_);
    query.addQueryItem(QStringLiteral("redirect_uri"),
                       QString::fromUtf8(QUrl::toPercentEncoding(endpoints_.redirect.toString())));
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("user_agent"));
    query.addQueryItem(QStringLiteral("display"), QStringLiteral("touch"));
    if (!permissions.isEmpty())
        query.addQueryItem(QStringLiteral("scope"), permissions.join(QLatin1Char(',')));
    url.setQuery(query);
    return url;
}

void FacebookClient::authorize(const QStringList& permissions, FacebookSessionDelegate* delegate)
{
    sessionDelegate_ = delegate;
    // dismiss drops the callback the earlier dialog still has, so closing it reports no outcome.
    if (dialog_) {
        dialog_->dismiss();
        dialog_.reset();
    }
    const bool usable = !appId_.isEmpty() && WebLinkPolicy::kind(endpoints_.login) == WebLinkPolicy::Kind::Web &&
                        WebLinkPolicy::kind(endpoints_.redirect) == WebLinkPolicy::Kind::Web;
    if (!usable) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("Facebook sign-in not set up: application id or login addresses missing"));
        // Told on a later turn, so that the delegate is not called before authorize returns. False
        // means the user did not cancel.
        RunLoop::performLater(lifetime_, 0, [this] {
            if (sessionDelegate_ != nullptr)
                sessionDelegate_->fbDidNotLogin(false);
        });
        return;
    }
    // Cleared before the dialog opens: a cancelled or failed sign-in leaves no session. The return
    // above comes earlier and keeps the old token.
    accessToken_.clear();
    expirationDate_ = QDateTime();
    const QUrl url = authorizeUrl(permissions);
    // Every sign-in asks for the credentials again: the login host's cookies go first.
    WebCookies::instance()->deleteCookiesForHost(endpoints_.login.host(), lifetime_, [this, url] {
        dialog_ = std::make_shared<FacebookLoginDialog>(
            url, endpoints_.redirect, [this, alive = lifetime_.watch()](const FacebookLoginDialog::Outcome& outcome) {
                // Once finish has scheduled the callback, dismiss can no longer clear it, so a
                // client deleted in between is noticed only here.
                if (alive.expired())
                    return;
                // Released before the delegate is told, so that it can call authorize again from
                // its answer without meeting this dialog. The callback itself runs from a copy
                // that the dialog does not own.
                dialog_.reset();
                if (outcome.result == FacebookLoginDialog::Result::Succeeded) {
                    accessToken_ = outcome.accessToken;
                    expirationDate_ = outcome.expirationDate;
                    if (sessionDelegate_ != nullptr)
                        sessionDelegate_->fbDidLogin();
                } else if (sessionDelegate_ != nullptr) {
                    sessionDelegate_->fbDidNotLogin(outcome.result == FacebookLoginDialog::Result::Cancelled);
                }
            });
        dialog_->show();
    });
}

void FacebookClient::logout(FacebookSessionDelegate* delegate)
{
    // The session ends at once; the delegate hears of it after the cookies have been dealt with.
    accessToken_.clear();
    expirationDate_ = QDateTime();
    WebCookies::instance()->deleteCookiesForHost(endpoints_.login.host(), lifetime_, [delegate] {
        if (delegate != nullptr)
            delegate->fbDidLogout();
    });
}

bool FacebookClient::isGraphUrl(const QUrl& url) const
{
    const QUrl& graph = endpoints_.graph;
    if (url.scheme().compare(graph.scheme(), Qt::CaseInsensitive) != 0 ||
        url.host().compare(graph.host(), Qt::CaseInsensitive) != 0 || effectivePort(url) != effectivePort(graph))
        return false;
    QString base = graph.path();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // The closing slash keeps neighbours out: with base "/v2", "/v2/me" matches and "/v20/me" does
    // not. The second test admits "/v2" itself.
    return url.path().startsWith(base) || url.path() + QLatin1Char('/') == base;
}

FacebookRequest* FacebookClient::requestWithGraphPath(const QString& path, FacebookRequestDelegate* delegate)
{
    return startRequest(below(endpoints_.graph, path), "GET", delegate);
}

FacebookRequest* FacebookClient::requestWithMethodName(const QString& method, const QMap<QString, QString>& params,
                                                       const QByteArray& httpMethod,
                                                       FacebookRequestDelegate* delegate)
{
    QUrl url = below(endpoints_.api, QStringLiteral("method/") + method);
    QUrlQuery query;
    // Values are encoded first because QUrlQuery leaves a '+' bare, which servers commonly read as
    // a space: "a+b" goes out as "a%2Bb". The parameters travel in the address whatever the HTTP
    // method is.
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        query.addQueryItem(it.key(), QString::fromUtf8(QUrl::toPercentEncoding(it.value())));
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    url.setQuery(query);
    return startRequest(url, httpMethod.isEmpty() ? QByteArray("GET") : httpMethod, delegate);
}

FacebookRequest* FacebookClient::startRequest(const QUrl& url, const QByteArray& httpMethod,
                                              FacebookRequestDelegate* delegate)
{
    // The request gets the token as it is now; a later sign-in or logout does not change it.
    auto request = std::make_shared<FacebookRequest>(url, httpMethod, accessToken_, delegate);
    requests_.append(request);
    request->start([this](FacebookRequest* done) {
        // Let go on a later turn: the request is still answering now.
        RunLoop::performLater(lifetime_, 0, [this, done] {
            // The pointer is only compared here. Removing the entry drops the client's hold on the
            // request.
            requests_.removeIf([done](const std::shared_ptr<FacebookRequest>& r) { return r.get() == done; });
        });
    });
    // Owned by requests_: the caller must not use the pointer after the turn that follows the
    // request's end. Even a request that finishes inside start is still alive here.
    return request.get();
}

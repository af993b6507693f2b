/*
 * Plays a small Facebook for sign-in tests, over plain HTTP. serve() picks a branch by method and
 * path; the login dialog and the posted form both end in tokenRedirect(), which stores a token and
 * hands it to the client in the redirect's fragment. The graph and permission branches later look
 * that token up through userOfToken(), the same check isTokenValid() uses. A form sign-in also
 * sets a session cookie, which lets a later dialog request skip the form. Sessions and tokens stay
 * in the object for as long as it lives, and both draw their numbers from one counter.
 */
#include "SimFacebook.h"

#include "SimCodec.h"
#include "SimConnection.h"
#include "SimHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QByteArray kCookie = "fbsid";
// The columns of the fql.query row. A permission set under another name is stored but does not
// show up in the answer.
const QStringList kPermissions{QStringLiteral("xmpp_login"), QStringLiteral("publish_stream"),
                               QStringLiteral("offline_access")};

// The first pair of that name wins. A missing name and an empty value both give an empty string,
// so callers cover the two cases with one isEmpty() test.
QString param(const QList<QPair<QString, QString>>& pairs, const QString& name)
{
    for (const auto& [key, value] : pairs)
        if (key == name)
            return value;
    return {};
}

// Double quotes are escaped as well as angle brackets and ampersands, so the result can also stand
// inside a quoted attribute, as redirect_uri does in loginForm().
QByteArray html(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

SimFacebook::SimFacebook()
{
    addUser({QStringLiteral("100000001"), QStringLiteral("Fay Book"), QStringLiteral("fay@facebook.test"),
             QStringLiteral("secret")});
}

QString SimFacebook::loginUrl(const QString& bootstrapUrl)
{
    return bootstrapUrl + QStringLiteral("/fb/dialog/oauth");
}

QString SimFacebook::redirectUrl(const QString& bootstrapUrl)
{
    return bootstrapUrl + QStringLiteral("/fb/connect/login_success.html");
}

// A base address: the client adds "/me" to reach the branch in serve(), so the two must change
// together.
QString SimFacebook::graphUrl(const QString& bootstrapUrl)
{
    return bootstrapUrl + QStringLiteral("/fb/graph");
}

// Also a base: serve() answers below it at "/method/fql.query".
QString SimFacebook::apiUrl(const QString& bootstrapUrl)
{
    return bootstrapUrl + QStringLiteral("/fb/api");
}

void SimFacebook::addUser(const User& user)
{
    m_users.append(user);
}

QString SimFacebook::userOfToken(const QString& token) const
{
    const auto it = m_tokens.constFind(token);
    if (token.isEmpty() || it == m_tokens.constEnd() || it->revoked)
        return {};
    // An expiry that was never set is invalid and skips this test. The end is exclusive: a token
    // is refused from the very moment it expires.
    if (it->expires.isValid() && it->expires <= QDateTime::currentDateTimeUtc())
        return {};
    return it->userId;
}

bool SimFacebook::isTokenValid(const QString& token, const QString& userId) const
{
    const QString owner = userOfToken(token);
    // Without the empty test, an unknown token would pass as valid for an empty user id.
    return !owner.isEmpty() && owner == userId;
}

// Entries are marked and not removed. Tokens issued afterwards start unrevoked, so a new sign-in
// works again at once.
void SimFacebook::expireTokens()
{
    for (Token& token : m_tokens)
        token.revoked = true;
}

void SimFacebook::answer(SimConnection& connection, int status, const QByteArray& type, const QByteArray& body,
                         const QList<QPair<QByteArray, QByteArray>>& headers)
{
    // no-store keeps a browser from showing a cached form or redirect, so a repeated visit reaches
    // serve() and its counters.
    QList<QPair<QByteArray, QByteArray>> all{{"Content-Type", type}, {"Cache-Control", "no-store"}};
    all += headers;
    connection.write(SimHttp::response(status, all, body, false));
    // One answer per connection: the response is built with keepAlive false, and closing here
    // keeps that promise.
    connection.close();
}

// The extra headers go out in the same answer as Location, which is how a sign-in sets its cookie
// while sending the browser on.
void SimFacebook::redirect(SimConnection& connection, const QString& location,
                           const QList<QPair<QByteArray, QByteArray>>& headers)
{
    QList<QPair<QByteArray, QByteArray>> all{{"Location", location.toUtf8()}};
    all += headers;
    answer(connection, 302, "text/html; charset=utf-8", "<html><body>Redirecting</body></html>", all);
}

QByteArray SimFacebook::loginForm(const QString& redirectUri, const QString& error) const
{
    QByteArray page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Log in to Facebook</title>"
                      "</head>\n<body style=\"font-family: sans-serif; margin: 20px\">\n"
                      "<h2 style=\"color: #3b5998\">facebook</h2>\n";
    if (!error.isEmpty())
        page += "<p id=\"error\" style=\"color: #b00\">" + html(error) + "</p>\n";
    // No state is kept for an open form: redirect_uri travels in a hidden field and comes back
    // with the post. A browser sends just the pressed button's name, and that tells serve()
    // whether it was Log In or Cancel.
    page += "<form id=\"form\" method=\"post\" action=\"/fb/login\">\n"
            "<p><label>Email<br><input id=\"email\" name=\"email\" type=\"text\" size=\"30\"></label></p>\n"
            "<p><label>Password<br><input id=\"pass\" name=\"pass\" type=\"password\" size=\"30\"></label></p>\n"
            "<input type=\"hidden\" name=\"redirect_uri\" value=\"" +
            html(redirectUri) +
            "\">\n"
            "<p><button id=\"login\" name=\"login\" value=\"1\" type=\"submit\">Log In</button>\n"
            "<button id=\"cancel\" name=\"cancel\" value=\"1\" type=\"submit\">Cancel</button></p>\n"
            "</form>\n</body></html>\n";
    return page;
}

// Issues a token and returns the address that delivers it. After a first form sign-in the session
// took number 1, so user 100000001 gets "FBT2x100000001" and, with the default lifetime, the
// fragment "access_token=FBT2x100000001&expires_in=3600".
QString SimFacebook::tokenRedirect(const QString& redirectUri, const QString& userId)
{
    const QString token = QStringLiteral("FBT%1x%2").arg(++m_counter).arg(userId);
    Token entry;
    entry.userId = userId;
    // With a lifetime of 0 the expiry stays invalid, which userOfToken() reads as never; the
    // fragment then says expires_in=0.
    if (m_expiresIn > 0)
        entry.expires = QDateTime::currentDateTimeUtc().addSecs(m_expiresIn);
    m_tokens.insert(token, entry);
    m_tokenOrder.append(token);
    ++m_signIns;
    QUrl target(redirectUri);
    // Just the host is swapped; scheme, port and path stay those of the requested address.
    if (!m_redirectHost.isEmpty())
        target.setHost(m_redirectHost);
    // Browsers keep the fragment to themselves and do not send it to the server, so the client has
    // to read the token from the address it is led to.
    target.setFragment(QStringLiteral("access_token=%1&expires_in=%2").arg(token).arg(m_expiresIn),
                       QUrl::DecodedMode);
    return target.toString(QUrl::FullyEncoded);
}

// The pointer leads into m_users, so it must not be kept across addUser(), which may move the
// list.
const SimFacebook::User* SimFacebook::userByCookie(const SimHttpRequest& request) const
{
    for (const QByteArray& part : request.headers.value("cookie").split(';')) {
        const QByteArray trimmed = part.trimmed();
        // The '=' belongs to the comparison so that a cookie whose name merely begins the same way
        // is not taken for ours.
        if (!trimmed.startsWith(kCookie + '='))
            continue;
        const QString id = m_sessions.value(QString::fromLatin1(trimmed.mid(kCookie.size() + 1)));
        for (const User& user : m_users)
            if (user.id == id)
                return &user;
    }
    return nullptr;
}

// The scheme word is matched with its case. Anything else gives an empty token, which
// userOfToken() refuses.
QString SimFacebook::bearer(const SimHttpRequest& request) const
{
    const QByteArray value = request.headers.value("authorization");
    return value.startsWith("OAuth ") ? QString::fromLatin1(value.mid(6).trimmed()) : QString();
}

bool SimFacebook::serve(SimConnection& connection, const SimHttpRequest& request)
{
    if (!request.path.startsWith(kPrefix))
        return false;
    const qsizetype mark = request.path.indexOf('?');
    const QByteArray path = mark < 0 ? request.path : request.path.left(mark);
    const QList<QPair<QString, QString>> query =
        mark < 0 ? QList<QPair<QString, QString>>() : SimCodec::parseQuery(request.path.mid(mark + 1));
    // Noted before any check, so refused requests and unknown pages are listed too.
    m_requests.append(path);

    if (request.method == "GET" && path == "/fb/dialog/oauth") {
        const QString redirectUri = param(query, QStringLiteral("redirect_uri"));
        // client_id has to be present, but its value is not compared with anything.
        if (param(query, QStringLiteral("client_id")).isEmpty() || redirectUri.isEmpty()) {
            answer(connection, 400, "text/plain", "missing client_id or redirect_uri");
            return true;
        }
        // A browser that kept its cookie is signed in without the form.
        if (const User* known = userByCookie(request)) {
            // This counts as a sign-in and issues a fresh token; the cookie stays as it is.
            redirect(connection, tokenRedirect(redirectUri, known->id));
            return true;
        }
        ++m_formsShown;
        answer(connection, 200, "text/html; charset=utf-8", loginForm(redirectUri, {}));
        return true;
    }
    if (request.method == "POST" && path == "/fb/login") {
        const QList<QPair<QString, QString>> form = SimCodec::parseQuery(request.body);
        const QString redirectUri = param(form, QStringLiteral("redirect_uri"));
        if (!param(form, QStringLiteral("cancel")).isEmpty()) {
            redirect(connection, redirectUri + QStringLiteral("?error_reason=user_denied&error=access_denied"));
            return true;
        }
        const QString email = param(form, QStringLiteral("email")).trimmed();
        const QString password = param(form, QStringLiteral("pass"));
        // as_const keeps the loop from detaching the shared list. The email is compared without
        // regard to case or outer blanks, the password exactly.
        for (const User& user : std::as_const(m_users)) {
            if (user.email.compare(email, Qt::CaseInsensitive) == 0 && user.password == password) {
                // The session takes its number before tokenRedirect() takes the next one, so the
                // two never share a number.
                const QString session = QStringLiteral("S%1").arg(++m_counter);
                m_sessions.insert(session, user.id);
                redirect(connection, tokenRedirect(redirectUri, user.id),
                         {{"Set-Cookie", kCookie + '=' + session.toLatin1() + "; Path=/; HttpOnly"}});
                return true;
            }
        }
        ++m_formsShown;
        answer(connection, 200, "text/html; charset=utf-8",
               loginForm(redirectUri, QStringLiteral("Incorrect email or password.")));
        return true;
    }
    if (request.method == "GET" && path == "/fb/graph/me") {
        const QString owner = userOfToken(bearer(request));
        for (const User& user : std::as_const(m_users)) {
            // The empty test keeps a failed token lookup from matching a user who was added
            // without an id.
            if (!owner.isEmpty() && user.id == owner) {
                answer(connection, 200, "application/json",
                       QJsonDocument(QJsonObject{{QStringLiteral("id"), user.id},
                                                 {QStringLiteral("name"), user.name}})
                           .toJson(QJsonDocument::Compact));
                return true;
            }
        }
        answer(connection, 400, "application/json",
               R"({"error":{"type":"OAuthException","message":"Error validating access token."}})");
        return true;
    }
    if (request.method == "GET" && path == "/fb/api/method/fql.query") {
        // The query text is not looked at: a valid token gets the same row whatever was asked.
        if (userOfToken(bearer(request)).isEmpty()) {
            answer(connection, 400, "application/json",
                   R"({"error_code":190,"error_msg":"Invalid OAuth 2.0 Access Token"})");
            return true;
        }
        QJsonObject row;
        // A permission nobody set counts as granted. With publish_stream denied, the row holds 0
        // for it and 1 for the other two.
        for (const QString& name : kPermissions)
            row.insert(name, m_permissions.value(name, true) ? 1 : 0);
        answer(connection, 200, "application/json", QJsonDocument(QJsonArray{row}).toJson(QJsonDocument::Compact));
        return true;
    }
    answer(connection, 404, "text/plain", "no such page");
    return true;
}

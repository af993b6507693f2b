#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

class SimConnection;
struct SimHttpRequest;

// A made-up Facebook for the client's sign-in, at "/fb/" on the simulator's port:
//   GET  /fb/dialog/oauth?client_id&redirect_uri&scope...  the login form, or at once the redirect
//                                                           for a browser that still has its cookie
//   POST /fb/login                                          the form: on success a session cookie and
//                                                           a redirect to redirect_uri#access_token=..&expires_in=..;
//                                                           Cancel goes to redirect_uri?error_reason=user_denied
//   GET  /fb/graph/me                                       {"id", "name"} for "Authorization: OAuth <token>"
//   GET  /fb/api/method/fql.query?query=..&format=json      the permissions as one row
// Tokens are issued per sign-in and checked by the relay's sign-on of "fbim" accounts.
class SimFacebook {
public:
    static constexpr const char* kPrefix = "/fb/";

    struct User {
        QString id, name, email, password;
    };
    // One user unless more are added: Fay Book, id 100000001, fay@facebook.test / "secret".
    SimFacebook();

    // "http://127.0.0.1:PORT/fb/..." addresses for the client's settings.
    static QString loginUrl(const QString& bootstrapUrl);
    static QString redirectUrl(const QString& bootstrapUrl);
    static QString graphUrl(const QString& bootstrapUrl);
    static QString apiUrl(const QString& bootstrapUrl);

    // Whether the request asked for a path of ours; if so it has been answered.
    bool serve(SimConnection& connection, const SimHttpRequest& request);

    void addUser(const User& user);
    const QList<User>& users() const { return m_users; }
    // Seconds the next tokens are good for; 0 issues tokens that never expire.
    void setExpiresIn(int seconds) { m_expiresIn = seconds; }
    // The redirect after a sign-in goes to this host instead (a look-alike of the real one).
    void setRedirectHost(const QString& host) { m_redirectHost = host; }
    // What fql.query answers for each permission (all granted unless set).
    void setPermission(const QString& name, bool granted) { m_permissions[name] = granted; }

    // The user id the token was issued to, while it is valid; empty otherwise.
    QString userOfToken(const QString& token) const;
    bool isTokenValid(const QString& token, const QString& userId) const;
    // Every token issued so far stops working.
    void expireTokens();
    QStringList issuedTokens() const { return m_tokenOrder; }
    // How often the login form was shown, and how often a sign-in went through.
    int formsShown() const { return m_formsShown; }
    int signIns() const { return m_signIns; }
    // The paths asked for (without their queries), in order.
    QList<QByteArray> requests() const { return m_requests; }

private:
    struct Token {
        QString userId;
        QDateTime expires; // invalid: never
        bool revoked = false;
    };
    void answer(SimConnection& connection, int status, const QByteArray& type, const QByteArray& body,
                const QList<QPair<QByteArray, QByteArray>>& headers = {});
    void redirect(SimConnection& connection, const QString& location,
                  const QList<QPair<QByteArray, QByteArray>>& headers = {});
    QByteArray loginForm(const QString& redirectUri, const QString& error) const;
    QString tokenRedirect(const QString& redirectUri, const QString& userId);
    const User* userByCookie(const SimHttpRequest& request) const;
    QString bearer(const SimHttpRequest& request) const;

    QList<User> m_users;
    QHash<QString, Token> m_tokens;
    QStringList m_tokenOrder;
    QHash<QString, QString> m_sessions; // cookie value -> user id
    QHash<QString, bool> m_permissions;
    QString m_redirectHost;
    int m_expiresIn = 3600;
    int m_formsShown = 0;
    int m_signIns = 0;
    quint64 m_counter = 0;
    QList<QByteArray> m_requests;
};

#pragma once

#include "platform/core/Owner.h"

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>

#include <functional>

class Timer;
class WebEngineCookieStore;

// The cookies of the client's browser profile as they come and go, so that those a host would
// be sent can be deleted before a page of that host opens (a sign-in that must ask for the
// credentials again).
class WebCookies : public QObject {
    Q_OBJECT
public:
    // How long a deletion waits for the store to report it before going on regardless.
    static constexpr double kDeleteWait = 3.0;

    // Of the client's profile (made with the engine; without it, there are none).
    static WebCookies* instance();
    explicit WebCookies(WebEngineCookieStore* store, QObject* parent = nullptr);

    QList<QNetworkCookie> cookies() const { return cookies_; }
    // A request to the host carries the cookie (its domain is the host, or the host lies under
    // the domain of a domain cookie).
    static bool appliesToHost(const QNetworkCookie& cookie, const QString& host);
    // Deletes them; done runs, unless the owner has ended, once the store has removed them.
    void deleteCookiesForHost(const QString& host, const Owner& owner, std::function<void()> done);

private:
    struct Deletion {
        QList<QNetworkCookie> waiting;
        Owner owner;
        std::function<void()> done;
        quint64 id = 0;
    };
    void added(const QNetworkCookie& cookie);
    void removed(const QNetworkCookie& cookie);
    void finish(quint64 id);

    WebEngineCookieStore* store_;
    QList<QNetworkCookie> cookies_;
    QList<Deletion> deletions_;
    quint64 nextId_ = 1;
};

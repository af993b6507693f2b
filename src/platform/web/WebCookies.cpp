/*
 * Mirrors the browser profile's cookies in a list and deletes those of one host on request. The
 * store reports each cookie that comes or goes, and these reports keep the list current. A
 * deletion request notes the cookies it waits for; it ends when the last one is reported removed
 * or when a timer runs out, whichever is first.
 */
#include "platform/web/WebCookies.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/RunLoop.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebEngineSetup.h"

#include <QCoreApplication>
#include <QPointer>

WebCookies* WebCookies::instance()
{
    static QPointer<WebCookies> cookies;
    if (!cookies) {
        WebEngine* engine = WebEngineSetup::engine();
        cookies =
            new WebCookies(engine != nullptr ? engine->cookieStore() : nullptr, QCoreApplication::instance());
    }
    return cookies;
}

WebCookies::WebCookies(WebEngineCookieStore* store, QObject* parent) : QObject(parent), store_(store)
{
    if (store_ == nullptr)
        return;
    // The store keeps these callbacks and may outlive this object, so they check a guarded
    // pointer.
    const QPointer<WebCookies> self(this);
    store_->observe(
        [self](const QNetworkCookie& cookie) {
            if (self)
                guarded("cookie added", [&] { self->added(cookie); });
        },
        [self](const QNetworkCookie& cookie) {
            if (self)
                guarded("cookie removed", [&] { self->removed(cookie); });
        });
    store_->loadAllCookies();
}

bool WebCookies::appliesToHost(const QNetworkCookie& cookie, const QString& host)
{
    const QString h = host.toLower();
    QString domain = cookie.domain().toLower();
    if (domain.isEmpty())
        return false;
    if (!domain.startsWith(QLatin1Char('.')))
        return domain == h;
    domain = domain.mid(1);
    return h == domain || h.endsWith(QLatin1Char('.') + domain);
}

void WebCookies::added(const QNetworkCookie& cookie)
{
    // A cookie set again replaces the kept one, so each identity is listed once.
    cookies_.removeIf([&](const QNetworkCookie& kept) { return kept.hasSameIdentifier(cookie); });
    cookies_.append(cookie);
}

void WebCookies::removed(const QNetworkCookie& cookie)
{
    cookies_.removeIf([&](const QNetworkCookie& kept) { return kept.hasSameIdentifier(cookie); });
    // Ids are gathered first because finish erases from the list being walked, and its callback
    // may add to it.
    QList<quint64> finished;
    for (Deletion& deletion : deletions_) {
        deletion.waiting.removeIf([&](const QNetworkCookie& kept) { return kept.hasSameIdentifier(cookie); });
        if (deletion.waiting.isEmpty())
            finished.append(deletion.id);
    }
    for (quint64 id : finished)
        finish(id);
}

void WebCookies::deleteCookiesForHost(const QString& host, const Owner& owner, std::function<void()> done)
{
    Deletion deletion;
    deletion.owner = owner;
    deletion.done = std::move(done);
    deletion.id = nextId_++;
    for (const QNetworkCookie& cookie : std::as_const(cookies_))
        if (appliesToHost(cookie, host))
            deletion.waiting.append(cookie);
    const quint64 id = deletion.id;
    const QList<QNetworkCookie> doomed = deletion.waiting;
    deletions_.append(std::move(deletion));
    if (doomed.isEmpty()) {
        // Even with nothing to delete, done runs from the run loop and not inside this call.
        RunLoop::performLater(Owner(this), 0, [this, id] { finish(id); });
        return;
    }
    for (const QNetworkCookie& cookie : doomed)
        store_->deleteCookie(cookie);
    // A store that never reports the deletion must not keep the page from opening.
    RunLoop::performLater(Owner(this), kDeleteWait, [this, id] { finish(id); });
}

void WebCookies::finish(quint64 id)
{
    // The last removal and the timer can both come here for one id; the second finds no entry, so
    // done runs at most once.
    const auto it = std::find_if(deletions_.begin(), deletions_.end(),
                                 [id](const Deletion& deletion) { return deletion.id == id; });
    if (it == deletions_.end())
        return;
    // Taken out before the entry is erased, so that done may itself start another deletion.
    const Owner owner = it->owner;
    const std::function<void()> done = std::move(it->done);
    deletions_.erase(it);
    if (done && (owner.isNull() || owner.isAlive()))
        done();
}

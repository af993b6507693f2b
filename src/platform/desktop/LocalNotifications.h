#pragma once

#include "platform/desktop/DesktopBus.h"
#include "platform/desktop/LocalNotification.h"
#include "platform/media/SystemSounds.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class ApplicationBadge;

// Local notifications as desktop notifications (org.freedesktop.Notifications on the session
// bus). Sounds play through our own sound player, so the server is asked to stay silent. The
// body is escaped unless the server said it does not read markup. Activating a notification
// (its body or its button) hands its user info to the activation handler. Without a session bus
// or a server this is logged; sounds and badges still work.
class LocalNotifications : public QObject {
    Q_OBJECT
public:
    using ActivationHandler = std::function<void(const QVariantMap& userInfo)>;

    // The application name servers show, and the key of the action button.
    static QString applicationName();
    static QString actionKey();

    explicit LocalNotifications(QDBusConnection sessionBus = DesktopBus::session(),
                                QObject* parent = nullptr);
    ~LocalNotifications() override;

    // Where badge numbers of notifications go; none leaves them unused.
    void setBadge(ApplicationBadge* badge);
    void setActivationHandler(ActivationHandler handler) { activation_ = std::move(handler); }

    void presentNow(const LocalNotification& notification);
    // Closes every notification this client raised and the server still shows, including those
    // whose id has not come back yet.
    void cancelAll();

    // Ids of this client's notifications the server shows.
    QList<uint> shownIds() const { return shown_.keys(); }
    // Whether the server's capabilities are known (answered, or the question failed).
    bool knowsServer() const { return capabilitiesKnown_; }
    bool serverReadsMarkup() const { return readsMarkup_; }

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    void playSound(const QString& soundName);
    void close(uint id);

    QDBusConnection bus_;
    bool usable_ = false;
    bool capabilitiesKnown_ = false;
    // Until the server answers, markup is assumed: escaped text is never read as markup.
    bool readsMarkup_ = true;
    QPointer<ApplicationBadge> badge_;
    ActivationHandler activation_;
    QHash<uint, QVariantMap> shown_;
    // Notifications asked for before the last cancelAll() are closed as soon as their id arrives.
    quint64 generation_ = 0;
    QHash<QString, SystemSoundID> sounds_;
};

#include "platform/desktop/LocalNotifications.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/Paths.h"
#include "platform/core/PlatformLog.h"
#include "platform/desktop/ApplicationBadge.h"

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage methodCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}
} // namespace

QString LocalNotifications::applicationName()
{
    return QStringLiteral("Pellune IM");
}

QString LocalNotifications::actionKey()
{
    return QStringLiteral("view");
}

LocalNotifications::LocalNotifications(QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), bus_(std::move(sessionBus))
{
    usable_ = DesktopBus::isUsable(bus_, QStringLiteral("desktop notifications (session bus)"));
    if (!usable_) {
        capabilitiesKnown_ = true;
        return;
    }
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
    DesktopBus::call(
        bus_, methodCall(QStringLiteral("GetCapabilities")), this, "notification capabilities",
        [this](const QDBusMessage& reply) {
            capabilitiesKnown_ = true;
            const QVariantList args = reply.arguments();
            readsMarkup_ =
                args.isEmpty() || args.first().toStringList().contains(QStringLiteral("body-markup"));
        },
        [this](const QDBusError& error) {
            capabilitiesKnown_ = true;
            platformLog(PlatformLogLevel::Error,
                        QStringLiteral("no desktop notification server (%1): notifications only sound")
                            .arg(error.message()));
        });
}

LocalNotifications::~LocalNotifications()
{
    if (usable_) {
        bus_.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(uint, QString)));
        bus_.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                        SLOT(onNotificationClosed(uint, uint)));
    }
    for (SystemSoundID id : std::as_const(sounds_))
        SystemSounds::dispose(id);
}

void LocalNotifications::setBadge(ApplicationBadge* badge)
{
    badge_ = badge;
}

void LocalNotifications::presentNow(const LocalNotification& notification)
{
    playSound(notification.soundName);
    if (notification.applicationIconBadgeNumber > 0 && badge_)
        badge_->setNumber(notification.applicationIconBadgeNumber);
    if (notification.alertBody.isEmpty() || !usable_)
        return;

    QStringList actions;
    if (notification.hasAction) {
        const QString title =
            notification.alertAction.isEmpty() ? QStringLiteral("View") : notification.alertAction;
        actions << QStringLiteral("default") << title << actionKey() << title;
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("pellune"));
    hints.insert(QStringLiteral("suppress-sound"), true);
    QDBusMessage call = methodCall(QStringLiteral("Notify"));
    call << applicationName() << uint(0) << QStringLiteral("pellune") << applicationName()
         << (readsMarkup_ ? notification.alertBody.toHtmlEscaped() : notification.alertBody) << actions
         << hints << int(-1);
    const quint64 generation = generation_;
    const QVariantMap userInfo = notification.userInfo;
    DesktopBus::call(bus_, call, this, "desktop notification",
                     [this, generation, userInfo](const QDBusMessage& reply) {
                         const QVariantList args = reply.arguments();
                         const uint id = args.isEmpty() ? 0 : args.first().toUInt();
                         if (id == 0) {
                             platformLog(PlatformLogLevel::Error,
                                         QStringLiteral("the notification server answered no id"));
                             return;
                         }
                         if (generation != generation_) {
                             close(id);
                             return;
                         }
                         shown_.insert(id, userInfo);
                     });
}

void LocalNotifications::cancelAll()
{
    ++generation_;
    const QList<uint> ids = shown_.keys();
    shown_.clear();
    for (uint id : ids)
        close(id);
}

void LocalNotifications::close(uint id)
{
    QDBusMessage call = methodCall(QStringLiteral("CloseNotification"));
    call << id;
    DesktopBus::call(bus_, call, this, "closing a desktop notification", {});
}

void LocalNotifications::onActionInvoked(uint id, const QString& actionKey)
{
    guarded("notification ActionInvoked", [&] {
        const auto it = shown_.constFind(id);
        if (it == shown_.constEnd())
            return; // another program's notification
        if (actionKey != QLatin1String("default") && actionKey != LocalNotifications::actionKey()) {
            platformLog(PlatformLogLevel::Error, QStringLiteral("unknown notification action ignored"));
            return;
        }
        const QVariantMap userInfo = it.value();
        if (activation_)
            activation_(userInfo);
    });
}

void LocalNotifications::onNotificationClosed(uint id, uint)
{
    guarded("notification NotificationClosed", [&] { shown_.remove(id); });
}

void LocalNotifications::playSound(const QString& soundName)
{
    if (soundName.isEmpty())
        return;
    auto it = sounds_.find(soundName);
    if (it == sounds_.end()) {
        SystemSoundID id = SystemSounds::kNone;
        // resourcePath refuses names that leave the resource folder.
        const QString path = Paths::resourcePath(soundName);
        const int status =
            path.isEmpty() ? SystemSounds::kStatusFileNotFound : SystemSounds::create(path, &id);
        if (status != SystemSounds::kStatusOk)
            platformLog(PlatformLogLevel::Error,
                        QStringLiteral("notification sound \"%1\" not played (status %2)")
                            .arg(soundName)
                            .arg(status));
        it = sounds_.insert(soundName, id);
    }
    if (it.value() != SystemSounds::kNone)
        SystemSounds::play(it.value());
}

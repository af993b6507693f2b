/*
 * Stands in for the desktop's notification service: it records what clients ask to show and sends
 * the signals a real one would. Notify gives each entry an id, which find, CloseNotification and
 * invokeAction take. Closed entries stay in the record, marked as closed.
 */
#include "FakeNotificationServer.h"

#include "DesktopTestBus.h"

#include <QDBusMessage>

namespace {
int nextConnection = 0;
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kName = QStringLiteral("org.freedesktop.Notifications");
} // namespace

FakeNotificationServer::FakeNotificationServer(QStringList capabilities)
    : bus_(desktoptest::connectTo(QStringLiteral("fake-notifications-%1").arg(++nextConnection))),
      capabilities_(std::move(capabilities))
{
    bus_.registerObject(kPath, this, QDBusConnection::ExportAllSlots);
    bus_.registerService(kName);
}

FakeNotificationServer::~FakeNotificationServer()
{
    bus_.unregisterService(kName);
    bus_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(bus_.name());
}

// The pointer leads to the recorded entry itself, not to a copy, and is null for an unknown id.
const FakeNotificationServer::Shown* FakeNotificationServer::find(uint id) const
{
    for (const Shown& s : shown_)
        if (s.id == id)
            return &s;
    return nullptr;
}

QStringList FakeNotificationServer::GetCapabilities()
{
    capabilitiesAsked_ = true;
    return capabilities_;
}

// The unnamed arguments, the id to replace and the timeout, are ignored, so a replacing call also
// adds a new entry.
uint FakeNotificationServer::Notify(const QString& appName, uint, const QString& appIcon,
                                    const QString& summary, const QString& body, const QStringList& actions,
                                    const QVariantMap& hints, int)
{
    Shown s;
    s.id = nextId_++;
    s.appName = appName;
    s.appIcon = appIcon;
    s.summary = summary;
    s.body = body;
    s.actions = actions;
    s.hints = hints;
    s.sender = message().service();
    shown_.push_back(s);
    return s.id;
}

void FakeNotificationServer::CloseNotification(uint id)
{
    for (Shown& s : shown_) {
        // A second close of the same id sends no second signal.
        if (s.id == id && !s.closed) {
            s.closed = true;
            sendSignal(QStringLiteral("NotificationClosed"), {id, uint(3)});
        }
    }
}

void FakeNotificationServer::invokeAction(uint id, const QString& key)
{
    // The id is not looked up, so an action can be sent for any notification, even a closed one.
    sendSignal(QStringLiteral("ActionInvoked"), {id, key});
}

void FakeNotificationServer::sendSignal(const QString& name, const QVariantList& args)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kName, name);
    signal.setArguments(args);
    bus_.send(signal);
}

#include "platform/desktop/DesktopBus.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"

#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QObject>

QDBusConnection DesktopBus::system()
{
    return QDBusConnection::systemBus();
}

QDBusConnection DesktopBus::session()
{
    return QDBusConnection::sessionBus();
}

bool DesktopBus::isUsable(const QDBusConnection& bus, const QString& what)
{
    if (bus.isConnected())
        return true;
    const QDBusError error = bus.lastError();
    platformLog(PlatformLogLevel::Error,
                QStringLiteral("no D-Bus connection for %1 (%2): running without it")
                    .arg(what, error.isValid() ? error.message() : QStringLiteral("bus not found")));
    return false;
}

void DesktopBus::call(const QDBusConnection& bus, const QDBusMessage& message, QObject* context,
                      const char* where, ReplyHandler onReply, ErrorHandler onError)
{
    QDBusPendingCall pending = bus.asyncCall(message);
    auto* watcher = new QDBusPendingCallWatcher(pending, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, where, onReply = std::move(onReply), onError = std::move(onError)] {
                         // The reply (and any file descriptor in it) goes with the watcher.
                         const QDBusMessage reply = watcher->reply();
                         watcher->deleteLater();
                         guarded(where, [&] {
                             if (reply.type() != QDBusMessage::ReplyMessage) {
                                 const QDBusError error(reply);
                                 if (onError) {
                                     onError(error);
                                     return;
                                 }
                                 platformLog(
                                     PlatformLogLevel::Error,
                                     QStringLiteral("%1 failed: %2: %3")
                                         .arg(QString::fromLatin1(where), error.name(), error.message()));
                                 return;
                             }
                             if (onReply)
                                 onReply(reply);
                         });
                     });
}

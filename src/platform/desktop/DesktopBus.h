#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QString>

#include <functional>

class QObject;

// The two buses the desktop services live on. QtDBus takes their addresses from
// DBUS_SYSTEM_BUS_ADDRESS and DBUS_SESSION_BUS_ADDRESS, so a test points both at a daemon of its
// own. Calls never block: a service living in this very process (as in tests) could not answer
// a blocked main thread.
class DesktopBus {
public:
    using ReplyHandler = std::function<void(const QDBusMessage& reply)>;
    using ErrorHandler = std::function<void(const QDBusError& error)>;

    static QDBusConnection system();
    static QDBusConnection session();

    // Whether the bus can be used; when not, logs that `what` runs without it.
    static bool isUsable(const QDBusConnection& bus, const QString& what);

    // Sends the call; its answer reaches onReply or onError on the main loop through guarded(),
    // never after context is gone. Without onError a failure is logged with `where`.
    static void call(const QDBusConnection& bus, const QDBusMessage& message, QObject* context,
                     const char* where, ReplyHandler onReply, ErrorHandler onError = {});
};

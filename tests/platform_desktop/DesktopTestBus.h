#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QStringList>

// One private dbus-daemon per test program, a session-like bus standing in for both the system
// and the session bus: it starts before the first test and points DBUS_SYSTEM_BUS_ADDRESS and
// DBUS_SESSION_BUS_ADDRESS at it, before anything opens those buses.
namespace desktoptest {

// The daemon's address; empty (and a test failure) when it could not be started.
QString busAddress();

// A connection of its own on the private bus (each stand-in service and listener has one).
QDBusConnection connectTo(const QString& name);

// Sends a call without blocking this thread (the service may live in it) and spins the loop
// until the answer comes.
QDBusMessage callAndWait(const QDBusConnection& bus, const QDBusMessage& call);

// Ends a daemon the test started: asked first, killed when it does not go.
void stopProcess(QProcess& process);

// Every platform log line while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const QStringList& lines() const { return lines_; }
    bool contains(const QString& part) const;

private:
    QStringList lines_;
};

} // namespace desktoptest

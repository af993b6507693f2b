/*
 * Plays the login manager's sleep locks on the private bus. Each accepted Inhibit call makes a
 * pipe, hands the write end to the caller and keeps the read end in locks_, where entries stay in
 * call order until the destructor. A lock counts as held for as long as a copy of its write end is
 * open.
 */
#include "FakeLogind.h"

#include "DesktopTestBus.h"

#include <QDBusMessage>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
// Gives each fake its own connection name, since Qt returns the existing connection when a name is
// used again.
int nextConnection = 0;
}

FakeLogind::FakeLogind(qulonglong delayUsec)
    : bus_(desktoptest::connectTo(QStringLiteral("fake-logind-%1").arg(++nextConnection))),
      delayUsec_(delayUsec)
{
    // The object is in place before the name is taken, so a client that sees the name appear can
    // call it at once.
    bus_.registerObject(QStringLiteral("/org/freedesktop/login1"), this,
                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
    bus_.registerService(QStringLiteral("org.freedesktop.login1"));
}

FakeLogind::~FakeLogind()
{
    bus_.unregisterService(QStringLiteral("org.freedesktop.login1"));
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    QDBusConnection::disconnectFromBus(bus_.name());
    for (const Lock& lock : locks_)
        ::close(lock.readEnd);
}

void FakeLogind::emitPrepareForSleep(bool start)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << start;
    bus_.send(signal);
}

QDBusUnixFileDescriptor FakeLogind::Inhibit(const QString& what, const QString& who, const QString& why,
                                            const QString& mode)
{
    if (refusing_) {
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                       QStringLiteral("not allowed"));
        return QDBusUnixFileDescriptor();
    }
    int ends[2];
    // Close-on-exec keeps a program started meanwhile from inheriting the write end and making a
    // released lock look held.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("no pipe"));
        return QDBusUnixFileDescriptor();
    }
    locks_.push_back(Lock{what, who, why, mode, ends[0]});
    QDBusUnixFileDescriptor handed(ends[1]); // a duplicate travels; ours closes now
    ::close(ends[1]);
    return handed;
}

bool FakeLogind::isOpen(size_t index) const
{
    // A pipe whose every write end is closed reads as ready with nothing in it.
    pollfd p{locks_.at(index).readEnd, POLLIN, 0};
    // With a timeout of 0 poll returns at once, and 0 means nothing happened on the pipe: a writer
    // is still there.
    return ::poll(&p, 1, 0) == 0;
}

int FakeLogind::openCount() const
{
    int open = 0;
    for (size_t i = 0; i < locks_.size(); ++i)
        open += isOpen(i) ? 1 : 0;
    return open;
}

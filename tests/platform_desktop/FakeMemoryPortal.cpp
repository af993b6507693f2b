/*
 * Sends low-memory warnings over the private bus, either from the connection that owns the
 * portal's name or from one that does not, so a client can be tested on telling them apart. Both
 * ways flush before they return, so the bus has already routed the signal by then.
 */
#include "FakeMemoryPortal.h"

#include "DesktopTestBus.h"

#include <QDBusMessage>

namespace {
int nextConnection = 0;
const QString kName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

QDBusMessage warning(uchar level)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.portal.MemoryMonitor"),
                                                     QStringLiteral("LowMemoryWarning"));
    // The explicit QVariant keeps the level a D-Bus byte; a bare uchar would turn into an int and
    // change the signal's signature.
    signal << QVariant::fromValue(level);
    return signal;
}

// The bus has routed what the connection sent once it answers this.
void flush(const QDBusConnection& bus)
{
    desktoptest::callAndWait(bus, QDBusMessage::createMethodCall(
                                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
}
} // namespace

FakeMemoryPortal::FakeMemoryPortal()
    : bus_(desktoptest::connectTo(QStringLiteral("fake-portal-%1").arg(++nextConnection)))
{
    bus_.registerObject(kPath, this);
    bus_.registerService(kName);
}

FakeMemoryPortal::~FakeMemoryPortal()
{
    bus_.unregisterService(kName);
    bus_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(bus_.name());
}

void FakeMemoryPortal::emitLowMemoryWarning(uchar level)
{
    bus_.send(warning(level));
    flush(bus_);
}

void FakeMemoryPortal::emitFromImpostor(uchar level)
{
    QDBusConnection impostor = desktoptest::connectTo(QStringLiteral("portal-impostor-%1").arg(++nextConnection));
    impostor.send(warning(level));
    // Flushed before the connection closes, so the signal is out first.
    flush(impostor);
    QDBusConnection::disconnectFromBus(impostor.name());
}

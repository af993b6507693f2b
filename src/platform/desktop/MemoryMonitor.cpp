/*
 * Subscribes to the portal's warning signal on construction and passes each level on to the
 * callback given there. The outcome of the connect is kept in watching_, which decides whether the
 * destructor has anything to undo. A failed start is not tried again, so the object then stays
 * silent for its lifetime.
 */
#include "platform/desktop/MemoryMonitor.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"

namespace {
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kMemoryMonitor = QStringLiteral("org.freedesktop.portal.MemoryMonitor");
const QString kWarning = QStringLiteral("LowMemoryWarning");
} // namespace

MemoryMonitor::MemoryMonitor(Callback onWarning, QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), bus_(std::move(sessionBus)), onWarning_(std::move(onWarning))
{
    if (!DesktopBus::isUsable(bus_, QStringLiteral("memory warnings (session bus)")))
        return;
    // The slot's uchar has to match the signal's D-Bus byte argument, since QtDBus pairs signal
    // and slot by signature.
    watching_ = bus_.connect(kPortal, kPortalPath, kMemoryMonitor, kWarning, this, SLOT(onLowMemoryWarning(uchar)));
    if (!watching_)
        platformLog(PlatformLogLevel::Error, QStringLiteral("cannot watch the memory monitor portal: %1")
                                                 .arg(bus_.lastError().message()));
}

MemoryMonitor::~MemoryMonitor()
{
    if (watching_)
        bus_.disconnect(kPortal, kPortalPath, kMemoryMonitor, kWarning, this, SLOT(onLowMemoryWarning(uchar)));
}

void MemoryMonitor::onLowMemoryWarning(uchar level)
{
    guarded("LowMemoryWarning", [&] {
        platformLog(PlatformLogLevel::Info, QStringLiteral("the desktop warns of low memory (level %1)").arg(level));
        if (onWarning_)
            onWarning_(level);
    });
}

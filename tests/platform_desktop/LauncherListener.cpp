/*
 * Subscribes to the launcher's Update signal on a connection of its own, leaving service and path
 * empty so that signals match whatever their sender and object path, and stores them in order of
 * arrival.
 */
#include "LauncherListener.h"

#include "DesktopTestBus.h"

LauncherListener::LauncherListener() : bus_(desktoptest::connectTo(QStringLiteral("dock")))
{
    bus_.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                 QStringLiteral("Update"), this, SLOT(onUpdate(QString, QVariantMap)));
}

LauncherListener::~LauncherListener()
{
    QDBusConnection::disconnectFromBus(bus_.name());
}

void LauncherListener::onUpdate(const QString& uri, const QVariantMap& properties)
{
    updates_.push_back({uri, properties});
}

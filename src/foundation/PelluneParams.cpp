/*
 * Answers what the client reports about itself, from fixed texts, Qt's system queries, the
 * environment and one file in the documents folder. deviceInfo joins most of these answers into a
 * single line. Only the version and the user name are kept in memory between calls, in one shared
 * structure that reset empties.
 */
#include "foundation/PelluneParams.h"

#include "foundation/Log.h"
#include "foundation/Util.h"
#include "platform/core/DurableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QScreen>
#include <QSysInfo>
#include <QUuid>

#include <optional>

#ifndef PELLUNE_VERSION
#define PELLUNE_VERSION ""
#endif

namespace {

// An empty optional means not read yet, which keeps that state apart from a value that was read
// and is empty.
struct Cached {
    std::optional<QString> version;
    std::optional<QString> osUser;
};

Cached& cached()
{
    static Cached c;
    return c;
}

QString orNotAvailable(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("N/A") : value;
}

// Made once and kept, for machines without a machine id.
QString storedDeviceId()
{
    const QString path = QDir(Util::docPath()).filePath(QStringLiteral("pelluneDeviceId"));
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // At most 64 bytes are read, enough for a 36-character id with some blanks around it; text
        // that does not parse as a UUID is replaced by a new id.
        const QString stored = QString::fromLatin1(file.read(64)).trimmed();
        if (!QUuid::fromString(stored).isNull())
            return stored;
    }
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A failed write is only logged: the caller still gets the id just made.
    if (!DurableFile::write(path, made.toLatin1())) {
        Log::error([&] { return QStringLiteral("Could not store the device id in %1").arg(path); });
    }
    return made;
}

} // namespace

QString PelluneParams::deviceName()
{
    return QStringLiteral("iPadNative");
}

QString PelluneParams::pushEnvironment()
{
    return QStringLiteral("prod-ipad");
}

bool PelluneParams::isIPod()
{
    return isIPod(model());
}

bool PelluneParams::isIPod(const QString& model)
{
    return model.toLower().contains(QLatin1String("ipod"));
}

float PelluneParams::scaleFactor()
{
    // primaryScreen needs a GUI application; the cast gives null both without an application and
    // with a console-only one.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return 1.0f;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return 1.0f;
    const qreal ratio = screen->devicePixelRatio();
    return ratio > 0 ? static_cast<float>(ratio) : 1.0f;
}

QString PelluneParams::deviceId()
{
    return deviceIdForMachine(QSysInfo::machineUniqueId());
}

QString PelluneParams::deviceIdForMachine(const QByteArray& machineId)
{
    if (machineId.isEmpty())
        return storedDeviceId();
    // Keyed by the machine id over our own name, as an application-specific machine id is made.
    const QByteArray digest = QMessageAuthenticationCode::hash(QByteArrayLiteral("PelluneIM device id"),
                                                               machineId, QCryptographicHash::Sha256);
    // 20 of the digest's 32 bytes give 40 hex characters.
    return QString::fromLatin1(digest.left(20).toHex());
}

QString PelluneParams::version()
{
    auto& v = cached().version;
    if (!v)
        v = orNotAvailable(QStringLiteral(PELLUNE_VERSION));
    return *v;
}

QString PelluneParams::osUser()
{
    auto& u = cached().osUser;
    // A USER that is set but empty is returned empty, whereas version() turns an empty text into
    // N/A.
    if (!u)
        u = qEnvironmentVariableIsSet("USER") ? qEnvironmentVariable("USER") : QStringLiteral("N/A");
    return *u;
}

QString PelluneParams::locale()
{
    return QLocale::system().name();
}

QString PelluneParams::osVersion()
{
    QString name = QSysInfo::productType();
    QString version = QSysInfo::productVersion();
    // Qt answers "unknown" for what it cannot determine. Name and version are replaced together,
    // so they describe the same thing.
    if (name == QLatin1String("unknown") || version == QLatin1String("unknown")) {
        name = QSysInfo::kernelType();
        version = QSysInfo::kernelVersion();
    }
    return QStringLiteral("%1 %2").arg(name, version);
}

QString PelluneParams::model()
{
    return QStringLiteral("Desktop %1").arg(QSysInfo::currentCpuArchitecture());
}

QString PelluneParams::userAssignedDeviceName()
{
    return QSysInfo::machineHostName();
}

QString PelluneParams::deviceInfo()
{
    // One arg call fills all seven places in a single pass, so a "%1" inside one of the values is
    // not expanded.
    return QStringLiteral("make=%1|model=%2|os=%3|ver=%4|locale=%5|deviceid=%6|user=%7")
        .arg(deviceName(), model(), osVersion(), version(), locale(), deviceId(), osUser());
}

void PelluneParams::reset()
{
    cached() = Cached{};
}

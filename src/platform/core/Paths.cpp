#include "platform/core/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef PELLUNE_SOURCE_RESOURCES
#define PELLUNE_SOURCE_RESOURCES ""
#endif

namespace {
// Never destroyed: the log's exit hook needs it after static destructors may have run.
QString& cachedDocuments()
{
    static auto* path = new QString;
    return *path;
}

QString fromEnvOr(const char* variable, QStandardPaths::StandardLocation location)
{
    const QString overridden = qEnvironmentVariable(variable);
    if (!overridden.isEmpty())
        return QDir::cleanPath(overridden);
    return QDir::cleanPath(QStandardPaths::writableLocation(location) + QStringLiteral("/PelluneIM"));
}
} // namespace

QString Paths::documentsPath()
{
    QString& path = cachedDocuments();
    if (path.isEmpty()) {
        path = fromEnvOr("PELLUNE_DOCUMENTS_DIR", QStandardPaths::GenericDataLocation);
        // A folder made here holds archives and the store: the owner's alone.
        if (!QFileInfo::exists(path) && QDir().mkpath(path))
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return path;
}

QString Paths::configPath()
{
    const QString path = fromEnvOr("PELLUNE_CONFIG_DIR", QStandardPaths::GenericConfigLocation);
    QDir().mkpath(path);
    return path;
}

QString Paths::resourceRoot()
{
    const QString overridden = qEnvironmentVariable("PELLUNE_RESOURCE_DIR");
    if (!overridden.isEmpty())
        return QDir::cleanPath(overridden);
    if (QCoreApplication::instance() != nullptr) {
        const QString appDir = QCoreApplication::applicationDirPath();
        for (const QString& candidate : {appDir + QStringLiteral("/resources"),
                                         appDir + QStringLiteral("/../share/pellune/resources")}) {
            if (QFileInfo(candidate).isDir())
                return QDir::cleanPath(candidate);
        }
    }
    return QDir::cleanPath(QStringLiteral(PELLUNE_SOURCE_RESOURCES));
}

QString Paths::resourcePath(const QString& name, const QString& type)
{
    if (name.isEmpty())
        return QString();
    const QString fileName = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    const QString root = resourceRoot();
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + fileName);
    if (!path.startsWith(root + QLatin1Char('/')))
        return QString();
    return QFileInfo::exists(path) ? path : QString();
}

void Paths::reset()
{
    cachedDocuments().clear();
}

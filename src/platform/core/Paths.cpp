/*
 * Works out the client's folders, taking an environment override before the standard location, and
 * closes the profile folders to other users. The documents path is cached until reset; the
 * settings path and the resource root are worked out at each call. Resources are looked up only
 * below the resource root.
 */
#include "platform/core/Paths.h"

#include "platform/core/PlatformLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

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

// An override is the whole path and gets no subfolder added. A variable that is set but empty
// counts as unset.
QString fromEnvOr(const char* variable, QStandardPaths::StandardLocation location)
{
    const QString overridden = qEnvironmentVariable(variable);
    if (!overridden.isEmpty())
        return QDir::cleanPath(overridden);
    return QDir::cleanPath(QStandardPaths::writableLocation(location) + QStringLiteral("/PelluneIM"));
}

// The profile holds messages, credentials and the log: no one else may list or read it.
void makeOwnersAlone(const QString& path)
{
    // An existing folder keeps its mode in this call, so the mode is checked separately below.
    if (!Paths::makePrivateFolder(path)) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("the folder %1 could not be made").arg(path));
        return;
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // 077 covers the group and other bits: 0755 leaves 055 and goes on, while 0700 leaves 0 and
    // returns.
    if (::stat(native.constData(), &st) != 0 || (st.st_mode & 077) == 0)
        return;
    // Keeps just the owner's own bits, so 0755 becomes 0700 and 0550 becomes 0500.
    if (::chmod(native.constData(), st.st_mode & 0700) == 0)
        platformLog(PlatformLogLevel::Info,
                    QStringLiteral("the folder %1 was open to other users (%2); now the owner's alone")
                        .arg(path, QString::number(st.st_mode & 0777, 8)));
    else
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("the folder %1 is open to other users and could not be closed").arg(path));
}
} // namespace

QString Paths::documentsPath()
{
    QString& path = cachedDocuments();
    if (path.isEmpty()) {
        // Stored before the folder is checked, because that check may log, and a log sink asking
        // for this path must find it already cached.
        path = fromEnvOr("PELLUNE_DOCUMENTS_DIR", QStandardPaths::GenericDataLocation);
        makeOwnersAlone(path);
    }
    return path;
}

QString Paths::configPath()
{
    const QString path = fromEnvOr("PELLUNE_CONFIG_DIR", QStandardPaths::GenericConfigLocation);
    makeOwnersAlone(path);
    return path;
}

bool Paths::makePrivateFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = QFileInfo(clean).absolutePath();
    // Parents are made first. The recursion ends at a folder that exists, or at the root, which is
    // its own parent.
    if (parent != clean && !makePrivateFolder(parent))
        return false;
    const QByteArray native = QFile::encodeName(clean);
    // Someone else may have made the folder since the check above, which is fine; a plain file of
    // that name is not. errno is read first, before another call can change it.
    if (::mkdir(native.constData(), 0700) != 0)
        return errno == EEXIST && QFileInfo(clean).isDir();
    // mkdir's mode passes through the umask; chmod does not.
    ::chmod(native.constData(), 0700);
    return true;
}

QString Paths::resourceRoot()
{
    const QString overridden = qEnvironmentVariable("PELLUNE_RESOURCE_DIR");
    if (!overridden.isEmpty())
        return QDir::cleanPath(overridden);
    // The application folder is known only once the application object exists.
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
    // cleanPath has already resolved any "..", so the prefix shows where the name really leads.
    // The trailing slash matters: with the root /r/resources, the name ../resources-old/a becomes
    // /r/resources-old/a and is refused.
    if (!path.startsWith(root + QLatin1Char('/')))
        return QString();
    return QFileInfo::exists(path) ? path : QString();
}

void Paths::reset()
{
    cachedDocuments().clear();
}

/*
 * Remembers which files and folders permissions keep closed, and tells a teller of each new entry.
 * report puts a path on two lists: paths, which isDenied searches until reset, and untold, which
 * tellUntold drains on the main thread or straight from setTeller. When the folder is the
 * obstacle, it is recorded in place of the file.
 */
#include "platform/core/DeniedFile.h"

#include "platform/core/PlatformLog.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Tunable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
struct Denied {
    QMutex mutex;
    QStringList paths;
    QStringList untold;
    DeniedFile::Teller teller;
};

Denied& denied()
{
    static auto* state = new Denied; // never destroyed: files may be read at exit
    // The static makes this run once, on first use.
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(state->teller);
    return *state;
}

QString normalized(const QString& path)
{
    // Works on the text of the path and does not follow links, so one file reached by two link
    // names counts as two.
    return QDir::cleanPath(QDir(path).absolutePath());
}

// Why the folder may not be listed or reached into (an errno), or 0.
int folderDenial(const QString& folder)
{
    // Listing needs read permission, reaching inside needs search permission. For an ordinary user
    // mode 0111 fails here, while 0444 passes and fails at openat.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // Reaching "." through the folder needs leave to search it.
    const int inside = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Taken before close, which may change errno.
    const int error = inside < 0 ? errno : 0;
    if (inside >= 0)
        ::close(inside);
    ::close(fd);
    return error;
}

void tellUntold()
{
    QStringList untold;
    DeniedFile::Teller teller;
    {
        QMutexLocker lock(&denied().mutex);
        if (!denied().teller)
            return;
        untold = std::exchange(denied().untold, {});
        teller = denied().teller;
    }
    for (const QString& path : untold)
        teller(path);
}
} // namespace

bool DeniedFile::isDenial(int error)
{
    return error == EACCES || error == EPERM;
}

void DeniedFile::report(const QString& path, const QString& reason)
{
    QString file = normalized(path);
    if (isDenied(file))
        return; // its folder was told
    // A file in a folder that may not be opened: the folder is what the user has to mend.
    const QString folder = QFileInfo(file).absolutePath();
    QString why = reason;
    if (folder != file) {
        // For /data/mail/a.db in a closed /data/mail, the entry becomes /data/mail with the
        // folder's own error, so later reports of files there stop at isDenied.
        if (const int error = folderDenial(folder); isDenial(error)) {
            file = folder;
            why = QString::fromLocal8Bit(std::strerror(error));
        }
    }
    {
        QMutexLocker lock(&denied().mutex);
        // isDenied has released the lock since its check, so another thread may have added the
        // same path.
        if (denied().paths.contains(file))
            return;
        denied().paths.append(file);
        denied().untold.append(file);
    }
    platformLog(
        PlatformLogLevel::Error,
        QStringLiteral("file %1 may not be read (%2): left as it is, nothing saved over it").arg(file, why));
    RunLoop::performOnMainThread([] { tellUntold(); });
}

bool DeniedFile::isDenied(const QString& path)
{
    const QString file = normalized(path);
    QMutexLocker lock(&denied().mutex);
    for (const QString& denial : std::as_const(denied().paths)) {
        // The added slash keeps /data/mail from covering /data/mail2.
        if (file == denial || file.startsWith(denial + QLatin1Char('/')))
            return true;
    }
    return false;
}

bool DeniedFile::checkFolder(const QString& folder)
{
    const int error = folderDenial(folder);
    // Other errors, such as a folder that does not exist, are no denial and answer false.
    if (!isDenial(error))
        return false;
    report(folder, QString::fromLocal8Bit(std::strerror(error)));
    return true;
}

QStringList DeniedFile::paths()
{
    QMutexLocker lock(&denied().mutex);
    return denied().paths;
}

void DeniedFile::setTeller(Teller teller)
{
    {
        QMutexLocker lock(&denied().mutex);
        denied().teller = std::move(teller);
    }
    tellUntold();
}

void DeniedFile::reset()
{
    QMutexLocker lock(&denied().mutex);
    denied().paths.clear();
    denied().untold.clear();
    denied().teller = nullptr;
}

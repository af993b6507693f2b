/*
 * Renames damaged files out of the way and passes the news to a teller, perhaps much later.
 * setAside queues both paths under a mutex and has the main thread run tellUntold, which empties
 * the queue only once a teller is set; until then the entries wait for setTeller. openForReading
 * stands apart from the queue and sorts a failed open into missing, denied or other.
 */
#include "platform/core/CorruptFile.h"

#include "platform/core/DeniedFile.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/RunLoop.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
struct SetAside {
    QString path;
    QString keptAs;
};

struct Untold {
    QMutex mutex;
    QList<SetAside> files;
    CorruptFile::Teller teller;
};

Untold& untold()
{
    static auto* state = new Untold; // never destroyed: files may be read at exit
    return *state;
}

void tellUntold()
{
    QList<SetAside> files;
    CorruptFile::Teller teller;
    {
        // The teller is called after the lock is released: one that calls setAside or setTeller
        // would otherwise block on this mutex.
        QMutexLocker lock(&untold().mutex);
        if (!untold().teller)
            return;
        // Emptying the queue here keeps a second posted call from telling the same file again.
        files = std::exchange(untold().files, {});
        teller = untold().teller;
    }
    for (const SetAside& file : files)
        teller(file.path, file.keptAs);
}
} // namespace

QString CorruptFile::setAside(const QString& path, const QString& reason)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".corrupt-") + stamp;
    // Names taken within the same second get -2, -3 and so on up to -999. QFile::rename does not
    // overwrite, so if that is taken too the move fails below.
    for (int n = 2; QFileInfo::exists(target) && n < 1000; ++n)
        target = path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path, target)) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("unreadable file %1 (%2) could not be set aside").arg(path, reason));
        return QString();
    }
    platformLog(PlatformLogLevel::Error,
                QStringLiteral("unreadable file %1 (%2), kept as %3").arg(path, reason, target));
    {
        QMutexLocker lock(&untold().mutex);
        untold().files.append(SetAside{path, target});
    }
    RunLoop::performOnMainThread([] { tellUntold(); });
    return target;
}

void CorruptFile::setTeller(Teller teller)
{
    {
        QMutexLocker lock(&untold().mutex);
        untold().teller = std::move(teller);
    }
    // Runs on the caller's thread, so setTeller has to be called on the main thread.
    tellUntold();
}

void CorruptFile::reset()
{
    QMutexLocker lock(&untold().mutex);
    untold().files.clear();
    untold().teller = nullptr;
}

CorruptFile::Opening CorruptFile::openForReading(QFile& file, const QString& path, QString* why)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since later calls may change errno.
        const int error = errno;
        *why = QString::fromLocal8Bit(std::strerror(error));
        if (error == ENOENT)
            return Opening::Missing;
        if (DeniedFile::isDenial(error)) {
            DeniedFile::report(path, *why);
            return Opening::Denied;
        }
        return Opening::Failed;
    }
    // Once this succeeds the QFile closes the descriptor; on failure it is closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *why = file.errorString();
        return Opening::Failed;
    }
    return Opening::Opened;
}

/*
 * Locks a file inside the profile folder with flock and records in it who holds it. acquire()
 * opens the file, tries the lock without waiting, checks that the path still leads to the locked
 * file, then writes process id, host and socket path. When another process has the lock,
 * readHolder() reads those three lines back into holder_. fd_ stays open only in state Held, since
 * closing it gives up the lock, so the object must live as long as the profile is used.
 */
#include "platform/desktop/ProfileLock.h"

#include "platform/core/DeniedFile.h"
#include "platform/core/PlatformLog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The holder writes its name right after it took the lock.
constexpr int kNameWaitMs = 2000;
constexpr int kNamePollMs = 50;
constexpr qsizetype kMaxNameBytes = 4096;
// A file removed and made anew between our open and our lock is opened again.
constexpr int kMostOpens = 3;

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

bool ProfileLock::Holder::isOnThisHost() const
{
    return host == QSysInfo::machineHostName();
}

QString ProfileLock::Holder::describe() const
{
    if (processId <= 0)
        return QStringLiteral("a process that did not give its name");
    return QStringLiteral("process %1 on %2").arg(QString::number(processId), host);
}

ProfileLock::ProfileLock(const QString& folder) : folder_(QDir::cleanPath(folder)) {}

ProfileLock::~ProfileLock()
{
    if (fd_ >= 0)
        ::close(fd_); // lets go of the lock
}

QString ProfileLock::path() const
{
    return folder_ + QLatin1Char('/') + fileName();
}

ProfileLock::State ProfileLock::acquire(const QString& socketPath)
{
    // Only Held is final: after InUse or Unlocked a further call tries again from the start.
    if (state_ == State::Held)
        return state_;
    const QByteArray native = QFile::encodeName(path());
    // Shared exit for failures other than another holder: keeps the reason for why() and resets
    // fd_, so the destructor does not close the descriptor a second time.
    const auto unlocked = [this](const QString& why) {
        why_ = why;
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("the profile %1 could not be locked (%2): running without the lock")
                        .arg(folder_, why));
        return state_ = State::Unlocked;
    };
    for (int opens = 0; opens < kMostOpens; ++opens) {
        // O_CLOEXEC matters because an flock belongs to the open file: a program started from here
        // would inherit it and keep the profile locked after this process ended.
        fd_ = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (fd_ < 0) {
            const int error = errno;
            if (DeniedFile::isDenial(error))
                DeniedFile::checkFolder(folder_);
            return unlocked(QStringLiteral("%1: %2").arg(path(), errorText(error)));
        }
        struct stat opened {};
        // Looks at the descriptor rather than the path, so the file examined is the one that gets
        // locked.
        if (::fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::getuid())
            return unlocked(QStringLiteral("%1 is no file of this user's").arg(path()));
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error != EWOULDBLOCK)
                return unlocked(errorText(error));
            readHolder();
            ::close(fd_);
            fd_ = -1;
            platformLog(PlatformLogLevel::Error,
                        QStringLiteral("the profile %1 is in use by %2").arg(folder_, holder_.describe()));
            return state_ = State::InUse;
        }
        struct stat now {};
        // If the file was deleted and made anew meanwhile, this lock sits on an inode that later
        // starts would not open, and two processes could both believe they hold the profile.
        if (::stat(native.constData(), &now) != 0 || now.st_ino != opened.st_ino ||
            now.st_dev != opened.st_dev) {
            ::close(fd_);
            fd_ = -1;
            continue;
        }
        holder_ = Holder{QCoreApplication::applicationPid(), QSysInfo::machineHostName(), socketPath};
        const QByteArray name = QByteArray::number(holder_.processId) + '\n' + holder_.host.toUtf8() + '\n' +
                                QFile::encodeName(socketPath) + '\n';
        // Emptying the file first keeps the tail of a longer older name from following a shorter
        // new one. A failed write costs only the handover; the lock is kept.
        if (::ftruncate(fd_, 0) != 0 ||
            ::pwrite(fd_, name.constData(), size_t(name.size()), 0) != name.size())
            platformLog(
                PlatformLogLevel::Error,
                QStringLiteral("the profile lock %1 holds no name (%2): later starts cannot hand over")
                    .arg(path(), errorText(errno)));
        return state_ = State::Held;
    }
    return unlocked(QStringLiteral("%1 keeps being replaced").arg(path()));
}

bool ProfileLock::readHolder()
{
    const QDeadlineTimer deadline(kNameWaitMs);
    for (;;) {
        QByteArray bytes(kMaxNameBytes, '\0');
        const ssize_t got = ::pread(fd_, bytes.data(), size_t(bytes.size()), 0);
        bytes.truncate(got > 0 ? got : 0);
        // A holder without a socket writes 4242, box and an empty line; that still splits into
        // four parts with the last one empty and counts as complete.
        const QList<QByteArray> lines = bytes.split('\n');
        // Three lines, each ended: the whole name.
        if (lines.size() == 4 && lines[3].isEmpty()) {
            bool ok = false;
            const qint64 pid = lines[0].toLongLong(&ok);
            if (ok && pid > 0) {
                holder_ = Holder{pid, QString::fromUtf8(lines[1]), QFile::decodeName(lines[2])};
                return true;
            }
        }
        // Tested after the read, so the file is read at least once. On giving up, holder_ is
        // cleared and describe() sees process id 0.
        if (deadline.hasExpired()) {
            holder_ = Holder{};
            return false;
        }
        QThread::msleep(kNamePollMs);
    }
}

#include "platform/core/DurableFile.h"

#include "platform/core/DeniedFile.h"
#include "platform/core/Paths.h"
#include "platform/core/PlatformLog.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString errnoText(const char* step)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
}

bool writeAll(int fd, const QByteArray& data, QString* why)
{
    const char* at = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            *why = errnoText("write");
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

bool syncFd(int fd, qint64 size, QString* why)
{
    if (::fsync(fd) != 0) {
        *why = errnoText("fsync");
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *why = errnoText("fstat");
        return false;
    }
    if (st.st_size != size) {
        *why = QStringLiteral("%1 bytes on disk, %2 written").arg(qint64(st.st_size)).arg(size);
        return false;
    }
    return true;
}

void fail(const QString& path, const QString& reason, QString* why)
{
    platformLog(PlatformLogLevel::Error, QStringLiteral("file %1 not written: %2").arg(path, reason));
    if (why != nullptr)
        *why = reason;
}
} // namespace

bool DurableFile::write(const QString& path, const QByteArray& data, QString* why)
{
    return write(path, std::vector<QByteArray>{data}, why);
}

bool DurableFile::write(const QString& path, std::vector<QByteArray>&& pieces, QString* why)
{
    return write(
        path,
        [&pieces](const Put& put, QString*) {
            for (QByteArray& piece : pieces) {
                if (!put(piece))
                    return Produced::Failed;
                piece = QByteArray();
            }
            return Produced::Done;
        },
        why);
}

bool DurableFile::write(const QString& path,
                        const std::function<Produced(const Put& put, QString* reason)>& produce, QString* why)
{
    // A file the user replaced by a link keeps the link: the bytes go where it points.
    const QFileInfo given(path);
    const QFileInfo info(given.isSymLink() ? given.symLinkTarget() : path);
    const QString folder = info.absolutePath();
    QString reason;
    if (DeniedFile::isDenied(path)) {
        fail(path, QStringLiteral("the file there could not be read and is kept"), why);
        return false;
    }
    if (!Paths::makePrivateFolder(folder)) {
        fail(path, QStringLiteral("the folder could not be made"), why);
        return false;
    }
    QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    // mkostemp asks for 0600, which the umask can only narrow; fchmod makes it exact.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        fail(path, errnoText("create"), why);
        return false;
    }
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    if (!ok)
        reason = errnoText("fchmod");
    // Small pieces go out together, a few system calls for a file of many.
    constexpr qsizetype kChunk = 64 * 1024;
    QByteArray chunk;
    qint64 size = 0;
    const Put put = [&](const QByteArray& piece) {
        size += piece.size();
        if (chunk.isEmpty() && piece.size() >= kChunk) {
            ok = ok && writeAll(fd, piece, &reason);
        } else {
            chunk += piece;
            if (chunk.size() >= kChunk) {
                ok = ok && writeAll(fd, chunk, &reason);
                chunk.resize(0);
            }
        }
        return ok;
    };
    Produced produced = Produced::Failed;
    try {
        if (ok)
            produced = produce(put, &reason);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.constData());
        throw;
    }
    ok = ok && produced == Produced::Done;
    ok = ok && (chunk.isEmpty() || writeAll(fd, chunk, &reason)) && syncFd(fd, size, &reason);
    if (::close(fd) != 0 && ok) {
        reason = errnoText("close");
        ok = false;
    }
    if (ok && ::rename(temporary.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        reason = errnoText("rename");
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        if (produced != Produced::Abandoned)
            fail(path, reason, why);
        return false;
    }
    if (!syncFolder(folder, &reason)) {
        // The new bytes are in place and readable: a caller told "not written" would keep or
        // retry a copy beside them. Only a crash could still bring the old file back.
        platformLog(PlatformLogLevel::Error, QStringLiteral("file %1 written, not made lasting: %2").arg(path, reason));
    }
    return true;
}

void DurableFile::startWriteBack(QFileDevice& file)
{
    const int fd = file.handle();
    // Only a hint: whatever fails here, the sync at the end finds and reports.
    if (fd >= 0 && file.flush())
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool DurableFile::sync(QFileDevice& file, qint64 size, QString* why)
{
    if (!file.flush()) {
        *why = QStringLiteral("flush: ") + file.errorString();
        return false;
    }
    const int fd = file.handle();
    if (fd < 0) {
        *why = QStringLiteral("the file is not open");
        return false;
    }
    return syncFd(fd, size, why);
}

bool DurableFile::syncFolder(const QString& folder, QString* why)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *why = errnoText("open the folder");
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    if (!synced)
        *why = errnoText("fsync the folder");
    ::close(fd);
    return synced;
}

/*
 * Replaces a file in one step: the bytes go to a temporary beside it, are synced, and the
 * temporary is renamed over the target. The write overloads all feed a Stream, whose put gathers
 * small pieces and whose commit syncs and renames; without a commit the destructor removes the
 * temporary. The first failure clears ok_ and leaves its reason in reason_, so later puts write
 * nothing and commit reports it.
 */
#include "platform/core/DurableFile.h"

#include "platform/core/DeniedFile.h"
#include "platform/core/Paths.h"
#include "platform/core/PlatformLog.h"

#include <QDir>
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
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. After
        // EINTR nothing was taken and the same call is repeated.
        const ssize_t n = ::write(fd, at, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A result of 0 sets no errno, so one is supplied for the message.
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
    // If 100 bytes were counted and 90 are in the file, this stops the short file from replacing
    // the old one.
    if (st.st_size != size) {
        *why = QStringLiteral("%1 bytes on disk, %2 written").arg(qint64(st.st_size)).arg(size);
        return false;
    }
    return true;
}

void fail(const QString& path, const QString& reason, QString* why)
{
    platformLog(PlatformLogLevel::Error, QStringLiteral("file %1 not written: %2").arg(path, reason));
    // Null is allowed here, but writeAll, syncFd, sync and syncFolder store through the pointer
    // unchecked.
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
                // Dropping the piece now can free its memory while the rest is still being
                // written.
                piece = QByteArray();
            }
            return Produced::Done;
        },
        why);
}

bool DurableFile::write(const QString& path,
                        const std::function<Produced(const Put& put, QString* reason)>& produce, QString* why)
{
    Stream stream(path);
    if (stream.failed())
        return stream.commit(why); // tells why
    QString reason;
    const Produced produced = produce([&stream](const QByteArray& piece) { return stream.put(piece); }, &reason);
    // When put was what failed, the stream holds the reason, so commit tells it. A failure of the
    // producer's own is told by fail below.
    if (produced == Produced::Done || (produced == Produced::Failed && stream.failed()))
        return stream.commit(why);
    if (produced == Produced::Failed)
        fail(path, reason.isEmpty() ? QStringLiteral("its bytes could not be made") : reason, why);
    // The stream was not committed, so its destructor removes the temporary and the old file
    // stays. An outcome other than Done or Failed gets here with nothing logged.
    return false;
}

void DurableFile::removeLeftovers(const QString& path)
{
    const QFileInfo info(path);
    // The temporaries' names: "." + the file's name + "." + mkostemp's six characters.
    const QString prefix = QStringLiteral(".") + info.fileName() + QStringLiteral(".");
    QDir folder = info.absoluteDir();
    // For mail.db this matches .mail.db.a1B2c3. The temporary of a write still under way matches
    // too, so none may be running for this path.
    for (const QString& name : folder.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden)) {
        if (folder.remove(name))
            platformLog(PlatformLogLevel::Info,
                        QStringLiteral("removed %1, left by a write that did not end").arg(folder.filePath(name)));
    }
}

// Small pieces go out together, a few system calls for a file of many.
constexpr qsizetype kChunk = 64 * 1024;

DurableFile::Stream::Stream(const QString& path) : path_(path)
{
    // A file the user replaced by a link keeps the link: the bytes go where it points.
    const QFileInfo given(path);
    const QFileInfo info(given.isSymLink() ? given.symLinkTarget() : path);
    target_ = info.absoluteFilePath();
    folder_ = info.absolutePath();
    // Rename needs permission on the folder, not on the file, so without this check an unreadable
    // file could be replaced.
    if (DeniedFile::isDenied(path)) {
        reason_ = QStringLiteral("the file there could not be read and is kept");
        return;
    }
    if (!Paths::makePrivateFolder(folder_)) {
        reason_ = QStringLiteral("the folder could not be made");
        return;
    }
    // It lies in the target's folder because rename cannot cross file systems. mkostemp fills in
    // the six X in place, so temporary_ then holds the real name.
    temporary_ = QFile::encodeName(folder_ + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    // mkostemp asks for 0600, which the umask can only narrow; fchmod makes it exact.
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        reason_ = errnoText("create");
        return;
    }
    ok_ = ::fchmod(fd_, S_IRUSR | S_IWUSR) == 0;
    if (!ok_)
        reason_ = errnoText("fchmod");
}

DurableFile::Stream::~Stream()
{
    close();
}

void DurableFile::Stream::close()
{
    // commit sets fd_ to -1, so this acts only on a temporary that was never committed.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(temporary_.constData());
    }
}

bool DurableFile::Stream::put(const QByteArray& piece)
{
    if (!ok_)
        return false;
    // Counts bytes still waiting in chunk_ too; commit compares the total with the file's size.
    size_ += piece.size();
    // A large piece may skip chunk_ only when nothing waits there, or it would overtake earlier
    // bytes. With 10 KiB waiting, a 100 KiB piece is appended and 110 KiB go out together.
    if (chunk_.isEmpty() && piece.size() >= kChunk) {
        ok_ = writeAll(fd_, piece, &reason_);
    } else {
        chunk_ += piece;
        if (chunk_.size() >= kChunk) {
            ok_ = writeAll(fd_, chunk_, &reason_);
            chunk_.resize(0);
        }
    }
    return ok_;
}

bool DurableFile::Stream::commit(QString* why)
{
    // The order matters: the rest of chunk_ must be written before the sync, or the size check
    // would fail.
    bool ok = ok_ && (chunk_.isEmpty() || writeAll(fd_, chunk_, &reason_)) && syncFd(fd_, size_, &reason_);
    chunk_ = QByteArray();
    if (fd_ >= 0) {
        // close can still report a write error, so it is checked before the rename.
        if (::close(fd_) != 0 && ok) {
            reason_ = errnoText("close");
            ok = false;
        }
        fd_ = -1;
        // Readers find either the old file or the complete new one. The sync came first, so a
        // crash after the rename does not leave the name on unwritten bytes.
        if (ok && ::rename(temporary_.constData(), QFile::encodeName(target_).constData()) != 0) {
            reason_ = errnoText("rename");
            ok = false;
        }
        if (!ok)
            ::unlink(temporary_.constData());
    }
    // The stream is spent either way, and a later put answers false.
    ok_ = false;
    if (!ok) {
        // The first failed commit logs; a repeated one only hands out the reason.
        if (!quiet_)
            fail(path_, reason_, why);
        else if (why != nullptr)
            *why = reason_;
        quiet_ = true;
        return false;
    }
    QString reason;
    if (!syncFolder(folder_, &reason)) {
        // The new bytes are in place and readable: a caller told "not written" would keep or
        // retry a copy beside them. Only a crash could still bring the old file back.
        platformLog(PlatformLogLevel::Error, QStringLiteral("file %1 written, not made lasting: %2").arg(path_, reason));
    }
    return true;
}

void DurableFile::startWriteBack(QFileDevice& file)
{
    // flush moves Qt's buffer to the kernel, and offset 0 with length 0 covers the whole file.
    // Writing starts early, so the final sync has less to wait for.
    const int fd = file.handle();
    // Only a hint: whatever fails here, the sync at the end finds and reports.
    if (fd >= 0 && file.flush())
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool DurableFile::sync(QFileDevice& file, qint64 size, QString* why)
{
    // fsync does not see bytes still in Qt's buffer, and the size check would come out short.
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
    // The rename is a change to the folder, which syncing the file itself does not cover.
    const bool synced = ::fsync(fd) == 0;
    if (!synced)
        *why = errnoText("fsync the folder");
    ::close(fd);
    return synced;
}

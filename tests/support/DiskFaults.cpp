/*
 * Makes real disk faults by asking the kernel for them: a tmpfs small enough to fill up, and a
 * thread stripped of root's power to ignore file modes. Both objects do their work in the
 * constructor, keep the reason when it fails, and have the destructor undo what was done. The
 * mount needs root, while any other user counts as bound by file modes from the start.
 */
#include "DiskFaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ptest {

namespace {
// Call it before anything else can change errno; the mount failure builds its message ahead of
// removing the folder for that reason.
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

const char* kFiller = "/filler";

struct Capabilities {
    // Pid 0 means the calling thread, so other threads keep their capabilities.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};

    bool read() { return ::syscall(SYS_capget, &header, data) == 0; }
    bool write() { return ::syscall(SYS_capset, &header, data) == 0; }
};

// These are capabilities 1 and 2, so the mask is binary 110 and lies wholly in data[0].
constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
} // namespace

SmallDisk::SmallDisk(qint64 bytes)
{
    if (::geteuid() != 0) {
        whyNot_ = QStringLiteral("mounting a small tmpfs needs root");
        return;
    }
    path_ = QDir::tempPath() + QStringLiteral("/pellune-disk-") + QString::number(::getpid()) +
            QLatin1Char('-') + QString::number(quintptr(this), 16);
    if (!QDir().mkpath(path_)) {
        whyNot_ = QStringLiteral("no folder to mount on");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        whyNot_ = QStringLiteral("tmpfs not mounted: ") + errnoText();
        QDir().rmdir(path_);
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk()
{
    // A lazy unmount succeeds even while a file on the disk is still open.
    if (mounted_)
        ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    if (!path_.isEmpty())
        QDir().rmdir(path_);
}

void SmallDisk::fill()
{
    const int fd = ::open(QFile::encodeName(path_ + QLatin1String(kFiller)).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray block(4096, 'f');
    // On a full disk write() returns -1, which ends the loop.
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    // The last part-filled page takes single bytes.
    while (::write(fd, "f", 1) > 0) {
    }
    ::close(fd);
}

void SmallDisk::makeRoom()
{
    QFile::remove(path_ + QLatin1String(kFiller));
}

ModesEnforced::ModesEnforced()
{
    if (::geteuid() != 0) {
        enforced_ = true;
        return;
    }
    Capabilities caps;
    if (!caps.read()) {
        whyNot_ = QStringLiteral("capabilities not read: ") + errnoText();
        return;
    }
    // The bits stay in the permitted set, which is what lets the destructor raise them again.
    caps.data[0].effective &= ~kOverrides;
    if (!caps.write()) {
        whyNot_ = QStringLiteral("capabilities not dropped: ") + errnoText();
        return;
    }
    dropped_ = true;
    enforced_ = true;
}

ModesEnforced::~ModesEnforced()
{
    if (!dropped_)
        return;
    Capabilities caps;
    if (caps.read()) {
        // capset refuses an effective bit that is not permitted, hence the mask.
        caps.data[0].effective |= caps.data[0].permitted & kOverrides;
        caps.write();
    }
}

} // namespace ptest

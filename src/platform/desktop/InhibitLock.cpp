#include "platform/desktop/InhibitLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

InhibitLock InhibitLock::duplicateOf(int fd)
{
    return InhibitLock(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1);
}

InhibitLock::~InhibitLock()
{
    release();
}

InhibitLock::InhibitLock(InhibitLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InhibitLock& InhibitLock::operator=(InhibitLock&& other) noexcept
{
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void InhibitLock::release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

#pragma once

// One open descriptor of a logind inhibitor lock. logind holds the lock while any descriptor of
// it stays open, so copies are real duplicates and each one is closed on its own.
class InhibitLock {
public:
    InhibitLock() = default;
    // Takes a duplicate of fd (close-on-exec, so programs started later do not hold the lock).
    static InhibitLock duplicateOf(int fd);
    ~InhibitLock();
    InhibitLock(InhibitLock&& other) noexcept;
    InhibitLock& operator=(InhibitLock&& other) noexcept;
    InhibitLock(const InhibitLock&) = delete;
    InhibitLock& operator=(const InhibitLock&) = delete;

    bool isValid() const { return fd_ >= 0; }
    InhibitLock duplicate() const { return duplicateOf(fd_); }
    void release();

private:
    explicit InhibitLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

#pragma once

// Real disk faults for tests: a small tmpfs that can be filled to the last block, and a scope in
// which even root is refused files whose mode forbids it. Both need root where they change the
// system (a mount); a test that cannot have them skips with the reason.

#include <QString>
#include <QtGlobal>

namespace ptest {

// A tmpfs of the given size mounted on a temporary folder for the object's life.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return mounted_; }
    // Why there is no disk (for GTEST_SKIP).
    QString whyNot() const { return whyNot_; }
    QString path() const { return path_; }
    // A filler file takes every free block; makeRoom() removes it.
    void fill();
    void makeRoom();

private:
    QString path_;
    QString whyNot_;
    bool mounted_ = false;
};

// While it lives, the calling thread checks file modes as an ordinary user would: a root test
// loses the capabilities that let it read and write whatever it likes (a test run by another
// user has none to lose). Files keep their owner, so the test's own folders stay usable.
class ModesEnforced {
public:
    ModesEnforced();
    ~ModesEnforced();
    ModesEnforced(const ModesEnforced&) = delete;
    ModesEnforced& operator=(const ModesEnforced&) = delete;

    bool isEnforced() const { return enforced_; }
    QString whyNot() const { return whyNot_; }

private:
    bool dropped_ = false;
    bool enforced_ = false;
    QString whyNot_;
};

} // namespace ptest

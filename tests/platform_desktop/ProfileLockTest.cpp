// One client per profile: the lock lives in the documents folder itself, so starts from different
// runtime folders meet it; it names its holder and ends with the holder's process.
#include "platform/desktop/ProfileLock.h"

#include "DiskFaults.h"
#include "TestSupport.h"

#include "platform/core/DeniedFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ProfileLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(profile.isValid());
        DeniedFile::reset();
    }
    void TearDown() override
    {
        if (probe.state() != QProcess::NotRunning) {
            probe.kill();
            probe.waitForFinished(10000);
        }
        ::chmod(QFile::encodeName(profile.path()).constData(), 0700);
        DeniedFile::reset();
    }

    // Another process takes the profile and answers what it said.
    QByteArray startProbe(const QString& socketPath)
    {
        probe.start(QStringLiteral(PELLUNE_PROFILELOCK_PROBE), {profile.path(), socketPath});
        EXPECT_TRUE(probe.waitForStarted(10000));
        EXPECT_TRUE(
            ptest::waitUntil([&] { return probe.canReadLine() || probe.state() == QProcess::NotRunning; }));
        return probe.readLine().trimmed();
    }

    QString lockPath() const { return profile.filePath(ProfileLock::fileName()); }

    QTemporaryDir profile;
    QProcess probe;
};

TEST_F(ProfileLockTest, AnotherProcessHoldingTheProfileIsNamedAndAKillLetsItGo)
{
    ASSERT_EQ(startProbe(QStringLiteral("/run/user/elsewhere/pellune-im.socket")), "held");

    ProfileLock lock(profile.path());
    EXPECT_EQ(lock.acquire(QStringLiteral("/run/user/mine/pellune-im.socket")), ProfileLock::State::InUse);
    EXPECT_EQ(lock.holder().processId, probe.processId());
    EXPECT_EQ(lock.holder().host, QSysInfo::machineHostName());
    EXPECT_TRUE(lock.holder().isOnThisHost());
    EXPECT_EQ(lock.holder().socketPath, QStringLiteral("/run/user/elsewhere/pellune-im.socket"));
    EXPECT_EQ(lock.holder().describe(),
              QStringLiteral("process %1 on %2").arg(probe.processId()).arg(QSysInfo::machineHostName()));

    // A crash leaves nothing stale: the next start has the profile at once.
    probe.kill();
    ASSERT_TRUE(probe.waitForFinished(10000));
    EXPECT_EQ(lock.acquire(QStringLiteral("/run/user/mine/pellune-im.socket")), ProfileLock::State::Held);
    EXPECT_EQ(lock.holder().processId, QCoreApplication::applicationPid());

    // And now the other start is the one that finds it in use, named by this process.
    EXPECT_EQ(startProbe(QString()),
              QByteArray("in use ") + QByteArray::number(QCoreApplication::applicationPid()));
    EXPECT_TRUE(ptest::waitUntil([&] { return probe.state() == QProcess::NotRunning; }));
    EXPECT_EQ(probe.exitCode(), 3);
    const QList<QByteArray> name = ptest::readFile(lockPath()).split('\n');
    ASSERT_EQ(name.size(), 4);
    EXPECT_EQ(name[2], "/run/user/mine/pellune-im.socket");
    EXPECT_EQ(QFileInfo(lockPath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_F(ProfileLockTest, TwoLocksOfOneProcessExcludeEachOtherAndTheFirstGoneFreesTheProfile)
{
    auto first = std::make_unique<ProfileLock>(profile.path());
    ASSERT_EQ(first->acquire(QStringLiteral("a.socket")), ProfileLock::State::Held);
    ProfileLock second(profile.path());
    EXPECT_EQ(second.acquire(QStringLiteral("b.socket")), ProfileLock::State::InUse);
    EXPECT_EQ(second.holder().socketPath, QStringLiteral("a.socket"));
    first.reset();
    EXPECT_EQ(second.acquire(QStringLiteral("b.socket")), ProfileLock::State::Held);
    EXPECT_EQ(second.holder().socketPath, QStringLiteral("b.socket"));
}

// A holder caught between its lock and its name, or one that never writes it: the start waits a
// moment for the name, then says it has none, but still finds the profile in use.
TEST_F(ProfileLockTest, AHolderWithoutANameStillHoldsTheProfile)
{
    const int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "12", 2), 2); // a name cut short
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ProfileLock lock(profile.path());
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(lock.acquire(QString()), ProfileLock::State::InUse);
    EXPECT_GE(waited.elapsed(), 1000);
    EXPECT_EQ(lock.holder().processId, 0);
    EXPECT_TRUE(lock.holder().socketPath.isEmpty());
    EXPECT_EQ(lock.holder().describe(), QStringLiteral("a process that did not give its name"));
    ::close(fd);
    EXPECT_EQ(lock.acquire(QString()), ProfileLock::State::Held);
}

TEST_F(ProfileLockTest, ALinkInPlaceOfTheLockFileIsNotFollowed)
{
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("victim"));
    ptest::writeFile(target, "kept");
    ASSERT_TRUE(QFile::link(target, lockPath()));
    ProfileLock lock(profile.path());
    EXPECT_EQ(lock.acquire(QStringLiteral("a.socket")), ProfileLock::State::Unlocked);
    EXPECT_TRUE(lock.why().contains(lockPath()));
    EXPECT_EQ(ptest::readFile(target), "kept");
}

// A folder the user closed to everyone: no lock, and the folder is named as not readable.
TEST_F(ProfileLockTest, AFolderThatMayNotBeOpenedRunsUnlockedAndIsReported)
{
    ASSERT_EQ(::chmod(QFile::encodeName(profile.path()).constData(), 0), 0);
    ptest::ModesEnforced modes;
    if (!modes.isEnforced())
        GTEST_SKIP() << modes.whyNot().toStdString();
    ProfileLock lock(profile.path());
    EXPECT_EQ(lock.acquire(QStringLiteral("a.socket")), ProfileLock::State::Unlocked);
    EXPECT_TRUE(DeniedFile::isDenied(profile.path()));
    EXPECT_TRUE(DeniedFile::isDenied(lockPath())) << "its files stand behind it";
}

} // namespace

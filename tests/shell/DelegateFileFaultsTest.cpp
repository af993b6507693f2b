// The delegate's archives on a full disk and when a file may not be read: what was saved before is
// kept, and the user hears of it.
#include "DelegateTestSupport.h"

#include "AlertAnswering.h"
#include "DiskFaults.h"

#include "platform/core/DeniedFile.h"

#include <QScopeGuard>

#include <sys/stat.h>

using namespace dtest;

namespace {

class DelegateFileFaultsTest : public DelegateTest {
protected:
    void SetUp() override
    {
        DeniedFile::reset();
        DelegateTest::SetUp();
    }
    void TearDown() override
    {
        while (ptest::showingAlert() != nullptr && ptest::answerAlert(QStringLiteral("OK"))) {
        }
        DelegateTest::TearDown();
        DeniedFile::reset();
    }
    static QStringList accountKeys()
    {
        QStringList keys;
        for (const auto& account : readArchive(QStringLiteral("pelluneIMAccounts"))
                                       .value_or(ArchiveValue())
                                       .toObjectList<UserAccount>())
            keys << account->key();
        return keys;
    }
};

} // namespace

TEST_F(DelegateFileFaultsTest, AFullDiskKeepsTheSavedAccountsAndTellsTheUserOnce)
{
    ptest::SmallDisk disk(4 * 1024 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    const QByteArray documentsBefore = qgetenv("PELLUNE_DOCUMENTS_DIR");
    const auto restore = qScopeGuard([&] {
        restart();
        Log::shutdown();
        qputenv("PELLUNE_DOCUMENTS_DIR", documentsBefore);
        Paths::reset();
    });
    Log::shutdown();
    qputenv("PELLUNE_DOCUMENTS_DIR", disk.path().toUtf8());
    Paths::reset();
    ASSERT_EQ(documents(), disk.path());

    seedAccounts({QStringLiteral("aim:alice")}, false);
    launch();
    ASSERT_TRUE(ptest::waitUntil([&] { return delegate->isLoaded(); }));
    disk.fill();

    user().userAccountFromKey(QStringLiteral("aim:bob"))->setPassword(QStringLiteral("pw"));
    delegate->saveBL();
    EXPECT_FALSE(delegate->saveUserAccounts());
    EXPECT_EQ(accountKeys(), QStringList{QStringLiteral("aim:alice")});
    ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Not Saved"));
    EXPECT_TRUE(ptest::showingAlert()->message().contains(disk.path()));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    delegate->saveBL();
    ptest::runDueCalls();
    EXPECT_EQ(ptest::showingAlert(), nullptr) << "told once while the disk stays full";

    disk.makeRoom();
    delegate->saveBL();
    EXPECT_EQ(accountKeys(), (QStringList{QStringLiteral("aim:alice"), QStringLiteral("aim:bob")}));
}

TEST_F(DelegateFileFaultsTest, AnAccountsArchiveThatMayNotBeReadIsKeptAndNamedToTheUser)
{
    seedAccounts({QStringLiteral("aim:alice")}, false);
    const QString path = archivePath(QStringLiteral("pelluneIMAccounts"));
    const QByteArray saved = ptest::readFile(path);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    {
        ptest::ModesEnforced modes;
        if (!modes.isEnforced())
            GTEST_SKIP() << modes.whyNot().toStdString();
        launch();
        EXPECT_EQ(user().userAccountCount(), 0);
        ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
        EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("File Not Readable"));
        EXPECT_TRUE(ptest::showingAlert()->message().contains(path));

        // An account added meanwhile is not saved over the one that could not be read.
        user().userAccountFromKey(QStringLiteral("aim:bob"))->setPassword(QStringLiteral("pw"));
        EXPECT_FALSE(delegate->saveUserAccounts());
        delegate->saveState();
        restart();
    }
    EXPECT_TRUE(setAside(QStringLiteral("pelluneIMAccounts")).isEmpty());
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(ptest::readFile(path), saved);
}

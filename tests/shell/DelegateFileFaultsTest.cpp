// The delegate's archives on a full disk and when a file may not be read: what was saved before is
// kept, and the user hears of it.
#include "DelegateTestSupport.h"

#include "AlertAnswering.h"
#include "DiskFaults.h"

#include "platform/core/DeniedFile.h"
#include "store/RecordBatch.h"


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
        if (disk) {
            restart();
            Log::shutdown();
            qputenv("PELLUNE_DOCUMENTS_DIR", documentsBefore);
            Paths::reset();
            RecordBatch::setRetryDelay(2);
            disk.reset();
        }
        DelegateTest::TearDown();
        DeniedFile::reset();
    }
    // The documents folder on a small tmpfs of its own; false (disk->whyNot() says why) where
    // none can be mounted.
    bool documentsOnSmallDisk()
    {
        disk = std::make_unique<ptest::SmallDisk>(4 * 1024 * 1024);
        if (!disk->isMounted())
            return false;
        documentsBefore = qgetenv("PELLUNE_DOCUMENTS_DIR");
        Log::shutdown();
        qputenv("PELLUNE_DOCUMENTS_DIR", disk->path().toUtf8());
        Paths::reset();
        return true;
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

    std::unique_ptr<ptest::SmallDisk> disk;
    QByteArray documentsBefore;
};

} // namespace

TEST_F(DelegateFileFaultsTest, AFullDiskKeepsTheSavedAccountsAndTellsTheUserOnce)
{
    if (!documentsOnSmallDisk())
        GTEST_SKIP() << disk->whyNot().toStdString();
    ASSERT_EQ(documents(), disk->path());

    seedAccounts({QStringLiteral("aim:alice")}, false);
    launch();
    ASSERT_TRUE(ptest::waitUntil([&] { return delegate->isLoaded(); }));
    disk->fill();

    user().userAccountFromKey(QStringLiteral("aim:bob"))->setPassword(QStringLiteral("pw"));
    delegate->saveBL();
    EXPECT_FALSE(delegate->saveUserAccounts());
    EXPECT_EQ(accountKeys(), QStringList{QStringLiteral("aim:alice")});
    ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Not Saved"));
    EXPECT_TRUE(ptest::showingAlert()->message().contains(disk->path()));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    delegate->saveBL();
    ptest::runDueCalls();
    EXPECT_EQ(ptest::showingAlert(), nullptr) << "told once while the disk stays full";

    disk->makeRoom();
    delegate->saveBL();
    EXPECT_EQ(accountKeys(), (QStringList{QStringLiteral("aim:alice"), QStringLiteral("aim:bob")}));
}

// The timer's save, its contacts encoded across turns, fails the same way and stays to be saved.
TEST_F(DelegateFileFaultsTest, ATimedSaveOnAFullDiskTellsTheUserAndIsSavedOnceThereIsRoom)
{
    if (!documentsOnSmallDisk())
        GTEST_SKIP() << disk->whyNot().toStdString();
    seedAccounts({QStringLiteral("aim:alice")}, false);
    launch();
    ASSERT_TRUE(ptest::waitUntil([&] { return delegate->isLoaded(); }));
    disk->fill();

    user().userAccountFromKey(QStringLiteral("aim:bob"))->setPassword(QStringLiteral("pw"));
    delegate->queueSaveBL();
    delegate->checkSaveBL(nullptr);
    ASSERT_TRUE(ptest::waitUntil([&] { return !delegate->isSavePending(); }));
    EXPECT_EQ(accountKeys(), QStringList{QStringLiteral("aim:alice")});
    ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Not Saved"));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));

    disk->makeRoom();
    delegate->checkSaveBL(nullptr);
    ASSERT_TRUE(ptest::waitUntil([&] { return !delegate->isSavePending(); }));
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

// The server drops what a listen acknowledges. While the disk is full, the batch is only in memory
// and the server must keep it; once the retry writes it, the session listens on.
TEST_F(DelegateFileFaultsTest, ABatchKeptInMemoryOnAFullDiskIsAcknowledgedOnlyOnceItIsStored)
{
    if (!documentsOnSmallDisk())
        GTEST_SKIP() << disk->whyNot().toStdString();
    RecordBatch::setRetryDelay(0.1);
    const auto fromBob = [](const QString& text) {
        return SimXml::message({.account = QStringLiteral("aim:alice"), .from = QStringLiteral("bob"), .text = text});
    };
    const auto storedIncoming = [] { return SQL::queryLong(QStringLiteral("SELECT count(*) FROM Message WHERE Outgoing=0")); };

    seedAccounts({QStringLiteral("aim:alice")}, true);
    launch();
    ASSERT_TRUE(waitSignedOn(QStringLiteral("aim:alice")));
    const QString token = sim.lastSessionToken();
    int stanza = sim.injectCallback(token, fromBob(QStringLiteral("before")));
    const QString handledBefore = token + QLatin1Char(' ') + QString::number(stanza);
    ASSERT_TRUE(ptest::waitUntil([&] { return SQL::retrieve(QStringLiteral("handledStanza")) == handledBefore; },
                                 kLimit));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.hasPendingListen(token); }, kLimit));

    disk->fill();
    for (const char* text : {"kept 1", "kept 2", "kept 3"})
        stanza = sim.injectCallback(token, fromBob(QString::fromLatin1(text)));
    ASSERT_TRUE(ptest::waitUntil([] { return DomainPort::unsavedCount() >= 3; }, kLimit));
    // Several timed retries that meet the full disk.
    ptest::spin(800ms);
    EXPECT_EQ(sim.queuedStanzas(token), 3) << "acknowledged while only in memory";
    EXPECT_FALSE(sim.hasPendingListen(token));
    EXPECT_EQ(SQL::retrieve(QStringLiteral("handledStanza")), handledBefore);
    EXPECT_EQ(storedIncoming(), 1);

    disk->makeRoom();
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.queuedStanzas(token) == 0 && sim.hasPendingListen(token); },
                                 kLimit))
        << "the session listens on once the retry has written the batch";
    EXPECT_EQ(DomainPort::unsavedCount(), 0);
    EXPECT_EQ(storedIncoming(), 4);
    EXPECT_EQ(SQL::retrieve(QStringLiteral("handledStanza")), token + QLatin1Char(' ') + QString::number(stanza));
    EXPECT_TRUE(delegate->server()->isLoggedIn());
}

// The delegate's archives and store on a full disk, when a file may not be read and when one is
// broken: what was saved before is kept, and the user hears of it.
#include "DelegateTestSupport.h"

#include "AlertAnswering.h"
#include "DiskFaults.h"

#include "model/ErrorAlertPort.h"
#include "platform/core/DeniedFile.h"
#include "shell/GUIErrorAlerts.h"
#include "store/RecordBatch.h"

#include <QScopeGuard>

#include <functional>
#include <string_view>

#include <sys/stat.h>

using namespace dtest;

namespace {

// Runs the delegate against archives, a database or a folder that cannot be written, opened or
// decoded, and checks what stays on disk, which alert shows and what the simulated server still
// holds. A test seeds accounts, brings in the failure before a launch or while the client runs,
// and then lets the client's own load and save paths meet it. Alerts reach the tests through the
// interface's port and have to be answered before the next one can be judged. The documents
// variable, Log, Paths, DeniedFile and the retry delay are shared by the whole process, so set-up
// and tear-down put them back.
class DelegateFileFaultsTest : public DelegateTest {
protected:
    void SetUp() override
    {
        // Comes before the base set-up, so that nothing DeniedFile kept from an earlier test still
        // applies there.
        DeniedFile::reset();
        DelegateTest::SetUp();
        // As the client has it: the store tells through the interface's alerts.
        GUIErrorAlerts::install();
    }
    void TearDown() override
    {
        // Clears alerts that a failed assertion left unanswered. The loop also ends when an alert
        // cannot be answered, which would otherwise keep it turning forever.
        while (ptest::showingAlert() != nullptr && ptest::answerAlert(QStringLiteral("OK"))) {
        }
        if (disk) {
            // The order matters: the client and the log finish with the small disk first, then the
            // folder is switched back, and the disk itself goes last. A file still open on a tmpfs
            // can keep it from being unmounted.
            restart();
            Log::shutdown();
            qputenv("PELLUNE_DOCUMENTS_DIR", documentsBefore);
            Paths::reset();
            // Undoes the 0.1 set by the batch test.
            RecordBatch::setRetryDelay(2);
            disk.reset();
        }
        DelegateTest::TearDown();
        ErrorAlertPort::install(nullptr);
        DeniedFile::reset();
    }
    // The documents folder on a small tmpfs of its own; false (disk->whyNot() says why) where
    // none can be mounted.
    bool documentsOnSmallDisk()
    {
        // 4 MiB, or 4194304 bytes: enough for the seeded files, and little for fill() to use up.
        disk = std::make_unique<ptest::SmallDisk>(4 * 1024 * 1024);
        if (!disk->isMounted())
            return false;
        documentsBefore = qgetenv("PELLUNE_DOCUMENTS_DIR");
        // The log closes while its old folder still applies, and Paths is reset only after the
        // variable has changed, so that the next lookup takes the new folder. Call this before
        // seeding, or the accounts land in the old one.
        Log::shutdown();
        qputenv("PELLUNE_DOCUMENTS_DIR", disk->path().toUtf8());
        Paths::reset();
        return true;
    }
    // Reads the archive from disk and not the registry, so it shows what was really saved. An
    // archive that gives no value counts as a default one.
    static QStringList accountKeys()
    {
        QStringList keys;
        for (const auto& account : readArchive(QStringLiteral("pelluneIMAccounts"))
                                       .value_or(ArchiveValue())
                                       .toObjectList<UserAccount>())
            keys << account->key();
        return keys;
    }

    // The alert showing (waited for) has the title and says each of the texts; then it is answered.
    static void answerAlertSaying(const QString& title, const QStringList& texts)
    {
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
        EXPECT_EQ(ptest::showingAlert()->title(), title);
        for (const QString& text : texts)
            EXPECT_TRUE(ptest::showingAlert()->message().contains(text)) << text.toStdString();
        ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    }

    // Stays null in tests that use the ordinary documents folder, and TearDown goes by that.
    std::unique_ptr<ptest::SmallDisk> disk;
    // The variable's value from before the switch, which TearDown puts back.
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
    // The disk fills only after loading has ended, so the saves below meet the failure and the
    // launch does not.
    ASSERT_TRUE(ptest::waitUntil([&] { return delegate->isLoaded(); }));
    disk->fill();

    user().userAccountFromKey(QStringLiteral("aim:bob"))->setPassword(QStringLiteral("pw"));
    delegate->saveBL();
    EXPECT_FALSE(delegate->saveUserAccounts());
    // Bob is in the registry, yet the file still lists alice alone: a failed write must leave the
    // previous archive whole and not cut it short.
    EXPECT_EQ(accountKeys(), QStringList{QStringLiteral("aim:alice")});
    ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Not Saved"));
    EXPECT_TRUE(ptest::showingAlert()->message().contains(disk->path()));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    delegate->saveBL();
    // An alert may arrive through a queued call, so due calls run before its absence is checked.
    ptest::runDueCalls();
    EXPECT_EQ(ptest::showingAlert(), nullptr) << "told once while the disk stays full";

    disk->makeRoom();
    delegate->saveBL();
    // Bob was kept in memory through the failed saves, and the first one with room writes him.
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
    // The pending state ends on failure as well as on success, so this only marks the end of the
    // attempt. What the archive holds tells which it was.
    ASSERT_TRUE(ptest::waitUntil([&] { return !delegate->archives().isSavePending(); }));
    EXPECT_EQ(accountKeys(), QStringList{QStringLiteral("aim:alice")});
    ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Not Saved"));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));

    disk->makeRoom();
    // queueSaveBL() is not called again: the failed attempt itself must have left the change
    // marked as unsaved, or this check would write nothing.
    delegate->checkSaveBL(nullptr);
    ASSERT_TRUE(ptest::waitUntil([&] { return !delegate->archives().isSavePending(); }));
    EXPECT_EQ(accountKeys(), (QStringList{QStringLiteral("aim:alice"), QStringLiteral("aim:bob")}));
}

TEST_F(DelegateFileFaultsTest, AnAccountsArchiveThatMayNotBeReadIsKeptAndNamedToTheUser)
{
    seedAccounts({QStringLiteral("aim:alice")}, false);
    const QString path = archivePath(QStringLiteral("pelluneIMAccounts"));
    const QByteArray saved = ptest::readFile(path);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    {
        // Root may open a file whatever its mode, so the test is skipped where mode bits do not
        // bind.
        ptest::ModesEnforced modes;
        if (!modes.isEnforced())
            GTEST_SKIP() << modes.whyNot().toStdString();
        launch();
        // The registry is empty although the file holds alice, so saving it now would wipe her
        // out.
        EXPECT_EQ(user().userAccountCount(), 0);
        ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
        EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("File Not Readable"));
        EXPECT_TRUE(ptest::showingAlert()->message().contains(path));
        // Answered before its window goes, so that it does not hold the alerts of later tests.
        ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));

        // An account added meanwhile is not saved over the one that could not be read.
        user().userAccountFromKey(QStringLiteral("aim:bob"))->setPassword(QStringLiteral("pw"));
        // Both ways of saving are tried, the direct one and the whole state.
        EXPECT_FALSE(delegate->saveUserAccounts());
        delegate->saveState();
        restart();
    }
    // A file that may not be read is not treated as broken: it keeps its name and no set-aside
    // copy appears.
    EXPECT_TRUE(setAside(QStringLiteral("pelluneIMAccounts")).isEmpty());
    // The mode comes back only so that the test can read the bytes and compare them.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(ptest::readFile(path), saved);
}

namespace {

// Bytes that are no archive and no database, the same in every run.
QByteArray garbage(int size)
{
    QByteArray bytes(size, '\0');
    // Gives 7, 138, 13 and so on: for i = 2, 269 & 0xff is 13. As 131 is odd, 256 bytes in a row
    // hold each value once. The product fits an int up to about 16 million bytes.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) & 0xff);
    return bytes;
}

// How a saved file is broken on disk.
struct Breakage {
    // Names the round in failure messages; the database test also picks out "empty" by it.
    const char* what;
    // Takes the good file's bytes and returns those to write in its place.
    std::function<QByteArray(const QByteArray& saved)> broken;
};

// Truncating keeps a valid beginning, so 1000 bytes become the first 500. The random case keeps
// only the length, and the empty one keeps nothing.
const Breakage kBreakages[] = {
    {"truncated", [](const QByteArray& saved) { return saved.left(saved.size() / 2); }},
    {"random", [](const QByteArray& saved) { return garbage(int(saved.size())); }},
    {"empty", [](const QByteArray&) { return QByteArray(); }},
};

} // namespace

TEST_F(DelegateFileFaultsTest, ABrokenAccountsArchiveIsSetAsideAndTheUserIsToldOnceWhereItIsKept)
{
    for (const Breakage& breakage : kBreakages) {
        SCOPED_TRACE(breakage.what);
        // Removes the last round's set-aside copy too, without which the count below would not be
        // 1.
        clearDocuments();
        seedAccounts({QStringLiteral("aim:alice"), QStringLiteral("aim:bob")}, false);
        const QString path = archivePath(QStringLiteral("pelluneIMAccounts"));
        const QByteArray broken = breakage.broken(ptest::readFile(path));
        ptest::writeFile(path, broken);

        launch();
        EXPECT_EQ(user().userAccountCount(), 0);
        const QStringList aside = setAside(QStringLiteral("pelluneIMAccounts"));
        // Must stop the test on failure, since front() is used below.
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(ptest::readFile(QDir(documents()).filePath(aside.front())), broken) << "kept as it was";
        answerAlertSaying(QStringLiteral("File Set Aside"),
                          {path, aside.front(), QStringLiteral("without the accounts")});

        // Once: neither this run nor the next says it again.
        ptest::spin(std::chrono::milliseconds(1500));
        EXPECT_EQ(ptest::showingAlert(), nullptr);
        restart();
        // The broken file was moved away, so this launch finds nothing bad under the archive's
        // name and has nothing to report.
        launch();
        ptest::spin(std::chrono::milliseconds(1500));
        EXPECT_EQ(ptest::showingAlert(), nullptr);
        restart();
    }
}

TEST_F(DelegateFileFaultsTest, ABrokenDatabaseIsSetAsideAndTheUserIsToldTheHistoryStartsEmpty)
{
    seedAccounts({QStringLiteral("aim:alice")}, false);
    launch();
    // Enough rows that the file spans many pages.
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(SQL::store(QStringLiteral("filler-%1").arg(i), QString(40, QLatin1Char('x'))));
    restart();
    const QString path = Persistence::databasePath();
    // Taken once, after the filled store's run has ended; each round breaks these same good bytes
    // anew.
    const QByteArray saved = ptest::readFile(path);
    // Makes sure a real database is being broken, with its header in place.
    ASSERT_TRUE(saved.startsWith("SQLite format 3"));

    for (const Breakage& breakage : kBreakages) {
        if (std::string_view(breakage.what) == "empty")
            continue; // an empty file is a new database to SQLite
        SCOPED_TRACE(breakage.what);
        // Removes only the earlier round's set-aside databases, so that one is expected below
        // while the accounts archive stays.
        for (const QString& name : setAside(QStringLiteral("PelluneIM.sql")))
            QFile::remove(QDir(documents()).filePath(name));
        const QByteArray broken = breakage.broken(saved);
        ptest::writeFile(path, broken);

        launch();
        // This row was stored above. Its absence shows that the client opened a new database and
        // did not read on in the remaining half of the old one.
        EXPECT_TRUE(SQL::retrieve(QStringLiteral("filler-1")).isNull()) << "a fresh store";
        const QStringList aside = setAside(QStringLiteral("PelluneIM.sql"));
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(ptest::readFile(QDir(documents()).filePath(aside.front())), broken);
        answerAlertSaying(QStringLiteral("File Set Aside"),
                          {path, aside.front(), QStringLiteral("history starts empty")});
        restart();
    }
}

// A start that finds several broken files reads them over a few turns, and says so once.
TEST_F(DelegateFileFaultsTest, SeveralFilesSetAsideInOneStartAreToldInOneAlert)
{
    seedAccounts({QStringLiteral("aim:alice")}, false);
    ptest::writeFile(archivePath(QStringLiteral("pelluneIMAccounts")), garbage(300));
    ptest::writeFile(archivePath(QStringLiteral("pelluneIMBuddies")), garbage(500));
    ptest::writeFile(Persistence::databasePath(), garbage(8192));

    launch();
    ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
    // The title is plural here; a single file gives "File Set Aside".
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Files Set Aside"));
    const QString message = ptest::showingAlert()->message();
    for (const QString& name : {QStringLiteral("pelluneIMAccounts"), QStringLiteral("pelluneIMBuddies"),
                                QStringLiteral("PelluneIM.sql")}) {
        SCOPED_TRACE(name.toStdString());
        const QStringList aside = setAside(name);
        ASSERT_EQ(aside.size(), 1);
        // Each file has its own clause: the full path it had, then the bare name it has now.
        EXPECT_TRUE(message.contains(QDir(documents()).filePath(name) + QStringLiteral(", kept as ") +
                                     aside.front()));
    }
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    ptest::spin(std::chrono::milliseconds(1500));
    EXPECT_EQ(ptest::showingAlert(), nullptr);
}

// The server drops what a listen acknowledges. While the disk is full, the batch is only in memory
// and the server must keep it; once the retry writes it, the session listens on.
TEST_F(DelegateFileFaultsTest, ABatchKeptInMemoryOnAFullDiskIsAcknowledgedOnlyOnceItIsStored)
{
    if (!documentsOnSmallDisk())
        GTEST_SKIP() << disk->whyNot().toStdString();
    // Shorter than the 2 that TearDown restores, so that the 800 ms wait below spans several
    // retries.
    RecordBatch::setRetryDelay(0.1);
    const auto fromBob = [](const QString& text) {
        return SimXml::message({.account = QStringLiteral("aim:alice"), .from = QStringLiteral("bob"), .text = text});
    };
    // Counts incoming rows in the table itself, so messages held only in memory do not show.
    const auto storedIncoming = [] { return SQL::queryLong(QStringLiteral("SELECT count(*) FROM Message WHERE Outgoing=0")); };

    seedAccounts({QStringLiteral("aim:alice")}, true);
    launch();
    ASSERT_TRUE(waitSignedOn(QStringLiteral("aim:alice")));
    const QString token = sim.lastSessionToken();
    int stanza = sim.injectCallback(token, fromBob(QStringLiteral("before")));
    // The store marks its progress as the session token, a space and the stanza's number.
    const QString handledBefore = token + QLatin1Char(' ') + QString::number(stanza);
    ASSERT_TRUE(ptest::waitUntil([&] { return SQL::retrieve(QStringLiteral("handledStanza")) == handledBefore; },
                                 kLimit));
    // With the first message stored and a new listen waiting, nothing is outstanding when the disk
    // fills, and the counts below concern the three new messages alone.
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.hasPendingListen(token); }, kLimit));

    disk->fill();
    // `stanza` ends as the number of "kept 3", which the stored marker must reach at the end.
    for (const char* text : {"kept 1", "kept 2", "kept 3"})
        stanza = sim.injectCallback(token, fromBob(QString::fromLatin1(text)));
    ASSERT_TRUE(ptest::waitUntil([] { return DomainPort::unsavedCount() >= 3; }, kLimit));
    // Several timed retries that meet the full disk.
    ptest::spin(800ms);
    EXPECT_EQ(sim.queuedStanzas(token), 3) << "acknowledged while only in memory";
    // A new listen would acknowledge the batch, so the session must hold it back for now.
    EXPECT_FALSE(sim.hasPendingListen(token));
    // The marker and the rows stay behind together. A marker that ran ahead would count messages
    // as handled that are not on disk.
    EXPECT_EQ(SQL::retrieve(QStringLiteral("handledStanza")), handledBefore);
    EXPECT_EQ(storedIncoming(), 1);

    disk->makeRoom();
    // Both are needed: the empty queue shows the acknowledgement, the waiting listen that the
    // session goes on.
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.queuedStanzas(token) == 0 && sim.hasPendingListen(token); },
                                 kLimit))
        << "the session listens on once the retry has written the batch";
    EXPECT_EQ(DomainPort::unsavedCount(), 0);
    // One from before plus the three kept: the repeated attempts stored none of them twice.
    EXPECT_EQ(storedIncoming(), 4);
    EXPECT_EQ(SQL::retrieve(QStringLiteral("handledStanza")), token + QLatin1Char(' ') + QString::number(stanza));
    EXPECT_TRUE(delegate->server()->isLoggedIn());
}

namespace {

// Returns the permission bits, or -1 when stat fails, so a missing file cannot pass for one with
// mode 0400. stat does not need read permission on the file itself.
int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// The user closed the whole documents folder: nothing in it can be read, so nothing is written
// into it either, and the user is told which folder it is.
TEST_F(DelegateFileFaultsTest, ADocumentsFolderThatMayNotBeOpenedIsNamedAndNothingIsWrittenIntoIt)
{
    seedAccounts({QStringLiteral("aim:alice")}, false);
    const QString accounts = archivePath(QStringLiteral("pelluneIMAccounts"));
    const QByteArray saved = ptest::readFile(accounts);
    // Listed while the folder can still be opened. Hidden files are included, so a temporary file
    // with a leading dot would be noticed as well.
    const QStringList files = QDir(documents()).entryList(QDir::Files | QDir::Hidden);
    const QByteArray folder = QFile::encodeName(documents());
    // Mode 0 also takes away the search bit, so even a file whose full path is known cannot be
    // reached.
    ASSERT_EQ(::chmod(folder.constData(), 0), 0);
    // Reopens the folder when an assertion or a skip leaves early; otherwise the clean-up could
    // not get into it.
    const auto reopen = qScopeGuard([&] { ::chmod(folder.constData(), 0700); });
    {
        ptest::ModesEnforced modes;
        if (!modes.isEnforced())
            GTEST_SKIP() << modes.whyNot().toStdString();
        launch();
        EXPECT_EQ(user().userAccountCount(), 0);
        // One alert names the folder, in place of one for each file in it.
        answerAlertSaying(QStringLiteral("Folder Not Readable"), {documents()});

        user().userAccountFromKey(QStringLiteral("aim:bob"))->setPassword(QStringLiteral("pw"));
        EXPECT_FALSE(delegate->saveUserAccounts());
        delegate->saveState();
        ptest::spin(std::chrono::milliseconds(1500));
        EXPECT_EQ(ptest::showingAlert(), nullptr) << "the folder's alert said it all";
        // Still inside the closed folder, so whatever the ending run tries to write is refused
        // too.
        restart();
    }
    // The contents are read next, so this cannot wait for the guard, which later sets the same
    // mode again.
    ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
    EXPECT_EQ(ptest::readFile(accounts), saved);
    QStringList now = QDir(documents()).entryList(QDir::Files | QDir::Hidden);
    // The log is left out of both lists because it may come and go whatever happens to the saved
    // files.
    now.removeAll(QStringLiteral("pellune.log"));
    QStringList before = files;
    before.removeAll(QStringLiteral("pellune.log"));
    EXPECT_EQ(now, before) << "nothing new in the folder";

    // Drops the refusals met above, so that the next launch tries the reopened folder afresh.
    DeniedFile::reset();
    launch();
    // Alice loads again, and bob, who could not be saved, has not replaced her.
    EXPECT_NE(user().existingUserAccountFromKey(QStringLiteral("aim:alice")), nullptr);
}

// A database the user made read-only stays so: its history shows, and the user hears once that
// new messages are not saved.
TEST_F(DelegateFileFaultsTest, ADatabaseMadeReadOnlyKeepsItsModeShowsItsHistoryAndSaysNothingNewIsSaved)
{
    seedAccounts({QStringLiteral("aim:alice")}, true);
    launch();
    ASSERT_TRUE(SQL::store(QStringLiteral("kept"), QStringLiteral("from before")));
    restart();
    const QString path = Persistence::databasePath();
    // The owner may read but not write, so the database opens while storing fails.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0400), 0);
    const auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(path).constData(), 0600); });
    {
        ptest::ModesEnforced modes;
        if (!modes.isEnforced())
            GTEST_SKIP() << modes.whyNot().toStdString();
        launch();
        EXPECT_EQ(SQL::retrieve(QStringLiteral("kept")), QStringLiteral("from before"));
        answerAlertSaying(QStringLiteral("Messages Not Saved"), {path, QStringLiteral("saves no new ones")});
        // The client must not make the file writable for itself.
        EXPECT_EQ(modeOf(path), 0400);

        // A message that comes cannot be stored; the user was told already.
        ASSERT_TRUE(waitSignedOn(QStringLiteral("aim:alice")));
        sim.injectCallback(sim.lastSessionToken(),
                           SimXml::message({.account = QStringLiteral("aim:alice"),
                                            .from = QStringLiteral("bob"),
                                            .text = QStringLiteral("while read-only")}));
        // The log line shows that the message reached the store and was refused. Without waiting
        // for it, the missing alert could just mean that the message had not come yet.
        ASSERT_TRUE(
            ptest::waitUntil([] { return logText().contains(QLatin1String("store cannot write")); }, kLimit));
        ptest::spin(std::chrono::milliseconds(500));
        EXPECT_EQ(ptest::showingAlert(), nullptr);
        restart();
    }
    // Checked after the run has ended and before the guard sets 0600, which happens when the test
    // returns.
    EXPECT_EQ(modeOf(path), 0400);
}

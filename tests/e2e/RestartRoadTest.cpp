// Starts after a kill (SIGKILL) or a quit of the client program: what the profile held comes
// back, what the user added while it was stopped is taken up, and the saved session goes on.
#include "RoadFixture.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

using namespace std::chrono_literals;

// Each test runs the client as a real process, stops it with kill() or quitByClosingTheWindow(),
// and starts the same ClientProgram again on the same profile. The simulator keeps running in
// between, so its counts and sessions span all the starts of a test. Results are read from the
// files under profile.documents, from the simulator and from the labels on the window. An account
// has to be added by the program before a start for that start to sign it on, and the tests wait
// for the simulator to be listening for it before they judge what came back.
class RestartRoadTest : public RoadFixture {
protected:
    // The upper limit for a sign-on after a start, given to waitUntil in place of its default.
    static constexpr std::chrono::milliseconds kBack{120000};

    QString documentsFile(const QString& name) const { return profile.documents.filePath(name); }
    // Asks the simulator rather than the window, and only about kAccount; the tests with more
    // accounts wait for the others themselves. A timeout gives false.
    bool signedOnAtLaunch()
    {
        return ptest::waitUntil([&] { return sim.listening(kAccount); }, kBack);
    }
};

// The first kill falls between two saves: pelluneIMNetwork is on disk, pelluneIMBuddies is not.
// The second start therefore has no saved contacts to show, yet must stay on the same session. The
// third start, after a proper quit, has them and must not sign on again.
TEST_F(RestartRoadTest, KilledBeforeItsFirstContactsSaveTheNextStartShowsTheRosterAndKeepsIt)
{
    ASSERT_TRUE(addAccountByProgram(kAccount, QStringLiteral("secret")));
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(signedOnAtLaunch());
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Ann")).isEmpty());
    ASSERT_TRUE(ptest::waitUntil(
        [&] { return QFileInfo::exists(documentsFile(QStringLiteral("pelluneIMNetwork"))); }));
    // The contacts are saved a few seconds after the roster came: the kill is before.
    const bool contactsSaved = QFileInfo::exists(documentsFile(QStringLiteral("pelluneIMBuddies")));
    client.kill();
    // A precondition rather than a result: with the contacts already on disk, the next start could
    // show them from there and the rest would prove nothing.
    ASSERT_FALSE(contactsSaved) << "the contacts were saved before the kill";

    ASSERT_TRUE(client.start());
    ASSERT_TRUE(signedOnAtLaunch());
    expectRosterInGroups();
    EXPECT_EQ(sim.sessions(), 1) << "re-attached";
    client.screenshot(QStringLiteral("restart-roster-after-early-kill"));

    // Kept: after a quit the next start shows it from the profile and asks for nothing.
    ASSERT_TRUE(ptest::waitUntil(
        [&] { return QFileInfo::exists(documentsFile(QStringLiteral("pelluneIMBuddies"))); }));
    EXPECT_EQ(client.quitByClosingTheWindow(), 0);
    // Taken after the quit and before the third start, so that only a sign-on made by that start
    // can change the count.
    const int signOns = sim.count(QStringLiteral("signon"));
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(signedOnAtLaunch());
    expectRosterInGroups();
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.count(QStringLiteral("listen")) > 0; }));
    // Gives a late sign-on time to reach the simulator; compared at once, the counts could match
    // too early.
    ptest::spin(500ms);
    EXPECT_EQ(sim.count(QStringLiteral("signon")), signOns) << "the kept roster is asked for again";
}

// A stored transfer's "state|completed bytes|saved path" by its file name ("" for no row).
QString storedTransfer(const QString& database, const QString& fileName)
{
    // Stays empty unless the open, the prepare and the step all succeed, so a caller that polls
    // with startsWith simply sees no match yet.
    QString out;
    sqlite3* db = nullptr;
    // Read-only, since the client may be using the database at the same time; without the create
    // flag a missing file is an error and is not made.
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Waits up to two seconds for a lock held by the client instead of failing at once as
        // busy.
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* statement = nullptr;
        // IFNULL keeps the third column from being null, so a row without a path still has three
        // parts, such as "3|150000|-".
        if (sqlite3_prepare_v2(
                db,
                "SELECT FileTransferState, FileCompletedLength, IFNULL(FilePath, '-') FROM Message "
                "WHERE IsFile<>0 AND FileName=?",
                -1, &statement, nullptr) == SQLITE_OK) {
            const QByteArray name = fileName.toUtf8();
            sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW)
                out = QStringLiteral("%1|%2|%3")
                          .arg(sqlite3_column_int(statement, 0))
                          .arg(sqlite3_column_int64(statement, 1))
                          .arg(QString::fromUtf8(
                              reinterpret_cast<const char*>(sqlite3_column_text(statement, 2))));
        }
        // Finalized before the close, because sqlite3_close refuses a connection that still has
        // statements. After a failed prepare the statement is null, and finalizing null does
        // nothing.
        sqlite3_finalize(statement);
    }
    // Outside the if, because a failed open can also leave a handle that has to be closed.
    sqlite3_close(db);
    return out;
}

TEST_F(RestartRoadTest, AFileBeingReceivedAtAKillIsFailedInTheStoreAtTheNextStartAndNoBytesAreLeftOver)
{
    const QString database = documentsFile(QStringLiteral("PelluneIM.sql"));
    constexpr qint64 kSize = 300000;
    ASSERT_TRUE(addAccountByProgram(kAccount, QStringLiteral("secret")));
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(signedOnAtLaunch());
    ASSERT_TRUE(client.clickLabel(QStringLiteral("Ann")));

    // The file stops halfway, its channel open: the kill comes while it is being received.
    ASSERT_EQ(sim.ask(QStringLiteral("stall receivefile")), QStringLiteral("ok"));
    // The stall is set before the offer, so the transfer cannot run through. With 300000 bytes the
    // halfway point waited for below is 150000. The last word, take-this, is the text by which the
    // bubble is found.
    ASSERT_EQ(
        sim.ask(QStringLiteral("offer %1 ann@jabber.example %2 half.bin take-this").arg(kAccount).arg(kSize)),
        QStringLiteral("ok"));
    ASSERT_TRUE(client.clickLabel(QStringLiteral("take-this"))) << "no bubble for the offer";
    ASSERT_TRUE(client.clickLabel(QStringLiteral("Accept")));
    // Both must hold before the kill: the log shows half the bytes received, and the stored row is
    // in state 3, so the next start finds a transfer to fail.
    ASSERT_TRUE(ptest::waitUntil([&] {
        return profile.log().contains(QStringLiteral("STATE=3, completed bytes=%1").arg(kSize / 2)) &&
               storedTransfer(database, QStringLiteral("half.bin")).startsWith(QLatin1String("3|"));
    })) << "stored as "
        << storedTransfer(database, QStringLiteral("half.bin")).toStdString();
    client.kill();

    ASSERT_TRUE(client.start());
    ASSERT_TRUE(signedOnAtLaunch());
    // The row is kept and its state goes from 3 to 5. It is read once, without waiting, so the
    // change must be made by the time the account is signed on.
    EXPECT_TRUE(storedTransfer(database, QStringLiteral("half.bin")).startsWith(QLatin1String("5|")))
        << "stored as " << storedTransfer(database, QStringLiteral("half.bin")).toStdString();
    // Hidden files are listed too, as names with a leading dot would otherwise be missed. A folder
    // that does not exist also lists as empty.
    EXPECT_TRUE(QDir(documentsFile(QStringLiteral("ft_docs/.partial")))
                    .entryList(QDir::Files | QDir::Hidden)
                    .isEmpty())
        << "received bytes are left that nothing names";
    EXPECT_TRUE(QDir(documentsFile(QStringLiteral("ft_docs"))).entryList(QDir::Files).isEmpty());
    ASSERT_TRUE(client.clickLabel(QStringLiteral("Ann")));
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("take-this")).isEmpty());
    client.screenshot(QStringLiteral("restart-transfer-failed"));
}

TEST_F(RestartRoadTest, ADraftComesBackAfterAKillAndATextSentBeforeAKillNeverDoes)
{
    const QString lastChat = documentsFile(QStringLiteral("pelluneLastChat"));
    // Reads the file anew at each call and looks for the raw bytes, so it can be polled and needs
    // no knowledge of the format.
    const auto onDisk = [&](const QByteArray& text) { return ptest::readFile(lastChat).contains(text); };
    ASSERT_TRUE(addAccountByProgram(kAccount, QStringLiteral("secret")));
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(signedOnAtLaunch());
    ASSERT_TRUE(client.clickLabel(QStringLiteral("Ann")));
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("...")).isEmpty()) << "the input did not come up";
    ASSERT_TRUE(client.type(QStringLiteral("draft one")));
    // A kill gives the client no chance to save, so the draft has to be on disk first.
    ASSERT_TRUE(ptest::waitUntil([&] { return onDisk("draft one"); })) << "the draft is not saved";
    client.kill();

    // The draft is back in the reopened chat: Return sends it.
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(signedOnAtLaunch());
    // Nobody clicks Ann in this run; the chat has to open by itself.
    ASSERT_FALSE(client.waitForId(QStringLiteral("chatInput")).isEmpty())
        << "the last chat is not reopened with the draft in its input";
    ASSERT_TRUE(onDisk("draft one"));
    ASSERT_TRUE(client.key(QStringLiteral("Return")));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.delivered(QStringLiteral("draft one")) == 1; }))
        << "the draft did not come back into the input";
    // Follows the delivery directly, without waiting for pelluneLastChat to change: this is the
    // moment at which a sent text could come back as a draft.
    client.kill();

    // Sent before the kill: it never comes back, and the next message goes alone.
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(signedOnAtLaunch());
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("draft one")).isEmpty()) << "the chat is not reopened";
    ptest::spin(std::chrono::milliseconds(1000));
    // The chatInput id was found above while the input held the draft; here it must be missing.
    // The second's wait before it leaves time for a late restore.
    EXPECT_FALSE(client.ask(QStringLiteral("find chatInput")).value(QStringLiteral("found")).toBool())
        << "the sent text is back in the input";
    EXPECT_FALSE(onDisk("draft one"));
    ASSERT_TRUE(client.type(QStringLiteral("after")));
    ASSERT_TRUE(client.key(QStringLiteral("Return")));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.delivered(QStringLiteral("after")) == 1; }));
    ptest::spin(std::chrono::milliseconds(500));
    // The whole list is compared, so a second "draft one", or one joined to "after", would fail.
    EXPECT_EQ(sim.deliveries(), (QStringList{QStringLiteral("draft one"), QStringLiteral("after")}));
}

// Three accounts at the simulator; the user adds them one by one.
class AddedAccountRoadTest : public RestartRoadTest {
protected:
    static inline const QString kWork = QStringLiteral("jabber:work@jabber.example");
    static inline const QString kHome = QStringLiteral("jabber:home@jabber.example");

    // RoadFixture::SetUp calls this when it starts the simulator, so the override is enough to
    // change the scenario.
    QString scenarioPath() const override
    {
        return qEnvironmentVariable("PELLUNE_SOURCE_DIR") +
               QStringLiteral("/tests/e2e/three-accounts.scenario");
    }
};

TEST_F(AddedAccountRoadTest, AnAccountAddedFromTheCommandLineSignsOnAtTheNextStartAfterAQuitOrAKill)
{
    ASSERT_TRUE(addAccountByProgram(kAccount, QStringLiteral("secret")));
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(signedOnAtLaunch());
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Ann")).isEmpty());
    EXPECT_EQ(client.quitByClosingTheWindow(), 0);

    // Added while the client is stopped, to a profile that holds a session.
    ASSERT_TRUE(addAccountByProgram(kWork, QStringLiteral("secret")));
    ASSERT_TRUE(client.start());
    EXPECT_TRUE(ptest::waitUntil([&] { return sim.listening(kWork); }, kBack)) << "added after a quit";
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Wes")).isEmpty()) << "its roster";

    // The kill has to come before the next account is added, since the program refuses to add one
    // while a client has the profile.
    client.kill();
    ASSERT_TRUE(addAccountByProgram(kHome, QStringLiteral("secret")));
    ASSERT_TRUE(client.start());
    EXPECT_TRUE(ptest::waitUntil([&] { return sim.listening(kHome); }, kBack)) << "added after a kill";
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Hal")).isEmpty());
    // The new account must not push out the earlier two.
    for (const QString& account : {kAccount, kWork})
        EXPECT_TRUE(sim.listening(account)) << account.toStdString();
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Ann")).isEmpty());
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Wes")).isEmpty());
    EXPECT_EQ(sim.sessions(), 1) << "every start re-attached the first session";
    client.screenshot(QStringLiteral("restart-three-accounts"));
}

} // namespace

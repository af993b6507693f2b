// The profile's archives on their own: real files in the test's documents folder, no session.
#include "TestSupport.h"

#include "foundation/Log.h"
#include "model/BuddyAccount.h"
#include "model/ChatRoomInvite.h"
#include "model/GroupChatKey.h"
#include "model/ModelArchive.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/Lifetime.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Paths.h"
#include "session/ConnectionState.h"
#include "session/SessionArchive.h"
#include "shell/ProfileArchives.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {

// Test bed with a clean start: no files in the documents folder, an empty registry and a short
// save delay. The registry behind user() is shared by the whole process, while a ProfileArchives
// is just an object on the stack, so a test plays a restart by calling User::resetForTesting() and
// then loading through a new instance.
class ProfileArchivesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log::shutdown();
        // The filter takes in hidden and system files but no subfolders. A leftover archive would
        // be loaded as the next test's profile, and a leftover set-aside copy would upset the
        // tests that expect exactly one.
        QDir dir(Paths::documentsPath());
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            dir.remove(name);
        Log::setLevel(Log::Trace);
        // Runs once per test and again inside the quit test, so both registrations must bear being
        // repeated in one process.
        registerModelArchiveClasses();
        registerSessionArchiveClasses();
        User::resetForTesting();
        // The delay is static and so outlives any single ProfileArchives; TearDown sets it again
        // for that reason.
        ProfileArchives::setSaveDelay(0.1);
    }
    void TearDown() override
    {
        ProfileArchives::setSaveDelay(0);
        User::resetForTesting();
    }

    // Counts occurrences in the whole log text, not lines, so the text has to be distinctive. Many
    // tests compare against absolute numbers, which works as long as no earlier test's log text
    // survives SetUp.
    static int count(const char* text) { return int(Log::logContent().count(QLatin1String(text))); }

    // A loaded profile with more contacts than one turn of a save encodes.
    static void loadManyContacts(ProfileArchives& archives)
    {
        // Both loads come first because the contacts file is not written until the contacts were
        // read, even when there was no file to read.
        archives.loadUserAccounts();
        archives.loadBuddyAccounts();
        user().userAccountFromKey(QStringLiteral("aim:alice"))->setPassword(QStringLiteral("secret"));
        // Passing true creates the contact when it is missing. Groups repeat every seven contacts:
        // buddy0 and buddy7 land in "Group 0", and the last one, buddy7999, in "Group 5" because
        // 7999 % 7 is 5.
        for (int i = 0; i < kMany; ++i)
            user().buddyAccountFromKey(QStringLiteral("aim:alice|buddy%1").arg(i), true)->addGroup(
                QStringLiteral("Group %1").arg(i % 7));
    }
    static QByteArray contactsFile()
    {
        // A file that is missing or cannot be opened gives the same empty array as an empty file,
        // so a caller comparing two results should first know that one of them has content.
        QFile file(ProfileArchives::path("pelluneIMBuddies"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The groups of a contact as a fresh start reads them.
    static QStringList groupsOnDisk(const QString& key)
    {
        // This throws away the registry the calling test was using, so call it after the last
        // check on live objects. Without the reset the lookup would find the contact in memory and
        // prove nothing about the disk.
        User::resetForTesting();
        ProfileArchives archives;
        archives.loadUserAccounts();
        archives.loadBuddyAccounts();
        const auto contact = user().buddyAccountFromKey(key);
        // The placeholder keeps a contact that is absent apart from one that was read but has no
        // groups.
        return contact ? contact->groups() : QStringList{QStringLiteral("(missing)")};
    }
    // Has to stay large enough that neither a save nor a read finishes within one turn of the run
    // loop. If it is lowered too far, the tests that expect a save still pending or a callback not
    // yet called will fail.
    static constexpr int kMany = 8000;

    // The number of bytes on disk of the session archive (0 when there is none).
    static qint64 networkFileSize() { return QFileInfo(ProfileArchives::path("pelluneIMNetwork")).size(); }
};

} // namespace

TEST_F(ProfileArchivesTest, WhatIsSavedComesBackInAFreshProfile)
{
    {
        ProfileArchives archives({.visibleChatKey =
                                      [] {
                                          return QStringList{QStringLiteral("aim:alice|bob"),
                                                             QStringLiteral(""),
                                                             QStringLiteral("half a line")};
                                      },
                                  .connectionState = {}});
        archives.loadUserAccounts();
        archives.loadBuddyAccounts();
        EXPECT_TRUE(archives.lastChat().isEmpty());
        // A first start has no contacts file, which must be told apart from a file that exists but
        // cannot be decoded; the latter sets contactsLost().
        EXPECT_FALSE(archives.contactsLost()) << "no file is no loss";
        user().userAccountFromKey(QStringLiteral("aim:alice"))->setPassword(QStringLiteral("secret"));
        const auto bob = user().buddyAccountFromKey(QStringLiteral("aim:alice|bob"), true);
        bob->addGroup(QStringLiteral("Friends"));
        user().setFavorites({bob});
        user().setPounces({bob});
        // The edits above have already queued a save. save() writes before it returns and also
        // settles that queued one, hence nothing is pending afterwards.
        archives.save();
        EXPECT_FALSE(archives.isSavePending());
    }
    User::resetForTesting();

    ProfileArchives archives;
    archives.loadUserAccounts();
    archives.loadBuddyAccounts();
    // Uses the lookup that does not create. userAccountFromKey() hands out an account even in an
    // empty profile, so it would hide a failed load.
    ASSERT_NE(user().existingUserAccountFromKey(QStringLiteral("aim:alice")), nullptr);
    const auto bob = user().buddyAccountFromKey(QStringLiteral("aim:alice|bob"));
    ASSERT_NE(bob, nullptr);
    EXPECT_TRUE(bob->groups().contains(QStringLiteral("Friends")));
    ASSERT_TRUE(user().favorites().has_value());
    // Shared pointers compare by address, so this asks for more than an equal contact: the loaded
    // favorites must refer to the very object the registry holds. A duplicate decoded separately
    // would fail here, as it would for the pounces.
    EXPECT_EQ(*user().favorites(), QList<std::shared_ptr<BuddyAccount>>{bob});
    ASSERT_TRUE(user().pounces().has_value());
    EXPECT_EQ(*user().pounces(), QList<std::shared_ptr<BuddyAccount>>{bob});
    EXPECT_EQ(archives.lastChat(), (QStringList{QStringLiteral("aim:alice|bob"), QStringLiteral(""),
                                                QStringLiteral("half a line")}));
}

// The contacts are deliberately never loaded. The accounts may be saved in that state, but the
// contacts file must not appear, since writing an unread roster would replace the stored one with
// whatever little is in memory.
TEST_F(ProfileArchivesTest, ChangesInQuickSuccessionMakeOneSaveAndNothingIsWrittenBeforeTheContactsWereRead)
{
    ProfileArchives archives;
    archives.loadUserAccounts();
    user().userAccountFromKey(QStringLiteral("aim:alice"))->setPassword(QStringLiteral("secret"));
    for (int i = 0; i < 5; ++i)
        archives.queueSave();
    EXPECT_TRUE(archives.isSavePending());
    // Waiting turns the run loop, which the save timer needs in order to fire.
    ASSERT_TRUE(ptest::waitUntil([&] { return !archives.isSavePending(); }));
    EXPECT_EQ(count("saved BL from timer"), 1);
    EXPECT_TRUE(QFileInfo::exists(ProfileArchives::path("pelluneIMAccounts")));
    EXPECT_FALSE(QFileInfo::exists(ProfileArchives::path("pelluneIMBuddies")));

    // Nothing changed since: the timer finds nothing to write.
    archives.checkSave(nullptr);
    EXPECT_EQ(count("skipped BL save, not dirty"), 1);
}

// Whoever edits what the archives keep, in the registry or on a filed account or contact, the
// change is saved without being asked for; what the archives read in, and objects the registry
// does not hold, are no change.
TEST_F(ProfileArchivesTest, EveryEditOfTheRegistryIsSavedWithoutBeingAskedFor)
{
    {
        ProfileArchives archives;
        archives.loadUserAccounts();
        archives.loadBuddyAccounts();
        user().userAccountFromKey(QStringLiteral("aim:alice"));
        for (const char* name : {"bob", "carol", "dan"})
            user()
                .buddyAccountFromKey(QStringLiteral("aim:alice|%1").arg(QLatin1String(name)), true)
                ->addGroup(QStringLiteral("Friends"));
        user().setFavorites({user().buddyAccountFromKey(QStringLiteral("aim:alice|bob"))});
        archives.save();
    }
    User::resetForTesting();
    ProfileArchives archives;
    archives.loadUserAccounts();
    archives.loadBuddyAccounts();
    // Loading fills the same registry whose edits queue saves, so it must not be mistaken for an
    // edit.
    EXPECT_FALSE(archives.isSavePending()) << "what was read in is no change";

    const auto alice = user().userAccountFromKey(QStringLiteral("aim:alice"));
    // Looks the contact up afresh on each call and does not create it, so a missing name gives
    // null.
    const auto contact = [](const char* name) {
        return user().buddyAccountFromKey(QStringLiteral("aim:alice|%1").arg(QLatin1String(name)));
    };
    ASSERT_NE(contact("carol"), nullptr);
    // The order matters, as later edits build on earlier ones. Carol is made a favorite beside the
    // stored bob, then moved to index 0, then bob is removed, so each step really changes the
    // list. Eve is created here and used again after the loop.
    const struct {
        const char* what;
        std::function<void()> edit;
    } cases[] = {
        {"an own account's nickname", [&] { alice->setNickname(QStringLiteral("Al")); }},
        {"an own account's property",
         [&] { alice->setExtendedProperty(QStringLiteral("1"), QStringLiteral("x")); }},
        {"a contact's group", [&] { contact("carol")->addGroup(QStringLiteral("Work")); }},
        {"a contact's nickname", [&] { contact("carol")->setNickname(QStringLiteral("Caz")); }},
        {"a contact blocked", [&] { contact("carol")->setBlocked(true); }},
        {"a new contact", [&] { user().buddyAccountFromKey(QStringLiteral("aim:alice|eve"), true); }},
        {"a contact removed", [&] { user().removeBuddyAccount(contact("dan")); }},
        {"a favorite added", [&] { user().addFavoriteBuddyAccount(contact("carol")); }},
        {"a favorite moved", [&] { user().moveFavorite(contact("carol"), 0); }},
        {"a favorite removed", [&] { user().removeFavorite(contact("bob")); }},
        {"a pounce", [&] { user().addPounceForBuddyAccount(contact("carol")); }},
        {"a room bookmark",
         [&] { user().setBookmarkedGroupChatKeys({GroupChatKey(alice, QStringLiteral("den"))}); }},
        {"a collapsed group", [&] { user().setGroupStateForGroup(QStringLiteral("Friends"), true); }},
        {"an open invitation",
         [&] {
             user().setOpenInvitations(
                 {std::make_shared<ChatRoomInvite>(alice, QStringLiteral("carol"), QStringLiteral("den"),
                                                   QStringLiteral("come"), QStringLiteral("t"))});
         }},
    };
    // Taken as a baseline because the log keeps growing during the test; each edit must raise it
    // by exactly one.
    int saves = count("saved BL from timer");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.edit();
        EXPECT_TRUE(archives.isSavePending());
        // Each save has to finish before the next edit. Two edits within one delay would share a
        // save, and the count could no longer show which edit had queued it.
        ASSERT_TRUE(ptest::waitUntil([&] { return !archives.isSavePending(); }));
        EXPECT_EQ(count("saved BL from timer"), ++saves);
    }

    // A state the session read, and a contact the registry let go, are nobody's to save.
    const auto state = std::make_shared<BuddyAccount>(alice, QStringLiteral("frank"));
    state->setNickname(QStringLiteral("Frank"));
    state->addGroup(QStringLiteral("Friends"));
    // The shared pointer keeps eve alive after the registry drops her.
    const auto gone = contact("eve");
    user().removeBuddyAccount(gone);
    // The removal is itself an edit and queues a save. That one has to drain first, or the check
    // after the nickname change would see it instead.
    ASSERT_TRUE(ptest::waitUntil([&] { return !archives.isSavePending(); }));
    gone->setNickname(QStringLiteral("Evie"));
    EXPECT_FALSE(archives.isSavePending());

    User::resetForTesting();
    // The test's own pointer keeps alice alive past the reset, and the archives object is still
    // there to be notified, so this covers an edit to an account that has lost its registry.
    alice->setNickname(QStringLiteral("Alice"));
    EXPECT_FALSE(archives.isSavePending()) << "what outlives the registry";
}

TEST_F(ProfileArchivesTest, AContactsArchiveThatCannotBeReadIsSetAsideAndCountsAsLost)
{
    ptest::writeFile(ProfileArchives::path("pelluneIMBuddies"), QByteArray("not an archive at all"));
    ProfileArchives archives;
    archives.loadUserAccounts();
    archives.loadBuddyAccounts();
    EXPECT_TRUE(archives.contactsLost());
    // The unreadable file must turn up under a new name, which leaves the original path free so
    // that a later save does not overwrite it.
    EXPECT_EQ(QDir(Paths::documentsPath()).entryList({QStringLiteral("pelluneIMBuddies.corrupt-*")}).size(),
              1);
    EXPECT_TRUE(user().buddyAccounts().isEmpty());
}

TEST_F(ProfileArchivesTest, TheSessionIsWrittenAtOnceWhenNewAndItsPositionAtMostEveryInterval)
{
    ConnectionState state;
    state.setSessionToken(QStringLiteral("t1"));
    state.setHost(QStringLiteral("127.0.0.1"));
    state.setPort(4000);
    // The source returns a pointer to the local state, so the state is declared first and
    // destroyed last. No contacts are loaded in this test: the session archive does not wait for
    // them as the contacts file does.
    ProfileArchives archives({.visibleChatKey = {}, .connectionState = [&state] { return &state; }});

    archives.saveConnectionStateSoon();
    EXPECT_EQ(count("save connection state"), 1) << "a session not yet written goes at once";

    // Only the position changes while the token stays "t1", which makes this an update of a known
    // session rather than a new one.
    state.setLastStanzaId(7);
    archives.saveConnectionStateSoon();
    archives.saveConnectionStateSoon();
    EXPECT_EQ(count("save connection state"), 1) << "the position waits for the interval";

    state.setSessionToken(QStringLiteral("t2"));
    archives.saveConnectionStateSoon();
    EXPECT_EQ(count("save connection state"), 2) << "a new session goes at once";
    ASSERT_GT(networkFileSize(), 0);
    // A separate temporary instance reads from the file, so the values cannot come from the state
    // held above.
    const std::shared_ptr<ConnectionState> read = ProfileArchives().loadConnectionState();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->sessionToken(), QStringLiteral("t2"));
    // The 7 was still waiting for its interval, but a write carries the whole state, so it reached
    // the disk together with the new token.
    EXPECT_EQ(read->lastStanzaId(), 7);

    // The waiting write of the position comes once the interval has passed.
    state.setLastStanzaId(9);
    archives.saveConnectionStateSoon();
    // The three writes are "t1", "t2" and then the position 9. The limit is generous because the
    // real interval has to pass; the short delay from SetUp is for the contacts' save.
    ASSERT_TRUE(ptest::waitUntil([] { return count("save connection state") == 3; },
                                 std::chrono::milliseconds(10000)));
    EXPECT_EQ(ProfileArchives().loadConnectionState()->lastStanzaId(), 9);
}

TEST_F(ProfileArchivesTest, TheTimersSaveEncodesTheContactsOverSeveralTurnsIntoTheBytesOfOneSave)
{
    ProfileArchives archives;
    loadManyContacts(archives);
    archives.queueSave();
    // Does by hand what the timer would do, so the save starts now and the checks below run while
    // it is still between turns.
    archives.checkSave(nullptr);
    // A save counts as pending until its file is written, not merely until it starts. Code that
    // waits on isSavePending() relies on this.
    EXPECT_TRUE(archives.isSavePending());
    EXPECT_FALSE(QFileInfo::exists(ProfileArchives::path("pelluneIMBuddies"))) << "still encoding";
    ASSERT_TRUE(ptest::waitUntil([&] { return !archives.isSavePending(); }, std::chrono::milliseconds(20000)));
    EXPECT_EQ(count("saved BL from timer"), 1);
    const QByteArray sliced = contactsFile();
    ASSERT_FALSE(sliced.isEmpty());

    archives.save();
    // The registry has not changed in between, so slicing the work must not affect order or
    // content: the two files have to match byte for byte.
    EXPECT_EQ(contactsFile(), sliced);
}

TEST_F(ProfileArchivesTest, AChangeWhileTheContactsAreEncodedIsSavedByTheNextSave)
{
    ProfileArchives archives;
    loadManyContacts(archives);
    archives.queueSave();
    archives.checkSave(nullptr);
    ASSERT_TRUE(archives.isSavePending());
    const auto last = user().buddyAccountFromKey(QStringLiteral("aim:alice|buddy0"));
    last->addGroup(QStringLiteral("Late"));
    // Asked for while a save is already running. The request must not be swallowed by that save
    // when it finishes, so a second one has to follow.
    archives.queueSave();
    // Both conditions are needed: the count shows that the second save was written, and the
    // pending flag that no further one is on its way.
    ASSERT_TRUE(ptest::waitUntil([&] { return count("saved BL from timer") == 2 && !archives.isSavePending(); },
                                 std::chrono::milliseconds(30000)));
    EXPECT_TRUE(groupsOnDisk(QStringLiteral("aim:alice|buddy0")).contains(QStringLiteral("Late")));
}

// The quit saves at once whatever a save under way has done; a change since it began is in it too.
TEST_F(ProfileArchivesTest, AQuitDuringTheTimersSaveWritesTheWholeFile)
{
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed during the save" : "unchanged");
        // The framework calls SetUp once per test, not per round. Without this call the second
        // round would start with the first round's files and log.
        SetUp();
        {
            ProfileArchives archives;
            loadManyContacts(archives);
            archives.queueSave();
            archives.checkSave(nullptr);
            ASSERT_TRUE(archives.isSavePending());
            if (changed)
                user().buddyAccountFromKey(QStringLiteral("aim:alice|buddy0"))->addGroup(QStringLiteral("Late"));
            if (changed)
                archives.queueSave();
            // Called between two turns of the running save. It must leave a complete file when it
            // returns, because after a quit there are no more turns to finish in.
            archives.save();
            const QByteArray atQuit = contactsFile();
            archives.save();
            // The second save starts with nothing under way, so equal bytes show that the
            // interrupted one left no gap and wrote no contact twice.
            EXPECT_EQ(atQuit, contactsFile()) << "the same as a save from the start";
        }
        // The last contact, buddy7999, would be the one missing from a file cut short; it must
        // come back with exactly "Group 5".
        EXPECT_EQ(groupsOnDisk(QStringLiteral("aim:alice|buddy%1").arg(kMany - 1)),
                  QStringList{QStringLiteral("Group %1").arg((kMany - 1) % 7)});
        // Compared with the flag rather than just expected true, so the unchanged round also
        // proves that "Late" does not leak in.
        EXPECT_EQ(groupsOnDisk(QStringLiteral("aim:alice|buddy0")).contains(QStringLiteral("Late")), changed);
        TearDown();
    }
}

TEST_F(ProfileArchivesTest, ALargeRosterIsReadAcrossTurnsIntoWhatAWholeReadGivesThenTheListsThatNameIt)
{
    {
        ProfileArchives archives;
        loadManyContacts(archives);
        const auto bob = user().buddyAccountFromKey(QStringLiteral("aim:alice|buddy7"));
        user().setFavorites({bob});
        archives.save();
    }
    User::resetForTesting();
    {
        ProfileArchives archives;
        archives.loadUserAccounts();
        archives.loadBuddyAccounts();
    }
    // The reference result comes from the overload without a callback, which has read everything
    // by the time it returns.
    const int whole = int(user().buddyAccounts().size());
    ASSERT_EQ(whole, kMany);
    User::resetForTesting();

    ProfileArchives archives;
    archives.loadUserAccounts();
    int turns = 0;
    Lifetime probe;
    // Queues itself again on each run, so it ticks once per pass as long as the loop turns. If the
    // read held the loop until it was done, the counter would stand still.
    std::function<void()> tick = [&] {
        ++turns;
        RunLoop::performLater(probe, 0, tick);
    };
    RunLoop::performLater(probe, 0, tick);
    int done = 0;
    // Starts at -1 so that a callback before any tick, which records 0, differs from no callback
    // at all.
    int turnWhenDone = -1;
    // Inside a lambda a failed ASSERT leaves just the lambda. Counting first means the wait below
    // still ends and the test reports the real failure instead of a timeout.
    archives.loadBuddyAccounts([&] {
        ++done;
        turnWhenDone = turns;
        // The lists that name contacts come once the contacts are in.
        ASSERT_TRUE(user().favorites().has_value());
        EXPECT_EQ(user().favorites()->size(), 1);
    });
    EXPECT_EQ(done, 0) << "the roster was read in one go";
    ASSERT_TRUE(ptest::waitUntil([&] { return done > 0; }, std::chrono::milliseconds(30000)));
    // The callback must come once for the whole read, not once per turn.
    EXPECT_EQ(done, 1);
    EXPECT_GE(turnWhenDone, 1);
    EXPECT_EQ(int(user().buddyAccounts().size()), whole);
    EXPECT_EQ(user().buddyAccountFromKey(QStringLiteral("aim:alice|buddy%1").arg(kMany - 1))->groups(),
              QStringList{QStringLiteral("Group %1").arg((kMany - 1) % 7)});
    EXPECT_FALSE(archives.contactsLost());
    // Read, so saving is allowed again.
    archives.save();
    EXPECT_EQ(count("buddies were NOT originally loaded"), 0);
}

TEST_F(ProfileArchivesTest, AContactsArchiveReadAcrossTurnsThatCannotBeReadIsSetAsideAndCountsAsLost)
{
    ptest::writeFile(ProfileArchives::path("pelluneIMBuddies"), QByteArray("not an archive at all"));
    ProfileArchives archives;
    archives.loadUserAccounts();
    bool done = false;
    // The callback has to come on failure too; a caller that continues its start from there would
    // otherwise wait forever.
    archives.loadBuddyAccounts([&] { done = true; });
    ASSERT_TRUE(ptest::waitUntil([&] { return done; }));
    EXPECT_TRUE(archives.contactsLost());
    EXPECT_EQ(QDir(Paths::documentsPath()).entryList({QStringLiteral("pelluneIMBuddies.corrupt-*")}).size(),
              1);
    EXPECT_TRUE(user().buddyAccounts().isEmpty());
}

TEST_F(ProfileArchivesTest, ADraftIsWrittenAMomentAfterItChangesAndASentOneAtOnce)
{
    QStringList onScreen{QStringLiteral("aim:alice|bob"), QString(), QStringLiteral("half a thou")};
    // The source is asked when the draft is written, not when the write is requested, and it sees
    // later changes because the list is captured by reference.
    ProfileArchives archives(
        ProfileArchives::Sources{.visibleChatKey = [&] { return onScreen; }, .connectionState = {}});
    const auto onDisk = [] { return ptest::readFile(ProfileArchives::path("pelluneLastChat")); };
    archives.saveLastChatSoon();
    EXPECT_TRUE(onDisk().isEmpty()) << "written before the contacts were read";
    archives.loadUserAccounts();
    archives.loadBuddyAccounts();

    // Typed key by key: one write, a moment later, of the text as it is then.
    const int before = count("SAVE CURRENT CHAT KEY");
    archives.saveLastChatSoon();
    // The text changes between the two requests, and the single write that follows must hold this
    // later version.
    onScreen[2] = QStringLiteral("half a thought");
    archives.saveLastChatSoon();
    // Searches for the part both versions share, so neither may have reached the disk yet.
    EXPECT_FALSE(onDisk().contains("half a")) << "every key is a write";
    ASSERT_TRUE(ptest::waitUntil([&] { return onDisk().contains("half a thought"); }));
    // Waits one and a half intervals, given in milliseconds: an interval of 1 would mean 1500. A
    // second write left over from the two requests would show up in that time.
    ptest::spin(std::chrono::milliseconds(int(ProfileArchives::kLastChatSaveInterval * 1500)));
    EXPECT_EQ(count("SAVE CURRENT CHAT KEY"), before + 1);

    // Sent: the input is empty, and so is the draft on disk before the call returns.
    onScreen.removeLast();
    EXPECT_TRUE(archives.saveLastChat());
    EXPECT_FALSE(onDisk().contains("half a thought"));
    EXPECT_TRUE(onDisk().contains("aim:alice|bob"));
    // Nothing changed since: nothing is written again.
    EXPECT_TRUE(archives.saveLastChat());
    // One delayed write and one immediate write make two. The repeated call still returns true, so
    // true means the disk is up to date, not that something was written.
    EXPECT_EQ(count("SAVE CURRENT CHAT KEY"), before + 2);
}

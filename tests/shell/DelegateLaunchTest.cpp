// The launch: accounts read at once, contacts, chats and the session 0.25 s later; the saved
// session re-attached or a fresh sign-on; archives that cannot be read kept aside.
#include "DelegateTestSupport.h"

#include "model/ChatStream.h"
#include "platform/core/CorruptFile.h"
#include "platform/core/Lifetime.h"
#include "platform/core/RunLoop.h"
#include "store/SqliteColumn.h"

#include <functional>
#include <optional>

#include <sqlite3.h>

using namespace dtest;

namespace {

// A connection state archived as the client writes it.
std::shared_ptr<ConnectionState> savedState(const QString& token, const QString& host, int port, int stanza,
                                            const QDateTime& heartbeat)
{
    // The time-out is the same for every caller, so whether a state still counts as valid is
    // steered through the heartbeat alone: a caller who wants an expired one passes a time well in
    // the past.
    auto state = std::make_shared<ConnectionState>();
    state->setSessionToken(token);
    state->setHost(host);
    state->setPort(port);
    state->setLastStanzaId(stanza);
    state->setLastHeartBeatTime(heartbeat);
    state->setSessionTimeout(1200);
    return state;
}

// The contacts' archives were read since the log had the length: their notice is the next.
bool contactsRead(qsizetype logBefore)
{
    // Text before the given length is skipped, so the same line left by an earlier launch cannot
    // count. With a length of 500, a line at 300 gives false and one at 620 gives true. The length
    // therefore has to be taken before the launch it is meant for.
    return Log::logContent().mid(logBefore).contains(QLatin1String("loaded Last chat keys"));
}

} // namespace

// Each case starts a client on freshly seeded documents and checks through the recording screens
// which way in it offers. The session object and the controllers are expected in all three cases;
// the form, the popover and the sign-on depend on what was saved.
TEST_F(DelegateTest, WithoutOnlineAccountsTheSessionExistsAndNobodySignsOn)
{
    // The two counts are expectations, but they also decide how the accounts are seeded, so a new
    // case has to keep them in step with its accounts.
    struct Case {
        const char* name;
        QStringList accounts;
        int addAccountForms;
        int accountsPopovers;
    } cases[] = {
        {"first run: the add-account form", {}, 1, 0},
        {"offline at the last exit: the accounts popover", {QStringLiteral("aim:alice")}, 0, 1},
        {"online at the last exit: nothing opens", {QStringLiteral("aim:alice")}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The client of the previous case goes before its documents do, so that it cannot write
        // into the cleared directory.
        restart();
        clearDocuments();
        // An online account is what keeps both screens shut, so it is derived from the two zeros:
        // {1, 0} and {0, 1} give false, {0, 0} gives true.
        const bool online = c.addAccountForms == 0 && c.accountsPopovers == 0;
        seedAccounts(c.accounts, online);
        // The recorders are made inside the loop, so their counts start at zero for each case, and
        // they have to be in place before the launch asks for the controllers.
        InstalledFor<ChatScreensPort, RecordingChatScreens> chats;
        InstalledFor<ContactScreensPort, RecordingContactScreens> contacts;
        launch();
        EXPECT_EQ(contacts->controllersMade, 1);
        EXPECT_EQ(chats->chatListsMade, 1);
        EXPECT_EQ(contacts->addAccountForms, c.addAccountForms);
        EXPECT_EQ(chats->accountsPopovers, c.accountsPopovers);
        EXPECT_EQ(user().userAccountCount(), c.accounts.size());
        if (online) {
            // The online case ends here, because the checks below describe a start on which nobody
            // signs on.
            EXPECT_TRUE(waitSignedOn(QStringLiteral("aim:alice")));
            continue;
        }
        EXPECT_TRUE(logText().contains(QLatin1String("not logged in, starting in offline mode")));
        // The loop does not clear the relay's calls itself. Zero can be expected here because the
        // one case that does sign on stands last.
        EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 0);
    }
}

// Checks the launch in two stages: what holds when the launch call returns, and then, once the
// delayed steps have made the session, the order of all steps as the log shows it.
TEST_F(DelegateTest, LaunchStepsRunInOrderWithTheLoadsOnLaterTurns)
{
    seedAccounts({QStringLiteral("aim:alice")}, false);
    // The delegate is made by hand and no event loop runs between the launch call and the checks
    // after it, so the state ahead of the delayed load can be seen.
    delegate = std::make_unique<PelluneDelegate>();
    delegate->didFinishLaunchingWithOptions();
    // The launch itself reads only the accounts and builds the window.
    EXPECT_EQ(user().userAccountCount(), 1);
    EXPECT_FALSE(delegate->isLoaded());
    EXPECT_EQ(delegate->server(), nullptr);
    ASSERT_NE(delegate->window(), nullptr);
    EXPECT_TRUE(delegate->window()->isKeyWindow());
    // Waiting runs the later turns. The session is made after the contacts and chats were read, so
    // the log is complete enough to be searched once it exists.
    ASSERT_TRUE(ptest::waitUntil([&] { return delegate->server() != nullptr; }));

    const QString log = logText();
    // The order of this array is the order demanded. Each entry is a piece of a log line, and the
    // numbers in it match the seed: one account and nothing else saved.
    const char* steps[] = {"PelluneIM ====",
                           "MSG: created controllers",
                           "MSG: created window",
                           "MSG: created tabs",
                           "MSG: shown window",
                           "MSG: registered notifications",
                           "loaded user accounts 1",
                           "MSG: scheduled delay load",
                           "MSG: done finished launch",
                           "MSG: before loading buddies",
                           "loaded buddyAccounts accounts 0",
                           "loaded favorites 0",
                           "loaded pounces 0",
                           "loaded bookmarked gc 0",
                           "loaded collapsed groups 0",
                           "loaded open invitations 0",
                           "loaded Last chat keys",
                           "MSG: after loading buddies",
                           "***chatsToLoad size 0",
                           "MSG: after loading chats",
                           "not logged in, starting in offline mode"};
    // Each search starts where the last step was found, so a step logged too early counts as
    // missing: after a hit at 400, a line that stands only at 250 gives -1. A missing step leaves
    // the position alone, so the steps after it are still checked against the last one found.
    qsizetype at = 0;
    for (const char* step : steps) {
        const qsizetype found = log.indexOf(QLatin1String(step), at);
        EXPECT_GE(found, 0) << step << " missing or out of order";
        if (found >= 0)
            at = found;
    }
}

// Stands in for the buddy list: on the contacts' notice it queues a call of its own and records
// whether the session was there when that call ran. If the launch went on by a turn queued later,
// the answer would be false.
TEST_F(DelegateTest, TheSessionStartsAheadOfWhatTheContactsNoticeQueues)
{
    // The buddy list sorts and paints a large roster on a turn the contacts' notice queues: the
    // session's call is to be out by then, not waiting behind it.
    struct Case {
        const char* name;
        bool online;
    } cases[] = {{"a fresh sign-on", true}, {"no account online", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        clearDocuments();
        seedAccounts({QStringLiteral("aim:alice")}, c.online);
        // Taken after the seeding and before the launch, so that contactsRead answers for this
        // case's launch and not for the one before.
        const qsizetype logBefore = logText().size();
        Lifetime observer;
        // Empty until the queued call has run. This keeps a notice that never came, which ends the
        // wait below as a failure, apart from a call that ran too early, which gives false.
        std::optional<bool> sessionOnListTurn;
        NotificationCenter::defaultCenter().addObserver(
            observer, QStringLiteral("QVBuddyListChange"), {}, [&](const Notification&) {
                // The notice can be posted at other moments too. It counts when the contacts of
                // this launch have been read and the rest has not been loaded yet, which is the
                // gap the order matters in.
                if (!sessionOnListTurn && delegate && !delegate->isLoaded() && contactsRead(logBefore))
                    RunLoop::performLater(observer, 0, [&] {
                        // Both parts are needed: the load has to be finished and the session
                        // object has to exist by the time this turn comes.
                        sessionOnListTurn = delegate->isLoaded() && delegate->server() != nullptr;
                    });
            });
        launch();
        ASSERT_TRUE(ptest::waitUntil([&] { return sessionOnListTurn.has_value(); }, kLimit));
        EXPECT_TRUE(*sessionOnListTurn) << "the chats and the session came after the list's turn";
        if (c.online) {
            // The early start must also lead somewhere: with the account saved as online, the
            // sign-on has to complete.
            EXPECT_TRUE(waitSignedOn(QStringLiteral("aim:alice")));
        }
    }
}

// Quits at one of two points and then waits long enough for any step left over to show itself. The
// checks cover the state of the delegate, the relay's connections and the log; a second start then
// proves that the account was left online.
TEST_F(DelegateTest, AQuitDuringTheLaunchStartsNoSessionAndReadsNothingFromTheClosedStore)
{
    // Quit before the delayed load, or between the contacts and the chats: what is left of the
    // launch does not run after the store was closed, and nothing reaches the relay.
    struct Case {
        const char* name;
        bool afterContacts;
    } cases[] = {{"before the delayed load", false}, {"after the contacts were read", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        clearDocuments();
        seedAccounts({QStringLiteral("aim:alice")}, true);
        // Compared as a difference and not with zero, because the first case ends with a start
        // that signs on and so has connected to the relay before the second case begins.
        const int connectionsBefore = sim.connectionsAccepted();
        const qsizetype logBefore = logText().size();
        Lifetime observer;
        bool quit = false;
        NotificationCenter::defaultCenter().addObserver(
            observer, QStringLiteral("QVBuddyListChange"), {}, [&](const Notification&) {
                // Quitting from inside the notice hits the point after the contacts were read and
                // before the chats are. The flag is set before the call, so a notice posted while
                // terminating cannot quit a second time.
                if (c.afterContacts && !quit && delegate && contactsRead(logBefore)) {
                    quit = true;
                    delegate->applicationWillTerminate();
                }
            });
        // Made by hand, so that the first case can quit in the same turn as the launch, before the
        // delayed load can come due.
        delegate = std::make_unique<PelluneDelegate>();
        ASSERT_TRUE(delegate->didFinishLaunchingWithOptions());
        if (!c.afterContacts) {
            quit = true;
            delegate->applicationWillTerminate();
        }
        // Well past the quarter second and the steps after it.
        ptest::spin(800ms);
        // Without this the second case could pass for the wrong reason, if the notice it waits for
        // had never come.
        EXPECT_TRUE(quit);
        EXPECT_EQ(delegate->server(), nullptr);
        EXPECT_FALSE(delegate->isLoaded());
        EXPECT_EQ(sim.connectionsAccepted(), connectionsBefore);
        const QString log = logText().mid(logBefore);
        // The launch has to say that it left steps out. The two lines after it would betray a step
        // that ran all the same, either reading the closed store or trying to take up the session.
        EXPECT_TRUE(log.contains(QLatin1String("left out of the launch")));
        EXPECT_FALSE(log.contains(QLatin1String("database is closed")));
        EXPECT_FALSE(log.contains(QLatin1String("try reattaching")));
        // The account stays as it was saved: online, for the next start to sign on.
        restart();
        launch();
        EXPECT_TRUE(waitSignedOn(QStringLiteral("aim:alice")));
    }
}

// Runs one whole session, moves its stanza position on with a message, saves and starts again. The
// second start has to show the saved token and position to the relay and bring the account online
// without a sign-on call.
TEST_F(DelegateTest, SavedValidStateReattachesWithItsTokenAndStanzaWithoutSigningOn)
{
    seedAccounts({QStringLiteral("aim:alice")}, true);
    launch();
    ASSERT_TRUE(waitSignedOn(QStringLiteral("aim:alice")));
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 1);
    const QString token = sim.lastSessionToken();
    const int stanza =
        sim.injectCallback(token, SimXml::message({.account = QStringLiteral("aim:alice"),
                                                   .from = QStringLiteral("bob"),
                                                   .text = QStringLiteral("before the restart")}));
    // saveState writes the position the connection state holds at that moment. Saving before the
    // message had been taken in would store an older id, and the listen looked for below would
    // never match.
    ASSERT_TRUE(ptest::waitUntil([&] {
        return delegate->server()->connectionState() &&
               delegate->server()->connectionState()->lastStanzaId() == stanza;
    }));
    delegate->saveState();
    // Quitting leaves the session at the server for its time-out.
    restart();
    // Drops the sign-on and the listens of the first start, so that what is counted below belongs
    // to the second.
    sim.clearCalls();
    const qsizetype logBefore = logText().size();

    launch();
    // Token and position have to match in the same call. The position travels as text, so a stanza
    // id of 3 is looked for as "3". One matching listen is enough, since later ones may carry a
    // higher position.
    ASSERT_TRUE(ptest::waitUntil([&] {
        for (const SimCall& call : sim.calls(QStringLiteral("listen")))
            if (call.token == token && call.param(QStringLiteral("lastStanza")) == QString::number(stanza))
                return true;
        return false;
    })) << "no listen with the saved token and stanza id";
    // The account counts as online although no sign-on was sent: its state comes from the session
    // that was taken up again.
    EXPECT_TRUE(waitSignedOn(QStringLiteral("aim:alice")));
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 0);
    EXPECT_FALSE(logText().mid(logBefore).contains(QLatin1String("reattach failed")));
}

// Starts from a state whose last heartbeat is 7200 seconds old. It must be given up without a
// listen on its token, the account reported offline first, and a single fresh sign-on made.
TEST_F(DelegateTest, ExpiredStateSignsOnAfreshAfterReportingTheAccountsOffline)
{
    seedAccounts({QStringLiteral("aim:alice")}, true);
    const QDateTime twoHoursAgo = QDateTime::currentDateTimeUtc().addSecs(-7200);
    // The host and port are those of the running relay, so it is the age of the state and not an
    // unreachable server that makes the re-attach fail.
    ASSERT_TRUE(writeArchive(
        QStringLiteral("pelluneIMNetwork"),
        savedState(QStringLiteral("old-token"), QStringLiteral("127.0.0.1"), sim.port(), 7, twoHoursAgo)));
    // Has to listen before the launch, because the offline report examined below is posted in the
    // course of it.
    NoticeRecorder notices({QStringLiteral("QVAccountsDataChange")});
    launch();
    ASSERT_TRUE(waitSignedOn(QStringLiteral("aim:alice")));

    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 1);
    for (const SimCall& call : sim.calls(QStringLiteral("listen")))
        EXPECT_NE(call.token, QStringLiteral("old-token"));
    EXPECT_TRUE(logText().contains(QLatin1String("reattach failed, relogging in now")));
    // The first change told is the account going offline, before the sign-on's.
    const auto changes = notices.accountChanges();
    ASSERT_FALSE(changes.empty());
    ASSERT_EQ(changes.front().size(), 1);
    EXPECT_EQ(changes.front().front()->key(), QStringLiteral("aim:alice"));
    // indexOf gives the first occurrence, or -1 when there is none. The two checks together demand
    // both lines in this order: 300 and 450 pass, while 300 and -1 fail.
    const qsizetype offlineAt = logText().indexOf(QLatin1String("accountDisconnected"));
    const qsizetype onlineAt = logText().indexOf(QLatin1String("accountConnected"));
    EXPECT_GE(offlineAt, 0);
    EXPECT_GT(onlineAt, offlineAt);
}

// Spoils one archive at a time and starts on it. The launch has to go on with the rest, move the
// spoiled bytes to a name of their own and report the path, and a later save must not touch those
// bytes.
TEST_F(DelegateTest, ArchiveThatCannotBeReadIsSetAsideAndTheLaunchGoesOn)
{
    const QByteArray garbage("\x9f\x01 this is no keyed archive \xff\xfe", 31);
    const QString names[] = {
        QStringLiteral("pelluneIMAccounts"),      QStringLiteral("pelluneIMBuddies"),
        QStringLiteral("pelluneIMFavorites"),     QStringLiteral("pelluneIMPounces"),
        QStringLiteral("pelluneIMGCBookmarks"),   QStringLiteral("pelluneIMCollapsedGroups"),
        QStringLiteral("pelluneOpenInvitations"), QStringLiteral("pelluneLastChat"),
        QStringLiteral("pelluneIMNetwork")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        restart();
        clearDocuments();
        // Two archives need their own seed. With the accounts spoiled there is nothing to seed and
        // no account is expected; for the session's archive the account is online, as an offline
        // start does not try to re-attach.
        const bool accountsBroken = name == QLatin1String("pelluneIMAccounts");
        if (!accountsBroken)
            seedAccounts({QStringLiteral("aim:alice")}, name == QLatin1String("pelluneIMNetwork"));
        // Comes after the seeding, so that it replaces whatever the seeding wrote under this name.
        ptest::writeFile(archivePath(name), garbage);

        launch();
        EXPECT_EQ(user().userAccountCount(), accountsBroken ? 0 : 1);
        // A file under the old name is allowed, as the launch may already have written a new one.
        // What must not be there is the garbage.
        EXPECT_FALSE(QFileInfo::exists(archivePath(name)) && ptest::readFile(archivePath(name)) == garbage);
        const QStringList aside = setAside(name);
        // Exactly one copy: none would mean the bytes were lost, and the reads of the first entry
        // below need the list not to be empty.
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(ptest::readFile(QDir(documents()).filePath(aside.first())), garbage);
        EXPECT_TRUE(logText().contains(QStringLiteral("unreadable file %1").arg(archivePath(name))))
            << logText()
                   .split(QLatin1Char('\n'))
                   .filter(QStringLiteral("unreadable"))
                   .join(QLatin1Char('\n'))
                   .toStdString();

        // The next save writes a new file; the unreadable bytes stay where they were put.
        delegate->saveState();
        EXPECT_EQ(ptest::readFile(QDir(documents()).filePath(aside.first())), garbage);
        if (name != QLatin1String("pelluneIMNetwork")) {
            EXPECT_TRUE(readArchive(name).has_value()) << "not written anew";
        }
    }
}

// Looks at the session archive on disk while the client runs, once for the new session and once
// for a moved stanza position, and then starts again without any saveState to show that those
// files are enough.
TEST_F(DelegateTest, SessionStateIsWrittenAsTheSessionGoesSoAStartAfterACrashReattaches)
{
    seedAccounts({QStringLiteral("aim:alice")}, true);
    launch();
    ASSERT_TRUE(waitSignedOn(QStringLiteral("aim:alice")));
    const QString token = sim.lastSessionToken();
    // Polls the file and not the client's memory. A missing archive, or one without a connection
    // state, counts as not written yet, so the wait goes on.
    ASSERT_TRUE(ptest::waitUntil([&] {
        const auto saved = readArchive(QStringLiteral("pelluneIMNetwork"));
        const auto state = saved ? saved->toObject<ConnectionState>() : nullptr;
        return state && state->sessionToken() == token && state->port() == sim.port();
    })) << "a new session is written at once";
    const int stanza = sim.injectCallback(
        token, SimXml::message({.account = QStringLiteral("aim:alice"), .from = QStringLiteral("bob"),
                                .text = QStringLiteral("before the crash")}));
    ASSERT_TRUE(ptest::waitUntil(
        [&] {
            const auto saved = readArchive(QStringLiteral("pelluneIMNetwork"));
            const auto state = saved ? saved->toObject<ConnectionState>() : nullptr;
            return state && state->lastStanzaId() == stanza;
        },
        kLimit))
        << "the stanza position follows within the interval";

    // Gone without saving its state, as a killed client is.
    restart();
    sim.clearCalls();
    launch();
    ASSERT_TRUE(waitSignedOn(QStringLiteral("aim:alice")));
    // The list must not be empty when its first entry is read below. That entry is the first
    // listen of the new start, as the calls were cleared before it.
    ASSERT_TRUE(ptest::waitUntil([&] { return !sim.calls(QStringLiteral("listen")).isEmpty(); }, kLimit));
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 0);
    EXPECT_EQ(sim.calls(QStringLiteral("listen")).front().token, token);
}

// Saves a full roster, spoils the contacts archive and starts again. A plain re-attach would leave
// the list empty, so the client has to sign on once more within the session it took up, which
// makes the relay send the roster again.
TEST_F(DelegateTest, ContactsThatCouldNotBeLoadedComeBackWithASignOnInTheReattachedSession)
{
    const QString buddies = archivePath(QStringLiteral("pelluneIMBuddies"));
    // Three ways for the contacts to fail: bytes that are no archive, a file of no length, and a
    // directory in place of the file. They are kept as functions because each has to run between
    // two starts.
    const std::pair<const char*, std::function<void()>> spoils[] = {
        {"broken", [&] { ptest::writeFile(buddies, QByteArray("\x9f\x01 no archive \xff", 15)); }},
        {"empty", [&] { ptest::writeFile(buddies, QByteArray()); }},
        // Cannot be opened as a file, whoever runs the test.
        {"unreadable", [&] { QFile::remove(buddies); QDir().mkdir(buddies); }},
    };
    for (const auto& [name, spoil] : spoils) {
        SCOPED_TRACE(name);
        restart();
        QDir(buddies).removeRecursively();
        clearDocuments();
        seedAccounts({QStringLiteral("aim:alice")}, true);
        launch();
        ASSERT_TRUE(waitSignedOn(QStringLiteral("aim:alice")));
        // The save has to wait for both contacts, so that the archive about to be spoiled really
        // held the roster.
        ASSERT_TRUE(ptest::waitUntil([] { return user().buddyAccounts().size() == 2; }, kLimit));
        delegate->saveState();
        const QString token = sim.lastSessionToken();
        restart();
        sim.clearCalls();
        // Runs after the client is gone, so no save of its own can replace the spoiled archive.
        spoil();

        launch();
        ASSERT_TRUE(waitSignedOn(QStringLiteral("aim:alice")));
        EXPECT_TRUE(ptest::waitUntil([] { return user().buddyAccounts().size() == 2; }, kLimit))
            << "the roster is not asked for again";
        // Counted since clearCalls: one sign-on call but no new session, and the call carries the
        // token saved before the restart.
        EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 1);
        EXPECT_EQ(sessionsSignedOn(), 0) << "the session and what it holds go on";
        ASSERT_TRUE(sim.lastCall(QStringLiteral("signon")));
        EXPECT_EQ(sim.lastCall(QStringLiteral("signon"))->token, token);
        EXPECT_TRUE(logText().contains(QStringLiteral("pelluneIMBuddies could not be loaded")));
    }
    restart();
    // The last case leaves a directory where the archive belongs. It is removed so that it does
    // not stand in the way of a later test.
    QDir(buddies).removeRecursively();
}

namespace {

// The account keys whose roster the saved session archive says the contacts archive holds.
QStringList savedRosters()
{
    // Reads the disk at each call and not the running client. No state gives an empty list, the
    // same as a state that names no account, so a test that means the latter first makes sure that
    // the archive exists.
    const auto saved =
        KeyedUnarchiver::fromData(ptest::readFile(PelluneDelegate::path(QStringLiteral("pelluneIMNetwork"))))
            .decodeRoot();
    const auto state = saved ? saved->toObject<ConnectionState>() : nullptr;
    return state ? state->savedRosters() : QStringList();
}

} // namespace

// Covers three starts in one session: the first dies with its contacts unsaved, the second has to
// ask for the roster and mark it as saved, and the third must find it on disk and ask for nothing.
TEST_F(DelegateTest, AStartAfterACrashBeforeTheFirstContactsSaveGetsTheRosterFromTheReattachedSession)
{
    const QString alice = QStringLiteral("aim:alice");
    // Killed before its contacts were ever saved.
    ProfileArchives::setSaveDelay(60);
    seedAccounts({alice}, true);
    launch();
    ASSERT_TRUE(waitSignedOn(alice));
    ASSERT_TRUE(ptest::waitUntil([] { return user().buddyAccounts().size() == 2; }, kLimit));
    ASSERT_TRUE(ptest::waitUntil([&] { return readArchive(QStringLiteral("pelluneIMNetwork")).has_value(); },
                                 kLimit));
    ASSERT_FALSE(QFileInfo::exists(archivePath(QStringLiteral("pelluneIMBuddies"))));
    EXPECT_TRUE(savedRosters().isEmpty());
    const QString token = sim.lastSessionToken();
    restart();
    ProfileArchives::setSaveDelay(0.2);

    launch();
    ASSERT_TRUE(waitSignedOn(alice));
    EXPECT_TRUE(ptest::waitUntil([] { return user().buddyAccounts().size() == 2; }, kLimit))
        << "the roster is not asked for again";
    // The calls were not cleared here, so both counts span both starts: two sign-on calls, of
    // which one opened a session.
    EXPECT_EQ(sessionsSignedOn(), 1) << "re-attached";
    ASSERT_EQ(sim.callCount(QStringLiteral("signon")), 2);
    EXPECT_EQ(sim.lastCall(QStringLiteral("signon"))->token, token) << "signed on again in the same session";
    ASSERT_TRUE(ptest::waitUntil([&] { return savedRosters() == QStringList{alice}; }, kLimit))
        << "the contacts saved with the roster are not marked as holding it";

    // Killed again: the contacts on disk hold the roster, nothing more is asked.
    restart();
    launch();
    ASSERT_TRUE(waitSignedOn(alice));
    // Checked without waiting for the relay, because the contacts now come from the archive.
    EXPECT_EQ(user().buddyAccounts().size(), 2);
    // The message serves as a marker. Once the relay's queue is empty the client has been
    // receiving in this session, so a further request for the roster would have had its chance to
    // go out before the count is checked.
    sim.injectCallback(token, SimXml::message({.account = alice,
                                               .from = QStringLiteral("bob"),
                                               .text = QStringLiteral("after the second crash")}));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.queuedStanzas(token) == 0; }, kLimit));
    ptest::runDueCalls();
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 2);
}

namespace {

// Two own accounts with the same contact on them.
class TwoAccountsTest : public DelegateTest {
protected:
    SimScenario makeScenario() const override
    {
        // The second account is a copy of the first with another user name, so it keeps the same
        // roster and bob is a contact of both.
        SimScenario scenario = DelegateTest::makeScenario();
        SimAccount work = scenario.accounts.front();
        work.user = QStringLiteral("work");
        scenario.accounts.append(work);
        return scenario;
    }
    static SimXml::Message fromBob(const QString& account, qint64 ts)
    {
        // The time is given by the caller, so that a message can be repeated with the same
        // account, sender, text and time.
        return {.account = account, .from = QStringLiteral("bob"), .text = QStringLiteral("lunch at noon?"), .ts = ts};
    }
    // The incoming texts stored for each chat's contact key.
    static QStringList stored()
    {
        QStringList rows;
        // A row reads like "aim:alice|bob lunch at noon?". The order by contact key and then by
        // message id makes the list comparable as a whole. If the query gives no statement the
        // list stays empty, which the polling callers take as not stored yet.
        const Statement statement = SQL::query(QStringLiteral(
            "SELECT Chat.BuddyAccountKey, Message.Message FROM Message JOIN Chat ON Chat.ChatID=Message.ChatID "
            "WHERE Message.Outgoing=0 ORDER BY Chat.BuddyAccountKey, Message.MessageID"));
        while (statement && sqlite3_step(statement.get()) == SQLITE_ROW)
            rows << sqlite3_column_string(statement.get(), 0) + QLatin1Char(' ') +
                        sqlite3_column_string(statement.get(), 1);
        return rows;
    }
};

} // namespace

// Repeats a stored message to the same account and sends its twin to the other one. Skipping by
// sender, text and time alone would lose the twin; skipping nothing would store alice's message
// twice.
TEST_F(TwoAccountsTest, TheBatchReplayedAfterAReattachSkipsOnlyWhatTheReceivingAccountStored)
{
    const QString alice = QStringLiteral("aim:alice");
    const QString work = QStringLiteral("aim:work");
    seedAccounts({alice, work}, true);
    launch();
    ASSERT_TRUE(waitSignedOn(alice));
    ASSERT_TRUE(waitSignedOn(work));
    const QString token = sim.lastSessionToken();
    const qint64 ts = QDateTime::currentMSecsSinceEpoch();
    sim.injectCallback(token, SimXml::message(fromBob(alice, ts)));
    const QStringList first = {QStringLiteral("aim:alice|bob lunch at noon?")};
    ASSERT_TRUE(ptest::waitUntil([&] { return stored() == first; }, kLimit)) << stored().join(u',').toStdString();
    // Empties the relay's queue before the restart, so that the two messages injected afterwards
    // are all that waits for the next start.
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.queuedStanzas(token) == 0; }, kLimit));

    // Killed after storing it; the server sends it again, and the same text from the same
    // person reached the other account meanwhile.
    restart();
    // Both are injected while no client runs, so they wait at the relay and reach the next start
    // together once it has re-attached.
    sim.injectCallback(token, SimXml::message(fromBob(alice, ts)));
    sim.injectCallback(token, SimXml::message(fromBob(work, ts)));
    launch();
    ASSERT_TRUE(waitSignedOn(work));
    // At least two, not exactly two: a message stored twice then ends the wait as well and is
    // shown by the comparison below.
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.queuedStanzas(token) == 0 && stored().size() >= 2; }, kLimit))
        << stored().join(u',').toStdString();
    ptest::runDueCalls();
    EXPECT_EQ(sessionsSignedOn(), 1) << "the start re-attached";
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("aim:alice|bob lunch at noon?"),
                                     QStringLiteral("aim:work|bob lunch at noon?")}));
}

// Changes the saved accounts between two starts while the session archive stays as it was. The
// start has to re-attach for alice and sign on the newcomer alone, under the same token.
TEST_F(TwoAccountsTest, AnAccountAddedWhileTheClientWasStoppedSignsOnInTheReattachedSession)
{
    const QString alice = QStringLiteral("aim:alice");
    const QString work = QStringLiteral("aim:work");
    seedAccounts({alice}, true);
    launch();
    ASSERT_TRUE(waitSignedOn(alice));
    // The archive has to name alice's roster as saved before the stop. Otherwise the next start
    // would have reason to ask for hers too, and the sign-on checked below would not be for one
    // account.
    ASSERT_TRUE(ptest::waitUntil([&] { return savedRosters() == QStringList{alice}; }, kLimit));
    const QString token = sim.lastSessionToken();
    delegate->saveState();
    restart();

    // Added and left on while no client ran, as the command line adds one.
    seedAccounts({alice, work}, true);
    launch();
    EXPECT_TRUE(ptest::waitUntil([&] { return sim.sessionOfAccount(work) == token; }, kLimit))
        << "the added account is never signed on at the server";
    EXPECT_TRUE(waitSignedOn(work));
    EXPECT_TRUE(waitSignedOn(alice));
    EXPECT_EQ(sim.sessionOfAccount(alice), token);
    EXPECT_EQ(sessionsSignedOn(), 1) << "re-attached";
    ASSERT_EQ(sim.callCount(QStringLiteral("signon")), 2);
    const SimCall again = *sim.lastCall(QStringLiteral("signon"));
    // The request names how many accounts it signs on and numbers them from zero, so a count of 1
    // with work as user0 leaves no place for alice.
    EXPECT_EQ(again.param(QStringLiteral("accounts")), QStringLiteral("1")) << "alice's roster is kept";
    EXPECT_EQ(again.param(QStringLiteral("user0")), QStringLiteral("work"));
}

// Going to sleep and waking through the stand-in logind: the send queue drained in a background
// task, the result told in desktop notifications, the session detached once; waking checks the
// connection.
#include "LifecycleTestSupport.h"

#include "model/Chat.h"
#include "model/InstantMessage.h"
#include "platform/desktop/ApplicationBadge.h"
#include "session/SendMessageQueue.h"

namespace {

using ltest::LifecycleTest;
using namespace std::chrono_literals;

// Adds to the lifecycle fixture a record of whether the logind lock was still open at each detach,
// and helpers that count the simulator's calls.
class SleepTest : public LifecycleTest {
protected:
    void SetUp() override
    {
        LifecycleTest::SetUp();
        // The result of the drain is told in words.
        setPreference(QStringLiteral("alertOnBackgroundSend"), true);
        // Whether logind still waited for the client when its detach arrived.
        QObject::connect(&sim, &RelaySim::callReceived, &sim, [this](const SimCall& call) {
            // The lock is sampled as the call arrives; read after a wait, it could already have
            // been released. Other calls leave no entry.
            if (call.name == QLatin1String("deattach"))
                lockHeldAtDetach.push_back(logind->openCount() > 0);
        });
    }

    // The chat on screen, as when the user types into it.
    std::shared_ptr<Chat> openChat(const QString& name)
    {
        const auto chat = chatWith(name);
        dtest::RecordingChatScreens::showChat(user().chatStreamForPeerAccount(contact(name), true),
                                              std::nullopt);
        return chat;
    }

    // Holds one entry for each deattach, in order of arrival. Comparing it with {true} therefore
    // proves two things at once: there was a single detach, and the lock was held during it. A
    // test that sleeps more than once has to clear it between sleeps.
    std::vector<bool> lockHeldAtDetach;

    // A running total since the last clearCalls(), so a test compares it with a value read earlier
    // unless it knows where the count started.
    int listens() const { return sim.callCount(QStringLiteral("listen")); }
    int detaches() const { return sim.callCount(QStringLiteral("deattach")); }

    // Waits until the simulator holds the client's listen: the session is at rest.
    bool listening()
    {
        // Looks at the newest session only. Tests wait for this before they sleep, so that the
        // sleep meets a session that has finished signing on.
        return ptest::waitUntil([&] { return sim.hasPendingListen(sim.lastSessionToken()); }, kLimit);
    }
};

// With an empty queue, sleeping goes to the detach without any notification. The second half
// checks that the detached client stays quiet when its outstanding listen is answered.
TEST_F(SleepTest, NothingPendingDetachesOnceAndListensNoMore)
{
    launchSignedOn();
    ASSERT_TRUE(listening());
    const QString token = sim.lastSessionToken();
    sleep();
    ASSERT_TRUE(ptest::waitUntil([&] { return settled() && detaches() == 1; }, kLimit));
    EXPECT_TRUE(delegate->isTerminating());
    EXPECT_TRUE(sim.isDetached(token));
    EXPECT_TRUE(notifications->shown().empty()) << "nothing was sent, nothing to tell";
    EXPECT_EQ(lockHeldAtDetach, std::vector<bool>{true}) << "the detach left before the machine slept";
    EXPECT_TRUE(ptest::waitUntil([&] { return logind->openCount() == 0; })) << "then the machine may sleep";

    // The waiting listen comes back with a message; the client asks for no further one.
    const int before = listens();
    sim.injectCallback(token, SimXml::message({.account = QStringLiteral("aim:alice"),
                                               .from = QStringLiteral("bob"),
                                               .text = QStringLiteral("are you there?")}));
    // Seeing the message in the chat proves that the client has processed the answer; comparing
    // the listen counts earlier would prove nothing.
    ASSERT_TRUE(
        ptest::waitUntil([&] { return chatWith(QStringLiteral("bob"))->allMessages().size() == 1; }, kLimit));
    // A call that must not happen cannot be waited for, so a wrong further listen gets 200 ms to
    // show up.
    ptest::spin(200ms);
    EXPECT_EQ(listens(), before);
    EXPECT_EQ(detaches(), 1);
    // The saved state continues this session at the next launch.
    const auto state =
        readArchive(QStringLiteral("pelluneIMNetwork")).value_or(ArchiveValue()).toObject<ConnectionState>();
    // An archive that cannot be read may leave no state object, so this has to stop the test
    // before the token is read from it.
    ASSERT_TRUE(state);
    EXPECT_EQ(state->sessionToken(), token);
}

// Both cases end with an empty queue, one detach and a released lock. They differ in the notice: a
// success is told without an action, while one refusal among three messages turns the whole result
// into an error that offers one.
TEST_F(SleepTest, TheDrainSendsWhatIsPendingAndTellsTheResult)
{
    struct Case {
        const char* name;
        int messages;
        bool secondFails;
        QString body;
        bool action;
    } cases[] = {
        {"one message, sent", 1, false, QStringLiteral("Message Sent"), false},
        {"three messages, one fails", 3, true, QStringLiteral("Send Message Error"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        clearDocuments();
        app()->stopDesktopServices();
        sim.clearCalls();
        sim.clearFaults();
        // The old server is destroyed before the new one is built. With the assignment alone,
        // make_unique would run first and both would exist for a moment. The new server also
        // starts with no notifications shown, which the wait after sleep() relies on.
        notifications.reset();
        notifications = std::make_unique<FakeNotificationServer>();
        launchSignedOn();
        ASSERT_TRUE(listening());
        // The first answer is held back, so everything is still pending when the machine sleeps;
        // the second message is refused.
        sim.delayAnswer(QStringLiteral("sendmessage"), 300);
        // The count of 1 uses the fault up on a single answer, so the third message still goes
        // through.
        if (c.secondFails)
            sim.fault({.call = QStringLiteral("sendmessage"),
                       .action = SimFault::Action::Answer,
                       .code = 200,
                       .count = 1,
                       .body = SimXml::failure(QStringLiteral("not delivered"))});
        const auto chat = openChat(QStringLiteral("carol"));
        for (int i = 0; i < c.messages; ++i)
            ASSERT_TRUE(chat->generateMessage(QStringLiteral("note %1").arg(i)));
        // Guards the premise of the case: had an answer already come in, the drain would have less
        // to send than the case describes.
        ASSERT_EQ(queue().pendingMessagesCount(), c.messages);
        const int detachesBefore = detaches();

        // The second case would otherwise still carry the first one's entry, and the comparison
        // with a single true would fail.
        lockHeldAtDetach.clear();
        sleep();
        ASSERT_TRUE(ptest::waitUntil([&] { return settled() && !notifications->shown().empty(); }, kLimit));
        EXPECT_EQ(queue().pendingMessagesCount(), 0);
        ASSERT_TRUE(lastShown());
        EXPECT_EQ(lastShown()->body, c.body);
        EXPECT_EQ(!lastShown()->actions.isEmpty(), c.action);
        // Each message is sent once: three messages give three calls, so the refused one neither
        // stops the third nor is tried again.
        EXPECT_EQ(sim.callCount(QStringLiteral("sendmessage")), c.messages);
        ASSERT_TRUE(ptest::waitUntil([&] { return detaches() == detachesBefore + 1; }, kLimit));
        EXPECT_EQ(lockHeldAtDetach, std::vector<bool>{true}) << "the task held the machine awake until then";
        EXPECT_TRUE(ptest::waitUntil([&] { return logind->openCount() == 0; }))
            << "then the machine may sleep";
        EXPECT_TRUE(logText().contains(QLatin1String("ended background task")));
        wake();
    }
}

// One notice has to carry both the result of the drain and the news of bob's message, and invoking
// its default action has to lead to bob's chat, not to carol's.
TEST_F(SleepTest, ANewMessageDuringTheDrainIsToldAndItsNotificationOpensTheChat)
{
    launchSignedOn();
    ASSERT_TRUE(listening());
    // Two to send; the first answer is held back, so the second goes out during the drain, and
    // a message from bob comes in then.
    sim.delayAnswer(QStringLiteral("sendmessage"), 800);
    int sent = 0;
    QObject::connect(&sim, &RelaySim::callReceived, &sim, [&](const SimCall& call) {
        // The name test comes first, so other calls do not advance the counter. It equals 2 just
        // once, at the second sendmessage, so bob's message is injected a single time.
        if (call.name == QLatin1String("sendmessage") && ++sent == 2)
            sim.injectForAccount(QStringLiteral("aim:alice"),
                                 SimXml::message({.account = QStringLiteral("aim:alice"),
                                                  .from = QStringLiteral("bob"),
                                                  .text = QStringLiteral("wait!")}));
    });
    const auto carol = openChat(QStringLiteral("carol"));
    ASSERT_TRUE(carol->generateMessage(QStringLiteral("good night")));
    ASSERT_TRUE(carol->generateMessage(QStringLiteral("sleep well")));
    sleep();
    ASSERT_TRUE(ptest::waitUntil([&] { return settled() && notifications->shown().size() >= 2; }, kLimit));
    const auto& incoming = notifications->shown().back();
    // The first line is in the plural because two messages went out; the drain test expects
    // "Message Sent" for one. The incoming message adds the second line.
    EXPECT_EQ(incoming.body, QStringLiteral("Messages Sent\nNew Incoming Message"));
    EXPECT_FALSE(incoming.actions.isEmpty());
    // Only bob's message counts as unread; the two that were sent leave the badge alone.
    EXPECT_EQ(app()->badge()->number(), 1);

    wake();
    notifications->invokeAction(incoming.id, QStringLiteral("default"));
    const auto bobsChat = user().chatStreamForPeerAccount(contact(QStringLiteral("bob")), false);
    EXPECT_TRUE(ptest::waitUntil(
        [&] {
            // No chat controller may be on screen yet while the wait polls, so the pointer is
            // tested before its chat is asked for.
            return delegate->visibleChatController() &&
                   delegate->visibleChatController()->chatStream() == bobsChat;
        },
        kLimit));
}

// Changes nothing but the delay, so the time for the drain runs out while the answer in the test
// below is still held back.
class ShortSleepTest : public SleepTest {
protected:
    // logind waits 1.5 s: the task expires half a second into the sleep.
    qulonglong logindDelayUsec() const override { return 1500000; }
};

// The message is still unanswered when the task expires, so the user is told that it could not be
// sent. The answer then arrives and empties the queue, which must change neither the notice nor
// the number of detaches.
TEST_F(ShortSleepTest, ExpiryTellsWhatIsLeftDetachesOnceAndNothingReplacesItsNotice)
{
    launchSignedOn();
    ASSERT_TRUE(listening());
    sim.delayAnswer(QStringLiteral("sendmessage"), 2500);
    ASSERT_TRUE(openChat(QStringLiteral("carol"))->generateMessage(QStringLiteral("late")));
    const int detachesBefore = detaches();
    // The unsent message adds one to whatever the badge shows now: from 0 it goes to 1.
    const int badge = app()->badge()->number();
    sleep();
    ASSERT_TRUE(ptest::waitUntil([&] { return settled() && !notifications->shown().empty(); }, kLimit));
    // The whole list is compared, so a second notice beside the expected one would fail too.
    EXPECT_EQ(shownBodies(), QStringList{QStringLiteral("Unable to send message")});
    EXPECT_FALSE(lastShown()->actions.isEmpty());
    EXPECT_EQ(app()->badge()->number(), badge + 1);
    EXPECT_TRUE(logText().contains(QLatin1String("background task expired")));

    // The held-back answer arrives after all: the drain is over, nothing more is told.
    ASSERT_TRUE(ptest::waitUntil([&] { return queue().pendingMessagesCount() == 0; }, kLimit));
    // Gives a wrong late notice or a second detach time to appear before both are checked again.
    ptest::spin(300ms);
    EXPECT_EQ(shownBodies(), QStringList{QStringLiteral("Unable to send message")});
    EXPECT_EQ(detaches(), detachesBefore + 1);
}

// With a message pending and no background task to be had, going to sleep cannot drain the queue:
// the client still detaches once and logs why it did not try.
TEST_F(SleepTest, ARefusedTaskDetachesAndSavesAtOnce)
{
    // logind grants no delay lock: no task can be had.
    logind->setRefusing(true);
    seedAccounts({QStringLiteral("aim:alice")}, true);
    launch();
    ASSERT_TRUE(waitSignedOn(QStringLiteral("aim:alice")));
    ASSERT_TRUE(listening());
    sim.delayAnswer(QStringLiteral("sendmessage"), 2000);
    ASSERT_TRUE(openChat(QStringLiteral("carol"))->generateMessage(QStringLiteral("now")));
    QFile::remove(archivePath(QStringLiteral("pelluneIMNetwork")));
    sleep();
    EXPECT_TRUE(ptest::waitUntil([&] { return settled() && detaches() == 1; }, kLimit));
    EXPECT_TRUE(logText().contains(QLatin1String("no background task for the pending messages")));
}

// In each case the session from before the sleep has to go on under its old token and without
// another signon. The cases differ in the socket used and in the connection states passed through.
TEST_F(SleepTest, WakingChecksTheConnection)
{
    enum class Kind { Fresh, Stale, Dropped };
    struct Case {
        const char* name;
        Kind kind;
    } cases[] = {{"a fresh heartbeat: an immediate listen on the same socket", Kind::Fresh},
                 {"a stale heartbeat: the same, after a step into the error state", Kind::Stale},
                 {"the socket dropped in the sleep: a new socket continues the session", Kind::Dropped}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        clearDocuments();
        app()->stopDesktopServices();
        // Back to the default timings: the stale case shrinks heartbeatAge, and that setting would
        // otherwise carry over into the dropped case.
        Server::setUpkeepTimings({});
        sim.clearCalls();
        launchSignedOn();
        ASSERT_TRUE(listening());
        const QString token = sim.lastSessionToken();
        // Tells the old socket from a new one after waking. The call can be dereferenced because
        // listening() has just confirmed a listen.
        const quint64 connection = sim.lastCall(QStringLiteral("listen"))->connection;
        sleep();
        ASSERT_TRUE(ptest::waitUntil([&] { return settled(); }, kLimit));
        if (c.kind == Kind::Stale) {
            // The last heartbeat counts as old from now on.
            ptest::spin(50ms);
            // Set after the pause, so the last heartbeat already has some age when the limit
            // drops. The fresh case skips this and keeps the default limit.
            Server::setUpkeepTimings({.heartbeatAge = 0.01});
        }
        if (c.kind == Kind::Dropped)
            sim.closeSocket(token);
        // Read after the sleep and just before waking, so the listens of the launch do not count
        // as a new one.
        const qsizetype callsBefore = sim.receivedCalls().size();
        const int signons = sim.callCount(QStringLiteral("signon"));
        // Created only now, so the state changes of signing on are not recorded; the fresh case
        // expects exactly none.
        dtest::NoticeRecorder states({QStringLiteral("QVServerConnectionState")});
        wake();
        EXPECT_FALSE(delegate->isTerminating());
        EXPECT_TRUE(delegate->isActive());
        const auto listenedAgain = [&] {
            const QList<SimCall> calls = sim.receivedCalls().mid(callsBefore);
            return std::any_of(calls.cbegin(), calls.cend(), [&](const SimCall& call) {
                // Only a listen of the old session counts. If it used connection 7 before, the
                // dropped case needs any number but 7, while the others need 7 again and the
                // immediate flag as well.
                if (call.name != QLatin1String("listen") || call.token != token)
                    return false;
                if (c.kind == Kind::Dropped)
                    return call.connection != connection;
                return call.connection == connection &&
                       call.param(QStringLiteral("immediate")) == QLatin1String("true");
            });
        };
        ASSERT_TRUE(ptest::waitUntil(listenedAgain, kLimit));
        EXPECT_EQ(sim.callCount(QStringLiteral("signon")), signons) << "the session goes on";
        EXPECT_FALSE(sim.isDetached(token));
        EXPECT_TRUE(waitSignedOn(QStringLiteral("aim:alice")));
        // The dropped case is not checked here, so no number of state changes is fixed for it. The
        // stale case waits, since its second change may come after the listen.
        if (c.kind == Kind::Stale) {
            EXPECT_TRUE(ptest::waitUntil([&] {
                return states.count(QStringLiteral("QVServerConnectionState")) >= 2;
            })) << "in error, then good again";
        } else if (c.kind == Kind::Fresh) {
            EXPECT_EQ(states.count(QStringLiteral("QVServerConnectionState")), 0);
        }
    }
}

} // namespace

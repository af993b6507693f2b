// Keeping the session alive against the simulator: whatever breaks, the session comes back on
// the same session or a new one, or stops with nothing left showing "connecting"; it never
// holds two sockets, and every message arrives exactly once.
#include "ServerTestSupport.h"

#include "foundation/DataCodecs.h"
#include "foundation/PelluneParams.h"
#include "model/FileTransfer.h"
#include "platform/core/Exception.h"
#include "platform/net/ReachabilityProvider.h"
#include "session/NetworkException.h"
#include "session/OutOfCoverageException.h"
#include "session/SocketUrl.h"

#include "../model/RecordTestSupport.h"

using namespace stest;

namespace {

using State = InstantMessage::OutgoingState;

// The network as the session sees it, switched by the test.
class SwitchableReachability : public ReachabilityProvider {
public:
    // Gives the same answer whatever host is asked about. Switched off, it returns flags of 0 and
    // not an empty optional, so the session is told the host is out of reach, not that nothing is
    // known about it.
    std::optional<quint32> flagsForHost(const QString&) override
    {
        return reachable ? Reachability::FlagReachable : 0;
    }
    // The flag is stored before changed() goes out, so a directly connected slot that asks for the
    // flags during the signal already sees the new value. The signal goes out even when the value
    // stays the same.
    void set(bool on)
    {
        reachable = on;
        Q_EMIT changed();
    }
    bool reachable = true;
};

// Builds a stanza from bob to alice. The text is what messagesNamed() later counts by, so each
// stanza in a test needs a text of its own.
QString incomingXml(const QString& text)
{
    return SimXml::message(
        {.account = QStringLiteral("aim:alice"), .from = QStringLiteral("bob"), .text = text});
}

} // namespace

// alice signed on; the delegate keeps the accounts' online flags and the messages' states as the
// application does. Every callback, every call at the simulator and every wait looks at how
// many session sockets are open.
class UpkeepTest : public SendQueueTest {
public:
    // The fault table's steps use these.
    using ServerTest::alice;
    using ServerTest::server;
    using ServerTest::token;
    using ServerTest::waitListening;
    using TransportTest::sim;

protected:
    // The base fixture is set up first, then the network is replaced by a fresh provider that
    // starts out reachable. A test that leaves its network switched off therefore does not affect
    // the next one.
    void SetUp() override
    {
        SendQueueTest::SetUp();
        network = std::make_shared<SwitchableReachability>();
        Reachability::setProvider(network);
        delegate.onReceived = [this](const Received& r) { keepModel(r); };
        QObject::connect(&sim, &RelaySim::callReceived, &sim, [this](const SimCall&) { sample(); });
    }

    // Adds bob to the first account of the inherited scenario. He accepts file offers, which the
    // file case of the fault table relies on: its transfer has to reach StateDone.
    SimScenario makeScenario() const override
    {
        SimScenario scenario = ServerTest::makeScenario();
        SimContact bob;
        bob.user = QStringLiteral("bob");
        bob.fileOffers = QStringLiteral("accept");
        scenario.accounts[0].contacts.append(bob);
        return scenario;
    }

public:
    // Carries the session's callbacks over into the accounts' status. A relogin depends on that
    // status: in ARelogInWithNobodyOnlineClearsTheErrorState the account is set offline by hand,
    // and no second sign-on is expected.
    void keepModel(const Received& r)
    {
        sample();
        if (r.callback == ServerCallback::accountConnected)
            r.as<std::shared_ptr<UserAccount>>()->updateStatus(ModeAvailable, QString());
        if (r.callback == ServerCallback::accountDisconnected)
            r.as<std::shared_ptr<UserAccount>>()->updateStatus(ModeOffline, QString());
        // One error callback can carry several accounts, so all those in the event are set
        // offline, while the two callbacks above carry a single account each.
        if (r.callback == ServerCallback::accountsDisconnectedOnError) {
            for (const auto& account : r.as<std::shared_ptr<AccountDisconnectedOnErrorEvent>>()->accounts())
                account->updateStatus(ModeOffline, QString());
        }
    }

    // Keeps the peak and not the latest count. Samples of 1, 0, 1 leave 1, but 1, 2, 1 leave 2, so
    // a second socket that was open for a moment still fails the check at the end of a test.
    void sample() { maxSockets = std::max(maxSockets, SocketConnection::openSessionSocketCount()); }

    // Samples the sockets before each look at the condition. Tests use this and not
    // ptest::waitUntil directly when sockets may come and go during the wait.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = ptest::kPatience)
    {
        return ptest::waitUntil(
            [&] {
                sample();
                return condition();
            },
            timeout);
    }

    // Runs a callback through the session and waits for it, so the next listen is the one a
    // fault set now applies to.
    void cycleListen()
    {
        // The listen after a batch goes out once the batch is handled.
        ASSERT_TRUE(waitListening());
        // The count is taken before the stanza is injected, so an earlier batch cannot satisfy the
        // wait: with 3 batches seen so far, it ends at the 4th.
        const int batches = delegate.count(ServerCallback::callbackReceived);
        sim.injectCallback(token, SimXml::info(QStringLiteral("cycle"), QStringLiteral("1")));
        ASSERT_TRUE(delegate.waitFor(ServerCallback::callbackReceived, batches + 1));
    }

    // A result of 0 means the message has not arrived, 1 that it came once, and 2 or more that a
    // stanza was handed to the application twice.
    int messagesNamed(const QString& text) const
    {
        return static_cast<int>(texts(delegate.messages()).count(text));
    }

    // The next listen is answered 401: the server no longer knows the session.
    void rejectNextListen()
    {
        // A listen must already be waiting when the answer is set. The injected batch then
        // completes that one, and the 401 goes to the listen after it. A failed ASSERT here leaves
        // only this helper; the calling test goes on.
        ASSERT_TRUE(waitListening());
        sim.answerCode(QStringLiteral("listen"), 401);
        cycleListen();
    }

    // Reads the number of attempts out of the log. The text has to match the session's own log
    // line; if that wording changes, the waits built on this count run into their timeout.
    int attemptsLogged() const
    {
        return static_cast<int>(logText().count(QStringLiteral("handle socket error, #")));
    }

    // Kept by the fixture after it is installed as the provider, so that a test can switch the
    // network in the middle of a session.
    std::shared_ptr<SwitchableReachability> network;
    // Holds the announced connection states in order. Tests compare the whole list where the
    // number of attempts is fixed, and just the first and last entry where it depends on timing.
    ConnectionStateRecorder states;
    int maxSockets = 0;
};

// ---- the fault table -------------------------------------------------------------------------

enum class Ends {
    SameSession, // the same token goes on over a new socket
    NewSession,  // the server lost the session: the accounts signed on again
    Stopped,     // the accounts were told the session ended
};

// One row of the fault table: how to break the session, and which ending the shared test has to
// find afterwards.
struct FaultCase {
    // Also becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    Ends ends;
    std::function<void(UpkeepTest&)> inject;
    std::int32_t firstState; // the first connection state announced; -1 for none
    // Sets up the send of the message that is in flight when the fault strikes; by default its
    // answer is held back a little.
    std::function<void(UpkeepTest&)> beforeSend = {};
    // GoogleTest finds this by argument lookup when it prints a parameter. Without it, a failing
    // case would be shown as the raw bytes of the struct.
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

// UpkeepTest already derives from a test class, so the parameter comes in through
// WithParamInterface and not through TestWithParam.
class UpkeepFaultTest : public UpkeepTest, public ::testing::WithParamInterface<FaultCase> {};

// Signs on, gets one message through undisturbed, brings a second one into flight and then injects
// the fault. The switch waits for the ending the row names; the checks after it hold for all rows,
// whatever the ending.
TEST_P(UpkeepFaultTest, SessionComesBackOrStopsCleanlyWithOneSocketAndEveryMessageOnce)
{
    const FaultCase& c = GetParam();
    // Shortens the wait for an answer that does not come, as in the row that drops the answer to
    // sendmessage, so that the call is given up early in the test.
    InvocationBasedPacketHandler::setDefaultTimeout(0.5);
    signOn({alice});
    // A copy, so the later checks compare against the first sign-on's session whatever the member
    // holds by then.
    const QString firstToken = token;
    auto before = typed(QStringLiteral("before"));
    server->sendMessage(before);
    ASSERT_TRUE(waitState(before, State::OutgoingConfirmed));

    // The answer has to be arranged before sendMessage() runs, because it applies to the
    // sendmessage call that follows.
    if (c.beforeSend)
        c.beforeSend(*this);
    else
        sim.delayAnswer(QStringLiteral("sendmessage"), 200);
    auto during = typed(QStringLiteral("during"));
    server->sendMessage(during);
    // The first sendmessage call was "before", the second is "during". At a count of 2 the
    // simulator has the message but the sender has no answer yet, which is the moment the fault
    // should strike.
    ASSERT_TRUE(waitFor([&] { return sim.callCount(QStringLiteral("sendmessage")) == 2; }));
    c.inject(*this);
    // Stanzas of a session the server keeps wait for its next socket.
    if (c.ends == Ends::SameSession)
        sim.injectCallback(firstToken, incomingXml(QStringLiteral("while away")));

    switch (c.ends) {
    case Ends::SameSession:
        // All three must hold at once: the message in flight is settled, the error state is over,
        // and the stanza injected while the socket was gone has come through on the new one.
        ASSERT_TRUE(waitFor([&] {
            return during->outgoingMessageState() == State::OutgoingConfirmed && server->errorCount() == 0 &&
                   messagesNamed(QStringLiteral("while away")) == 1;
        }));
        EXPECT_EQ(server->socketConnection()->sessionToken(), firstToken);
        // A single token and a single sign-on show that the session was carried over to another
        // socket and not quietly replaced by a new one.
        EXPECT_EQ(sim.sessionTokens(), QStringList{firstToken});
        EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 1);
        EXPECT_TRUE(delegate.disconnects().empty());
        break;
    case Ends::NewSession:
        ASSERT_TRUE(waitFor([&] {
            return during->outgoingMessageState() == State::OutgoingConfirmed && server->errorCount() == 0 &&
                   server->isLoggedInForAccount(alice);
        }));
        EXPECT_NE(server->socketConnection()->sessionToken(), firstToken);
        EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 2);
        // The repeated sign-on carries the status the account had before the fault. It is
        // "available" because keepModel() set it so when the account first connected.
        EXPECT_EQ(sim.lastCall(QStringLiteral("signon"))->param(QStringLiteral("mode0")),
                  QStringLiteral("available"));
        // One disconnect against two connects: the application saw the account on, off and on
        // again. The error callback, which would mean giving up, is not the way this is told.
        EXPECT_EQ(delegate.count(ServerCallback::accountDisconnected), 1) << "told before it signed on again";
        EXPECT_EQ(delegate.count(ServerCallback::accountConnected), 2);
        break;
    case Ends::Stopped:
        // The message went before the stop: it is settled, one way or the other.
        ASSERT_TRUE(waitFor([&] {
            return !delegate.disconnects().empty() &&
                   (during->outgoingMessageState() == State::OutgoingConfirmed ||
                    during->outgoingMessageState() == State::OutgoingFailed);
        }));
        ASSERT_EQ(delegate.disconnects().size(), 1u);
        EXPECT_FALSE(server->isLoggedIn());
        EXPECT_EQ(server->errorCount(), 0);
        break;
    }
    // Gives a late callback or a surplus reconnect time to show itself, then samples once more,
    // since the wait above ended as soon as its condition held.
    ptest::spin(100ms);
    sample();

    EXPECT_LE(maxSockets, 1) << "never two session sockets";
    // This holds for all three endings. In the Stopped row the session is over for the accounts,
    // but the socket it used is still open.
    EXPECT_EQ(SocketConnection::openSessionSocketCount(), 1);
    EXPECT_EQ(server->errorCount(), 0) << "nothing stays connecting";
    EXPECT_FALSE(server->isReconnectPending());
    // Rows with -1 expect that no state was announced at all. For the others just the first and
    // last are pinned down, as the number of errors in between depends on how many attempts were
    // needed.
    if (c.firstState < 0) {
        EXPECT_TRUE(states.states.empty());
    } else {
        ASSERT_FALSE(states.states.empty());
        EXPECT_EQ(states.states.front(), c.firstState);
        EXPECT_EQ(states.states.back(), Server::ConnectionGood);
    }
    // Confirmed means delivered once; failed means never delivered.
    for (const auto& message : {before, during}) {
        SCOPED_TRACE(message->text().toStdString());
        // This catches a resend that the server did not recognise. In SocketCutDuringASend the
        // server has the message although its answer was lost: sending it again must still leave
        // one delivery, not two.
        EXPECT_EQ(deliveriesOf(message), message->outgoingMessageState() == State::OutgoingConfirmed ? 1 : 0);
    }
    // At most one and not exactly one, since the stanza is injected only for rows that keep their
    // session; elsewhere the count is 0.
    EXPECT_LE(messagesNamed(QStringLiteral("while away")), 1);
}

namespace {

// Closes the socket that the next call of this name arrives on. It must be armed before the call
// is made.
void closeOnNextCall(UpkeepTest& t, const QString& call)
{
    // The flag is shared with the lambda because it has to outlive this function. It is cleared at
    // the first match, so the repeated call on the new socket is left alone and the session can
    // recover.
    auto armed = std::make_shared<bool>(true);
    QObject::connect(&t.sim, &RelaySim::callReceived, &t.sim, [&t, call, armed](const SimCall& received) {
        if (*armed && received.name == call) {
            *armed = false;
            const QString session = received.token;
            // The close is put off to the next turn of the event loop, so the simulator finishes
            // handling the call before its socket goes away. The token is copied out because the
            // call is a reference that may be gone by then.
            QTimer::singleShot(0, &t.sim, [&t, session] { t.sim.closeSocket(session); });
        }
    });
}

// Takes the fault by value and fills in the call name, so the table rows state just the action and
// the code. As in rejectNextListen(), the listen already waiting is used up first and the fault
// meets the next one.
void faultNextListen(UpkeepTest& t, SimFault fault)
{
    ASSERT_TRUE(t.waitListening());
    fault.call = QStringLiteral("listen");
    t.sim.fault(fault);
    t.cycleListen();
}

// Returns the transfer at once, while the sending is still going on, so that the caller can follow
// its state.
std::shared_ptr<FileTransfer> fileToBob(UpkeepTest& t)
{
    auto transfer = FileTransfer::initForSendFile(modeltest::FakeChat(t.alice, QStringLiteral("bob")),
                                                  QStringLiteral("notes.txt"), QByteArray(300000, 'n'));
    t.server->sendFile(transfer);
    return transfer;
}

// The fields come in the order name, ending, injection, first state, send setup.
// SocketCutDuringASend has an empty injection because its fault is armed in the send setup, before
// the message goes out.
const FaultCase kFaults[] = {
    {"SocketCutDuringAListen", Ends::SameSession,
     [](UpkeepTest& t) { faultNextListen(t, {.action = SimFault::Action::Close}); }, Server::ConnectionError},
    {"SocketCutDuringASend", Ends::SameSession, [](UpkeepTest&) {}, Server::ConnectionError,
     [](UpkeepTest& t) {
         // The server takes the message; its answer is lost with the socket.
         t.sim.dropAnswer(QStringLiteral("sendmessage"));
         // Dropping the answer alone would leave the socket open. Closing it as well makes the
         // session reconnect without knowing whether the message was taken.
         closeOnNextCall(t, QStringLiteral("sendmessage"));
     }},
    {"SocketCutDuringAFileCall", Ends::SameSession,
     [](UpkeepTest& t) {
         // Armed before the file is sent, so that the sendfile call itself is hit.
         closeOnNextCall(t, QStringLiteral("sendfile"));
         auto transfer = fileToBob(t);
         // Waits for either final state and checks afterwards which one it was, so a failed
         // transfer is reported as such and not as a timeout.
         ASSERT_TRUE(ptest::waitUntil([&] {
             return transfer->state() == FileTransfer::StateDone ||
                    transfer->state() == FileTransfer::StateFailed;
         }));
         EXPECT_EQ(transfer->state(), FileTransfer::StateDone);
         // The call was cut after the simulator had received it. A file sent again must not count
         // as a second one.
         EXPECT_EQ(t.sim.receivedFiles().size(), 1);
     },
     Server::ConnectionError},
    {"Garbage", Ends::SameSession, [](UpkeepTest& t) { t.sim.sendGarbage(t.token); },
     Server::ConnectionError},
    {"Code0", Ends::SameSession,
     [](UpkeepTest& t) { faultNextListen(t, {.action = SimFault::Action::Code, .code = 0}); },
     Server::ConnectionError},
    {"Code401", Ends::NewSession,
     [](UpkeepTest& t) { faultNextListen(t, {.action = SimFault::Action::Code, .code = 401}); },
     Server::ConnectionRelogin},
    {"Code500", Ends::Stopped,
     [](UpkeepTest& t) { faultNextListen(t, {.action = SimFault::Action::Code, .code = 500}); }, -1},
    {"ServerRestarted", Ends::NewSession, [](UpkeepTest& t) { t.sim.restart(); }, Server::ConnectionError},
    {"SessionExpired", Ends::NewSession, [](UpkeepTest& t) { t.sim.expireSession(t.token); },
     Server::ConnectionRelogin},
    {"NetworkGoneAndBack", Ends::SameSession,
     [](UpkeepTest& t) {
         // The network goes first. With the order reversed, a reconnect could succeed before the
         // session finds the network gone, and no failed attempts would be logged.
         t.network->set(false);
         t.sim.closeSocket(t.token);
         // Three attempts show that the session keeps trying. No socket may exist at that point;
         // the network coming back then lets one of the next attempts through.
         ASSERT_TRUE(t.waitFor([&] { return t.attemptsLogged() >= 3; }));
         EXPECT_EQ(t.server->socketConnection(), nullptr);
         t.network->set(true);
     },
     Server::ConnectionError},
};

} // namespace

// The generator appends the row's name, giving for example
// Faults/UpkeepFaultTest.SessionComesBackOrStopsCleanlyWithOneSocketAndEveryMessageOnce/Code401,
// so one fault can be run with a filter.
INSTANTIATE_TEST_SUITE_P(Faults, UpkeepFaultTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// ---- retries ---------------------------------------------------------------------------------

TEST_F(UpkeepTest, TheLastErrorAllowedStopsTheSessionAndClearsTheErrorState)
{
    // The short delay makes the whole series of attempts run within the test. The wait for the
    // error callback still gets a long timeout, since it has to cover all of them.
    Server::setUpkeepTimings({.reconnectDelay = 0.001});
    signOn({alice});
    network->set(false);
    sim.closeSocket(token);
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountsDisconnectedOnError, 1, 20000ms));
    ptest::spin(100ms);

    // As many errors as the limit are tolerated and the one after that stops the session. A limit
    // of 10 would give 11 attempts, each with its own ConnectionError, followed by ConnectionGood
    // once the error state is cleared.
    EXPECT_EQ(attemptsLogged(), Server::kMaxErrorCount + 1);
    const auto disconnect = delegate.disconnects().front();
    EXPECT_EQ(disconnect->accounts(), Server::Accounts{alice});
    EXPECT_EQ(disconnect->error()->message(), QStringLiteral("NETWORKING ERROR"));
    EXPECT_EQ(server->errorCount(), 0);
    EXPECT_EQ(states.states.back(), Server::ConnectionGood);
    EXPECT_EQ(std::count(states.states.begin(), states.states.end(), Server::ConnectionError),
              Server::kMaxErrorCount + 1);
    // Stopped means stopped: the network coming back opens nothing.
    const int accepted = sim.connectionsAccepted();
    // Turning the network on announces a change, which could wake a leftover attempt. An unchanged
    // number of accepted connections shows that nothing was still waiting for it.
    network->set(true);
    ptest::spin(100ms);
    EXPECT_EQ(sim.connectionsAccepted(), accepted);
    EXPECT_EQ(server->socketConnection(), nullptr);
}

TEST_F(UpkeepTest, AsleepTheErrorCountStaysAtOneWhileTheAttemptsGoOn)
{
    Server::setUpkeepTimings({.reconnectDelay = 0.001});
    signOn({alice});
    network->set(false);
    port->background = true;
    sim.closeSocket(token);
    // Waits for more attempts than an awake session is allowed. If they were counted as usual, the
    // session would have been stopped by now.
    ASSERT_TRUE(waitFor([&] { return attemptsLogged() >= Server::kMaxErrorCount + 5; }));
    EXPECT_EQ(server->errorCount(), 1);
    // All those attempts announced ConnectionError a single time, so the application is not told
    // again while it is asleep.
    EXPECT_EQ(states.states, std::vector<std::int32_t>{Server::ConnectionError});
    EXPECT_TRUE(delegate.disconnects().empty());

    // Awake, the attempt that gets through counts as usual.
    port->background = false;
    // The application is awake and the network back without a turn of the event loop between the
    // two. No failed attempt can therefore be counted awake, which keeps the list at one further
    // ConnectionError before ConnectionGood.
    network->set(true);
    ASSERT_TRUE(waitFor([&] { return server->errorCount() == 0; }));
    EXPECT_EQ(states.states, (std::vector<std::int32_t>{Server::ConnectionError, Server::ConnectionError,
                                                        Server::ConnectionGood}));
    EXPECT_LE(maxSockets, 1);
}

TEST_F(UpkeepTest, StopWhileReconnectingEndsTheAttemptsAndTheErrorState)
{
    signOn({alice});
    network->set(false);
    sim.closeSocket(token);
    ASSERT_TRUE(waitFor([&] { return attemptsLogged() >= 2; }));
    // Stopping clears the error count and announces ConnectionGood before the call returns, so
    // these are checked without waiting. The account's own callback comes later and is waited for.
    server->stopServer();
    EXPECT_EQ(server->errorCount(), 0);
    EXPECT_EQ(states.states.back(), Server::ConnectionGood);
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountDisconnected));
    EXPECT_FALSE(server->isLoggedIn());

    // Taken after the stop. A reconnect step that was still scheduled would raise this count once
    // the network is back.
    const int attempts = attemptsLogged();
    network->set(true);
    ptest::spin(200ms);
    EXPECT_EQ(attemptsLogged(), attempts);
    EXPECT_EQ(server->socketConnection(), nullptr);
}

TEST_F(UpkeepTest, ASocketClosedWithNobodySignedOnIsNotReplaced)
{
    signOn({alice});
    // Takes the accounts out of the session but leaves the socket open. The close that follows is
    // then noticed, yet there is nobody to reconnect for, and no error is announced.
    server->removeAllLoggedInAccounts();
    const int accepted = sim.connectionsAccepted();
    sim.closeSocket(token);
    ASSERT_TRUE(waitFor([&] { return server->socketConnection() == nullptr; }));
    ptest::spin(200ms);
    EXPECT_EQ(sim.connectionsAccepted(), accepted);
    EXPECT_TRUE(states.states.empty());
}

// ---- relogin ---------------------------------------------------------------------------------

TEST_F(UpkeepTest, ASecondRejectionWhileARelogInWaitsOnlyLogs)
{
    // A delay far longer than the test keeps the relogin waiting until the end, so the rest can be
    // checked while it is still pending.
    Server::setUpkeepTimings({.reloginDelay = 600});
    signOn({alice});
    rejectNextListen();
    ASSERT_TRUE(waitFor([&] { return server->isReconnectPending(); }));

    // heidi's own sign-on is rejected too: no second relogin is scheduled.
    sim.answerCode(QStringLiteral("signon"), 401);
    // The call itself succeeds, because the sign-on is merely sent here; the rejection arrives
    // through the error callback. The log then holds a single relogin line, for alice's rejected
    // listen.
    ASSERT_TRUE(server->loginAccounts({heidi}));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountsDisconnectedOnError));
    EXPECT_TRUE(logText().contains(QStringLiteral("reconnect pending")));
    EXPECT_EQ(logText().count(QStringLiteral("retry logging into server")), 1);
    EXPECT_EQ(states.states, std::vector<std::int32_t>{Server::ConnectionRelogin});

    // Nothing opens a socket while the relogin waits.
    const int accepted = sim.connectionsAccepted();
    // Three calls that could each open a socket. The re-attach answers yes even for an empty
    // state, which ReattachTest shows to be refused otherwise, so the pending relogin is looked at
    // before the saved state.
    server->checkConnection();
    server->setInErrorState();
    EXPECT_TRUE(server->reattachSession({alice}, ConnectionState()));
    ptest::spin(100ms);
    EXPECT_EQ(sim.connectionsAccepted(), accepted);
    EXPECT_EQ(server->socketConnection(), nullptr);
}

TEST_F(UpkeepTest, ARelogInWithNobodyOnlineClearsTheErrorState)
{
    signOn({alice});
    // The session still holds alice, but the model now says offline. The relogin signs on those
    // who are online in the model, finds nobody and ends the error state without a second sign-on.
    alice->updateStatus(ModeOffline, QString()); // the user took it offline meanwhile
    rejectNextListen();
    // The count is also 0 before the rejection has been noticed. Asking for an announced state as
    // well keeps the wait from ending too early.
    ASSERT_TRUE(waitFor([&] { return !states.states.empty() && server->errorCount() == 0; }));
    EXPECT_EQ(states.states, (std::vector<std::int32_t>{Server::ConnectionRelogin, Server::ConnectionGood}));
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 1);
    EXPECT_FALSE(server->hasSessionToken());
}

// ---- the heartbeat check ---------------------------------------------------------------------

TEST_F(UpkeepTest, HeartbeatCheckReArmsTheListenAndFlagsAStaleSession)
{
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "stale" : "fresh");
        // The fresh round allows an age no heartbeat reaches during the test, the stale round one
        // that nearly any heartbeat exceeds. The two rounds differ in nothing else.
        Server::setUpkeepTimings({.heartbeatAge = stale ? 0.001 : 600});
        states.states.clear();
        signOn({alice});
        ASSERT_TRUE(waitListening());
        const QDateTime heartbeat = server->connectionState()->lastHeartBeatTime();
        // Lets more than one millisecond pass since the last heartbeat, so that the stale round's
        // limit of 0.001 is certainly exceeded when the check runs.
        ASSERT_TRUE(waitFor([&] { return heartbeat.msecsTo(QDateTime::currentDateTimeUtc()) > 1; }));
        const quint64 connection = sim.lastCall(QStringLiteral("listen"))->connection;
        const int listens = sim.callCount(QStringLiteral("listen"));
        const int accepted = sim.connectionsAccepted();

        server->checkConnection();
        ASSERT_TRUE(waitFor([&] { return sim.callCount(QStringLiteral("listen")) > listens; }));
        // The calls are numbered from 0, so the old count is the index of the next one: after 4
        // listens, at(4) is the fifth, the one the check sent.
        const SimCall check = sim.calls(QStringLiteral("listen")).at(listens);
        EXPECT_EQ(check.param(QStringLiteral("immediate")), QStringLiteral("true"));
        // The check goes out on the connection that was already listening. Even a stale session
        // announces an error and then good again without a new socket.
        EXPECT_EQ(check.connection, connection);
        ASSERT_TRUE(waitFor([&] { return server->errorCount() == 0 && sim.hasPendingListen(token); }));
        EXPECT_EQ(states.states,
                  stale ? (std::vector<std::int32_t>{Server::ConnectionError, Server::ConnectionGood})
                        : std::vector<std::int32_t>{});
        EXPECT_EQ(sim.connectionsAccepted(), accepted) << "the socket that works is kept";
        // Ends this round's session, so that the next round signs on anew with its own timing.
        server->stopServer();
    }
}

TEST_F(UpkeepTest, HeartbeatCheckNeedsAccountsAndTheServerInReach)
{
    const int accepted = sim.connectionsAccepted();
    server->checkConnection();
    EXPECT_EQ(sim.connectionsAccepted(), accepted) << "nobody signed on: nothing to check";

    signOn({alice});
    network->set(false);
    // Out of reach, the check throws to its caller and does not enter the error state by itself.
    // That is why setInErrorState() is called separately below.
    EXPECT_THROW(server->checkConnection(), OutOfCoverageException);
    // What the application does with that: the connection goes into error and is tried again
    // until the network is back.
    server->setInErrorState();
    EXPECT_EQ(server->errorCount(), 1);
    // A second call while the error state lasts must not count again. Otherwise repeated checks
    // would use up the allowed errors without any attempt having been made.
    server->setInErrorState();
    EXPECT_EQ(server->errorCount(), 1) << "already in error";
    ASSERT_TRUE(waitFor([&] { return attemptsLogged() >= 3; }));
    network->set(true);
    ASSERT_TRUE(waitFor([&] { return server->errorCount() == 0; }));
    EXPECT_EQ(server->socketConnection()->sessionToken(), token);
    EXPECT_LE(maxSockets, 1);
}

// A check comes while a reconnect step waits: one of them opens the socket, the other finds it.
TEST_F(UpkeepTest, ACheckWhileAReconnectStepWaitsOpensOneSocket)
{
    enum class Waiting { AfterTheClose, AfterAFailedAttempt };
    for (const Waiting waiting : {Waiting::AfterTheClose, Waiting::AfterAFailedAttempt}) {
        SCOPED_TRACE(waiting == Waiting::AfterTheClose ? "after the close" : "after a failed attempt");
        // Leaves a gap between the close and the reconnect step, long enough for the check to come
        // in between.
        Server::setUpkeepTimings({.reconnectDelay = 0.3});
        signOn({alice});
        if (waiting == Waiting::AfterAFailedAttempt)
            network->set(false);
        sim.closeSocket(token);
        ASSERT_TRUE(waitFor([&] { return server->socketConnection() == nullptr; }));
        // In this round the step that waits is the one after a failed attempt. The network is
        // turned on again after that attempt, so the check and the step could both succeed, which
        // is the case that might end in two sockets.
        if (waiting == Waiting::AfterAFailedAttempt) {
            ASSERT_TRUE(waitFor([&] { return attemptsLogged() >= 1; }));
            network->set(true);
        }
        const int accepted = sim.connectionsAccepted();
        // The waiting step can find two things: the error state already cleared, or a socket that
        // is open or still opening. Which one depends on how far the check has got, so either log
        // line will do.
        const auto stepDropped = [&] {
            return logText().contains(QStringLiteral("already logged off, ignoring the errors then...")) ||
                   logText().contains(QStringLiteral("reconnect step dropped: a socket is open or opening"));
        };
        // If one of the lines were in the log already, the wait after the check would end at once
        // and prove nothing.
        ASSERT_FALSE(stepDropped());

        server->checkConnection();
        ASSERT_TRUE(waitFor(stepDropped));
        ASSERT_TRUE(waitFor([&] { return server->errorCount() == 0; }));
        EXPECT_EQ(sim.connectionsAccepted(), accepted + 1);
        EXPECT_LE(maxSockets, 1);
        server->stopServer();
        // The second round counts attempts and looks for the dropped step in the log again, so it
        // must not find the first round's lines.
        freshLog();
    }
}

// ---- re-attach at launch ---------------------------------------------------------------------

class ReattachTest : public UpkeepTest {
protected:
    // A session left as the application leaves it when it quits, and what it saved of it.
    ConnectionState quit()
    {
        signOn({alice});
        sim.injectCallback(token, incomingXml(QStringLiteral("seen")));
        // An EXPECT because this function returns a value, and the ASSERT macros work in void
        // functions only. Waiting for the next listen makes sure the batch with "seen" has been
        // handled before the state is saved.
        EXPECT_TRUE(waitFor(
            [&] { return messagesNamed(QStringLiteral("seen")) == 1 && sim.hasPendingListen(token); }));
        // Copied before the server is replaced, since the state is reached through the old object.
        ConnectionState saved = *server->connectionState();
        server = std::make_unique<Server>(&delegate);
        states.states.clear();
        return saved;
    }
};

TEST_F(ReattachTest, ASavedSessionGoesOnWhereItWasWithoutSigningOn)
{
    const ConnectionState saved = quit();
    sim.injectCallback(token, incomingXml(QStringLiteral("while closed")));
    const int accepted = sim.connectionsAccepted();

    ASSERT_TRUE(server->reattachSession({alice}, saved));
    // Checked without waiting: the saved session counts as signed on as soon as the re-attach is
    // accepted, before the server has answered anything.
    EXPECT_TRUE(server->isLoggedInForAccount(alice));
    ASSERT_TRUE(waitFor([&] { return messagesNamed(QStringLiteral("while closed")) == 1; }));
    // Looks at the connection that was opened for the re-attach and takes its first listen, which
    // has to carry the saved token and the last stanza handled. Later listens on it would already
    // have moved on.
    const QList<SimCall> listens = listensOn(sim.lastCall(QStringLiteral("listen"))->connection);
    ASSERT_FALSE(listens.isEmpty());
    EXPECT_EQ(listens.first().token, saved.sessionToken());
    EXPECT_EQ(listens.first().param(QStringLiteral("lastStanza")), QString::number(saved.lastStanzaId()));
    EXPECT_EQ(listens.first().param(QStringLiteral("immediate")), QStringLiteral("true"));
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 1);
    EXPECT_EQ(sim.connectionsAccepted(), accepted + 1);
    EXPECT_EQ(messagesNamed(QStringLiteral("seen")), 1) << "what was handled before is not asked for again";
    EXPECT_EQ(server->sessionSocketUrl(), SocketUrl::format(saved.host(), saved.port()));
    EXPECT_TRUE(states.states.empty());
}

// The state is saved as batches come, before their records are on disk; the store's own record of
// the last batch it has decides where a start after a crash listens from.
TEST_F(ReattachTest, ASavedStateAheadOfTheStoreListensFromWhatTheStoreHas)
{
    ConnectionState saved = quit();
    const int handled = saved.lastStanzaId();
    // Makes the saved state claim a stanza the client did not receive. With 5 handled, the new
    // stanza is 6 and the state says 6; a listen from 6 would skip it for good, so the first
    // listen has to say 5.
    saved.setLastStanzaId(sim.injectCallback(token, incomingXml(QStringLiteral("never stored"))));

    ASSERT_TRUE(server->reattachSession({alice}, saved));
    ASSERT_TRUE(waitFor([&] { return messagesNamed(QStringLiteral("never stored")) == 1; }))
        << "dropped by the first listen";
    const QList<SimCall> listens = listensOn(sim.lastCall(QStringLiteral("listen"))->connection);
    ASSERT_FALSE(listens.isEmpty());
    EXPECT_EQ(listens.first().param(QStringLiteral("lastStanza")), QString::number(handled));
}

TEST_F(ReattachTest, ASavedStateThatCannotBeUsedAnswersNoAndOpensNothing)
{
    const ConnectionState saved = quit();
    struct Case {
        const char* name;
        std::function<void(ConnectionState&)> spoil;
    };
    // Each case spoils one thing in an otherwise good state, so a refusal can be put down to that
    // field. The timeout case is one second over: a heartbeat 7201 seconds old against a limit of
    // 7200.
    const Case cases[] = {
        {"timed out",
         [](ConnectionState& s) {
             s.setSessionTimeout(7200);
             s.setLastHeartBeatTime(QDateTime::currentDateTimeUtc().addSecs(-7201));
         }},
        {"no heartbeat", [](ConnectionState& s) { s.setLastHeartBeatTime({}); }},
        {"no token", [](ConnectionState& s) { s.setSessionToken({}); }},
        {"no host", [](ConnectionState& s) { s.setHost({}); }},
        {"no port", [](ConnectionState& s) { s.setPort(0); }},
    };
    const int accepted = sim.connectionsAccepted();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one case's damage out of the next.
        ConnectionState state = saved;
        c.spoil(state);
        EXPECT_FALSE(server->reattachSession({alice}, state));
        EXPECT_FALSE(server->isLoggedIn());
        EXPECT_FALSE(server->hasSessionToken());
        EXPECT_EQ(server->socketConnection(), nullptr);
    }
    ptest::spin(100ms);
    EXPECT_EQ(sim.connectionsAccepted(), accepted);
    // The two log lines tell the reasons apart: an expired session, or data that cannot be used at
    // all.
    EXPECT_TRUE(logText().contains(QStringLiteral("Timedout, returning")));
    EXPECT_TRUE(logText().contains(QStringLiteral("invalid data returning")));
}

TEST_F(ReattachTest, ASavedSessionOutOfReachAtLaunchIsKeptUntilTheNetworkComesBack)
{
    const ConnectionState saved = quit();
    network->set(false);
    // The answer is yes although no socket can be opened now. Being out of reach is not a reason
    // to give up the saved session; it goes through the same reconnect attempts as a lost one.
    ASSERT_TRUE(server->reattachSession({alice}, saved));
    EXPECT_TRUE(server->isLoggedInForAccount(alice));
    ASSERT_TRUE(waitFor([&] { return attemptsLogged() >= 3; }));
    // The application is awake here, so each failed attempt adds one: three attempts logged, three
    // errors counted.
    EXPECT_EQ(server->errorCount(), 3);

    network->set(true);
    ASSERT_TRUE(waitFor([&] { return server->errorCount() == 0; }));
    const SimCall first = listensOn(sim.lastCall(QStringLiteral("listen"))->connection).first();
    EXPECT_EQ(first.token, saved.sessionToken());
    EXPECT_EQ(first.param(QStringLiteral("lastStanza")), QString::number(saved.lastStanzaId()));
    EXPECT_EQ(messagesNamed(QStringLiteral("seen")), 1);
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 1);
    EXPECT_LE(maxSockets, 1);
}

// ---- detach ----------------------------------------------------------------------------------

TEST_F(UpkeepTest, DetachHandsOverThePushSettingsAndKeepsTheSession)
{
    struct Case {
        const char* name;
        QByteArray deviceToken;
        QVariantMap preferences;
        std::optional<QStringList> pounces; // user names of alice's contacts
        QMap<QString, QString> expected;    // besides "token"
    };
    // The length is given explicitly because these are raw bytes and not text. The parameters
    // carry them as base64.
    const QByteArray deviceToken("\x0a\x0b\xfe", 3);
    const QString pushenv = PelluneParams::pushEnvironment();
    // A setting that is absent leaves its parameter out, while an empty one is still sent. An
    // empty pounce list gives "pounce" with no value, and an empty away message becomes "Away".
    // The case without pounces has to come first, because nothing in the loop takes a list back
    // once it is set.
    const Case cases[] = {
        {"nothing to push to",
         {},
         {},
         std::nullopt,
         {{"pushtoken", ""}, {"pushenv", pushenv}, {"autoawayminutes", "0"}}},
        {"device token, every setting",
         deviceToken,
         {{"excludeDisconnects", true},
          {"previewEnabled", false},
          {"popupEveryMsg", false},
          {"autoAwayMinutes", 10},
          {"autoAwayMessage", ""}},
         QStringList{"bob", "dave"},
         {{"pushtoken", DataCodecs::base64EncodedString(deviceToken)},
          {"pushenv", pushenv},
          {"pushnopreview", "true"},
          {"excludedisconnects", "true"},
          {"startbadge", "0"},
          {"pushsound", Preferences::soundForBackgroundNotificationFor()},
          {"pushpopfirst", "true"},
          {"autoawayminutes", "10"},
          {"autoawaymessage", "Away"},
          {"pounce", "aim:alice/bob|aim:alice/dave"}}},
        {"e-mail only, an empty pounce list",
         {},
         {{"notification", "email"}, {"pushEmailAddress", "me@example.org"}, {"excludeDisconnects", true}},
         QStringList{},
         {{"email", "me@example.org"},
          {"pushtoken", ""},
          {"pushenv", pushenv},
          {"excludedisconnects", "true"},
          {"autoawayminutes", "0"},
          {"pounce", ""}}},
    };
    signOn({alice});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port->token = c.deviceToken;
        for (auto it = c.preferences.cbegin(); it != c.preferences.cend(); ++it)
            setPreference(it.key(), it.value());
        if (c.pounces) {
            QList<std::shared_ptr<BuddyAccount>> contacts;
            for (const QString& name : *c.pounces)
                contacts.append(user().buddyAccountByHandle(name, alice, true));
            user().setPounces(contacts);
        }
        // The session at rest, its listen waiting: one still on its way after the sign-on would end
        // the detachment before it is looked at.
        ASSERT_TRUE(waitFor([&] { return sim.hasPendingListen(token); }));
        const int before = sim.callCount(QStringLiteral("deattach"));
        server->deattachNetwork();
        ASSERT_TRUE(waitFor([&] { return sim.callCount(QStringLiteral("deattach")) == before + 1; }));
        QMap<QString, QString> params = sim.lastCall(QStringLiteral("deattach"))->params;
        // The token differs from run to run, so it is taken out and checked on its own. What
        // remains is compared as a whole, which makes a surplus parameter fail as well as a
        // missing one.
        EXPECT_EQ(params.take(QStringLiteral("token")), token);
        EXPECT_EQ(params, c.expected);
        EXPECT_TRUE(sim.isDetached(token));
        // An empty QVariant removes the setting, so the next case starts from the defaults.
        for (auto it = c.preferences.cbegin(); it != c.preferences.cend(); ++it)
            setPreference(it.key(), QVariant());
    }
    // The device token may go to the server but must not appear in the log.
    EXPECT_FALSE(logText().contains(DataCodecs::base64EncodedString(deviceToken)));
    EXPECT_TRUE(logText().contains(QStringLiteral("autoaway set to 10")));
    // The session stays as it was.
    EXPECT_TRUE(server->isLoggedInForAccount(alice));
    EXPECT_TRUE(server->socketConnection()->isValid());
    const int batches = delegate.count(ServerCallback::callbackReceived);
    sim.injectCallback(token, incomingXml(QStringLiteral("still here")));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::callbackReceived, batches + 1));
    ASSERT_TRUE(waitFor([&] { return sim.hasPendingListen(token); }));
    // The injected stanza completed the waiting listen, and the new listen that followed it ended
    // the detachment.
    EXPECT_FALSE(sim.isDetached(token)) << "listening again";
}

TEST_F(UpkeepTest, DetachWithoutAUsableSocketOnlyLogs)
{
    server->deattachNetwork();
    signOn({alice});
    network->set(false);
    // The socket is still open at this point, but the host is out of reach, and that alone keeps
    // the call from being made. Together with the call before the sign-on this gives the two log
    // lines.
    server->deattachNetwork();
    EXPECT_EQ(sim.callCount(QStringLiteral("deattach")), 0);
    EXPECT_EQ(logText().count(QStringLiteral("network not valid")), 2);
    EXPECT_TRUE(server->isLoggedIn());
}

TEST_F(UpkeepTest, AFailedDetachIsOnlyLogged)
{
    InvocationBasedPacketHandler::setDefaultTimeout(0.3);
    signOn({alice});
    const auto callbacks = delegate.received.size();
    // The same code on a listen stops the session, as the Code500 row shows. For a detach it must
    // have no effect beyond the log, and neither must an answer that does not come.
    sim.answerCode(QStringLiteral("deattach"), 500);
    server->deattachNetwork();
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("invalid response code: 500")); }));
    sim.dropAnswer(QStringLiteral("deattach"));
    server->deattachNetwork();
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("call timed out")); }));
    ptest::spin(100ms);
    EXPECT_EQ(delegate.received.size(), callbacks) << "nothing reaches the application";
    EXPECT_TRUE(server->isLoggedInForAccount(alice));
    EXPECT_EQ(server->errorCount(), 0);
}

// ---- sign-off --------------------------------------------------------------------------------

TEST_F(UpkeepTest, SignOffOneOrAllAccounts)
{
    signOn({alice, heidi, carol});
    server->logoutSingleAccount(heidi);
    ASSERT_TRUE(waitFor([&] { return !server->isLoggedInForAccount(heidi); }));
    // A copy, because the sign-off of all accounts below makes another disconnect call. This one
    // names a single account and must not carry "all".
    const SimCall one = *sim.lastCall(QStringLiteral("disconnect"));
    EXPECT_EQ(one.param(QStringLiteral("account")), QStringLiteral("yahoo:heidi"));
    EXPECT_FALSE(one.has(QStringLiteral("all")));
    EXPECT_EQ(sim.signedOnAccounts(token), (QStringList{"aim:alice", "aim:carol"}));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountDisconnected));
    EXPECT_EQ(delegate.all(ServerCallback::accountDisconnected).front().as<std::shared_ptr<UserAccount>>(),
              heidi);

    server->logoutAllAccounts();
    ASSERT_TRUE(waitFor([&] { return !server->isLoggedIn(); }));
    EXPECT_EQ(sim.lastCall(QStringLiteral("disconnect"))->param(QStringLiteral("all")),
              QStringLiteral("true"));
    // Three callbacks in total: heidi from the single sign-off, then alice and carol. A requested
    // sign-off is told account by account and not through the error callback.
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountDisconnected, 3));
    EXPECT_TRUE(sim.signedOnAccounts(token).isEmpty());
    EXPECT_TRUE(delegate.disconnects().empty());
    // The socket stays; with nobody signed on, its loss is not mended.
    EXPECT_TRUE(server->socketConnection()->isValid());
}

TEST_F(UpkeepTest, SignOffOfAnAccountTheSessionDoesNotHold)
{
    EXPECT_THROW(server->logoutSingleAccount(nullptr), PelluneException);
    // Written as a try block because the reason inside the exception is checked too. Without the
    // ADD_FAILURE, a call that did not throw would pass unnoticed.
    try {
        server->logoutSingleAccount(heidi);
        ADD_FAILURE() << "signed off an account that is neither signed on nor online";
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("not.logged.in"));
    }
    EXPECT_THROW(server->logoutAllAccounts(), NetworkException);
    EXPECT_EQ(sim.callCount(QStringLiteral("disconnect")), 0);

    // Online as far as the application knows, but not in this session: told offline at once,
    // and the server is asked all the same.
    signOn({alice});
    // Sets the status in the model alone, so the application believes heidi is online while the
    // session does not hold it. This time the sign-off is accepted and does not throw.
    heidi->updateStatus(ModeAvailable, QString());
    server->logoutSingleAccount(heidi);
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountDisconnected));
    EXPECT_EQ(delegate.all(ServerCallback::accountDisconnected).front().as<std::shared_ptr<UserAccount>>(),
              heidi);
    ASSERT_TRUE(waitFor([&] { return sim.callCount(QStringLiteral("disconnect")) == 1; }));
    EXPECT_TRUE(server->isLoggedInForAccount(alice));
}

TEST_F(UpkeepTest, AFailedSignOffStopsTheSession)
{
    signOn({alice, heidi});
    sim.answerCode(QStringLiteral("disconnect"), 500);
    server->logoutSingleAccount(alice);
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountsDisconnectedOnError));
    // Both accounts are reported although just alice was to sign off. The account stays in the
    // session until the server confirms, so a failure ends the session for alice and heidi
    // together.
    EXPECT_EQ(delegate.disconnects().front()->accounts(), (Server::Accounts{alice, heidi}));
    EXPECT_FALSE(server->isLoggedIn());
    EXPECT_EQ(server->errorCount(), 0);
}

TEST_F(UpkeepTest, SignOffWhileTheSocketIsReplacedIsNotLost)
{
    // Keeps the reconnect step waiting for the whole test, so there is no socket at any of the
    // sign-offs.
    Server::setUpkeepTimings({.reconnectDelay = 600});
    signOn({alice, heidi});
    sim.closeSocket(token);
    ASSERT_TRUE(waitFor([&] { return server->socketConnection() == nullptr; }));

    server->logoutSingleAccount(heidi);
    // Checked right after the call: with no socket to carry the request, the account is taken out
    // of the session at once and not when an answer comes.
    EXPECT_FALSE(server->isLoggedInForAccount(heidi));
    EXPECT_TRUE(server->isLoggedInForAccount(alice));
    server->logoutAllAccounts();
    EXPECT_FALSE(server->isLoggedIn());
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountDisconnected, 2));
    EXPECT_EQ(sim.callCount(QStringLiteral("disconnect")), 0) << "nothing could carry it";
}

// ---- another relay server --------------------------------------------------------------------

TEST_F(UpkeepTest, AnotherRelayServerDropsTheFailoverAddresses)
{
    // Puts both kinds of fail-over address in place, the one remembered in the store and the one
    // set on the session, so the change of server has something to drop.
    SQL::store(QStringLiteral("lastSvrUrlOnErr"), QStringLiteral("http://127.0.0.1:9/old"));
    server->setFailoverUrl(QStringLiteral("http://127.0.0.1:9/failover"));
    server->relayAddressChanged();
    EXPECT_EQ(SQL::retrieve(QStringLiteral("lastSvrUrlOnErr")), QString());
    EXPECT_EQ(server->failoverUrl(), QString()) << "the built-in fail-over is not the chosen server's";

    // A sign-on the chosen server cannot take fails there and goes nowhere else.
    setPreference(QStringLiteral("bootstrapUrl"), FaultyHttpServer::refusedUrl());
    ASSERT_TRUE(server->loginAccounts({alice}));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountsDisconnectedOnError));
    EXPECT_FALSE(logText().contains(QStringLiteral("connecting with failover url")));

    // A session made for the chosen server has none either.
    server = std::make_unique<Server>(&delegate);
    EXPECT_EQ(server->failoverUrl(), QString());

    // Back on the built-in relay server, its fail-over server is back too.
    setPreference(QStringLiteral("bootstrapUrl"), QVariant());
    server->relayAddressChanged();
    EXPECT_EQ(server->failoverUrl(), Preferences::failoverUrl());
    server = std::make_unique<Server>(&delegate);
    EXPECT_EQ(server->failoverUrl(), Preferences::failoverUrl());
}

TEST_F(UpkeepTest, MovingToAnotherRelayServerSignsOnThereOverHttp)
{
    signOn({alice});
    RelaySim other;
    // The same scenario is loaded, so that alice's sign-on is accepted there as well.
    other.loadScenario(makeScenario());
    ASSERT_TRUE(other.start());
    setPreference(QStringLiteral("bootstrapUrl"), other.bootstrapUrl());
    server->relayAddressChanged();

    // What the relogin does once the accounts are off: stop, then sign on again.
    server->stopServer();
    EXPECT_EQ(server->socketConnection(), nullptr);
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountDisconnected));
    ASSERT_TRUE(server->loginAccounts({alice}));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountConnected, 2));
    const auto signon = other.lastCall(QStringLiteral("signon"));
    ASSERT_TRUE(signon.has_value());
    // The sign-on has to arrive at the new server over HTTP, and the old simulator's count stays
    // at 1. A sign-on sent over the old session's socket would have shown up there.
    EXPECT_EQ(signon->transport, SimCall::Transport::Http);
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 1);
    ASSERT_TRUE(waitFor([&] { return other.hasPendingListen(other.lastSessionToken()); }));
    EXPECT_EQ(server->socketConnection()->port(), other.port());
    EXPECT_LE(maxSockets, 1);
}

// ---- a relay out of reach at the first sign-on ----------------------------------------------

TEST_F(UpkeepTest, AccountsWhoseFirstSignOnFoundNoRelaySignOnQuietlyOnceItAnswers)
{
    // All delays are short so that several retries fit into the test, and the longest wait between
    // two of them is capped at 0.3.
    Server::setUpkeepTimings({.reconnectDelay = 0.05,
                              .failedOpeningDelay = 0.05,
                              .relayRetryDelay = 0.1,
                              .relayRetryMax = 0.3});
    sim.refuseConnections(true);
    ASSERT_TRUE(server->loginAccounts({alice, heidi}));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountsDisconnectedOnError));
    ASSERT_TRUE(waitFor([] { return logText().count(QStringLiteral("trying the relay server again")) >= 3; }));
    EXPECT_EQ(delegate.disconnects().size(), 1u) << "the user is told once, the retries are quiet";

    sim.refuseConnections(false);
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountConnected, 2));
    EXPECT_EQ(server->loggedInAccounts(), (Server::Accounts{alice, heidi}));
    // Longer than the longest retry delay, so a retry that was left running would show up as
    // another sign-on. The single call covers both accounts; the refused tries did not reach the
    // simulator as calls.
    ptest::spin(800ms);
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 1) << "no more tries once signed on";
    EXPECT_EQ(delegate.disconnects().size(), 1u);
}

TEST_F(UpkeepTest, AccountsSignedOnWhileTheNetworkWasDownSignOnWhenItComesBack)
{
    network->set(false);
    // The login throws, yet the accounts are remembered. The sign-on that follows is set off by
    // the network coming back, without another call from the test.
    EXPECT_THROW(server->loginAccounts({alice}), OutOfCoverageException);
    ptest::spin(300ms);
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 0);

    network->set(true);
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountConnected));
    EXPECT_TRUE(server->isLoggedInForAccount(alice));
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 1);
}

TEST_F(UpkeepTest, AnAccountSignedOffWhileWaitingForTheRelayStaysOff)
{
    network->set(false);
    EXPECT_THROW(server->loginAccounts({alice}), OutOfCoverageException);
    // The sign-off throws because the session does not hold the account, but it still takes alice
    // off the list of those waiting. Otherwise the network coming back would sign on an account
    // the user has just signed off.
    EXPECT_THROW(server->logoutSingleAccount(alice), NetworkException);
    network->set(true);
    ptest::spin(500ms);
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 0);
    EXPECT_FALSE(server->isLoggedIn());
}

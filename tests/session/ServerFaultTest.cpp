// A session socket that breaks: what was handed over stays handed over, what was not stays the
// server's to deliver again, every call still waiting ends, and the delegate hears of the end.
#include "ServerTestSupport.h"

#include "model/GroupChat.h"
#include "session/NetworkException.h"

using namespace stest;

namespace {

QString messageXml(const QString& text)
{
    return SimXml::message(
        {.account = QStringLiteral("aim:alice"), .from = QStringLiteral("bob"), .text = text});
}

void expectSessionEndedWithNetworkingError(const RecordingServerDelegate& delegate,
                                           const Server::Accounts& accounts)
{
    const auto disconnects = delegate.disconnects();
    ASSERT_EQ(disconnects.size(), 1u);
    EXPECT_EQ(disconnects[0]->accounts(), accounts);
    EXPECT_EQ(disconnects[0]->error()->type(), QStringLiteral("NetworkException"));
    EXPECT_EQ(disconnects[0]->error()->message(), QStringLiteral("NETWORKING ERROR"));
}

} // namespace

class BrokenAnswerTest : public ServerTest, public ::testing::WithParamInterface<SimFault::Action> {};

TEST_P(BrokenAnswerTest, WhatArrivedIsKeptAndTheRestComesOnTheNextSocket)
{
    ConnectionStateRecorder states;
    signOn({alice});
    ASSERT_TRUE(waitListening());
    const auto firstSocket = server->socketConnection();
    // A call that will never be answered.
    sim.dropAnswer(QStringLiteral("ping"));
    auto ping = std::make_shared<RecordingHandler>(1.0);
    server->socketConnection()->call(QStringLiteral("ping"), {}, ping);

    // The listen that follows the first message gets a broken answer.
    sim.fault({.call = QStringLiteral("listen"), .action = GetParam()});
    const int delivered = sim.injectCallback(token, messageXml("delivered"));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::messageReceived));
    ASSERT_TRUE(waitListening());
    const int cutOff = sim.injectCallback(token, messageXml("cut off"));
    ASSERT_TRUE(ptest::waitUntil([&] { return !sim.hasPendingListen(token); }));
    EXPECT_EQ(server->connectionState()->lastStanzaId(), delivered);
    if (GetParam() == SimFault::Action::Truncate)
        sim.closeSocket(token);

    // The session goes on over a new socket from where it was: the message cut off comes once.
    ASSERT_TRUE(delegate.waitFor(ServerCallback::messageReceived, 2));
    ASSERT_TRUE(ptest::waitUntil([&] { return server->errorCount() == 0 && sim.queuedStanzas(token) == 0; }));
    EXPECT_EQ(texts(delegate.messages()), (QStringList{"delivered", "cut off"}));
    EXPECT_EQ(server->connectionState()->lastStanzaId(), cutOff);
    EXPECT_TRUE(delegate.disconnects().empty());
    EXPECT_TRUE(server->isLoggedIn());
    ASSERT_NE(server->socketConnection(), nullptr);
    EXPECT_NE(server->socketConnection(), firstSocket);
    EXPECT_EQ(server->socketConnection()->sessionToken(), token);
    EXPECT_EQ(sim.sessionTokens(), QStringList{token});
    EXPECT_EQ(states.states, (std::vector<std::int32_t>{Server::ConnectionError, Server::ConnectionGood}));

    // The call written before the break waits on the new socket until its time is up.
    ASSERT_TRUE(ping->waitEnded());
    ASSERT_EQ(ping->errors.size(), 1u);
    EXPECT_EQ(ping->errors.front()->type(), QStringLiteral("TimeOutException"));
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenAnswerTest,
                         ::testing::Values(SimFault::Action::Truncate, SimFault::Action::Garbage),
                         [](const ::testing::TestParamInfo<SimFault::Action>& info) {
                             return info.param == SimFault::Action::Truncate ? "CutMidFrame" : "Garbage";
                         });

TEST_F(ServerTest, SilentServerIsReconnectedUntilItAnswersAndTheSignOnWaitingOnItEnds)
{
    sim.fault({.call = QStringLiteral("listen"), .action = SimFault::Action::Drop, .count = -1});
    ASSERT_TRUE(server->loginAccounts({alice}));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountConnected));
    ASSERT_TRUE(ptest::waitUntil(
        [&] { return server->socketConnection() && server->socketConnection()->isValid(); }));
    const QString session = sim.lastSessionToken();

    // A second account signs on over the socket; the server takes the call and never answers.
    Server::setSignOnTimeout(3.0);
    sim.dropAnswer(QStringLiteral("signon"));
    ProgressRecorder progress;
    ASSERT_TRUE(server->loginAccounts({heidi}, progress.lifetime, progress.callback()));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("signon")) == 2; }));

    // Each unanswered immediate listen gives up its socket; the next one carries on the session.
    // The check is shortened only now that the sign-on is out on a socket that worked.
    SocketConnection::setKeepAliveIntervals(0.5, 30.0);
    server->socketConnection()->sendImmediateCallback();
    const auto listeningSockets = [&] {
        QSet<quint64> connections;
        for (const SimCall& listen : sim.calls(QStringLiteral("listen")))
            connections.insert(listen.connection);
        return connections.size();
    };
    ASSERT_TRUE(ptest::waitUntil([&] { return listeningSockets() >= 3; }));
    EXPECT_GT(server->errorCount(), 0);
    for (const SimCall& listen : sim.calls(QStringLiteral("listen")))
        EXPECT_EQ(listen.token, session);
    EXPECT_EQ(delegate.count(ServerCallback::callbackReceived), 0);
    EXPECT_GT(sim.queuedStanzas(session), 0) << "the welcome stanzas wait for a socket that listens";

    // The sign-on waiting on it ends by its time-out, on whichever socket it then waits.
    ASSERT_TRUE(ptest::waitUntil([&] { return !progress.outcomes.empty(); }));
    EXPECT_EQ(progress.outcomes, std::vector<bool>{false});
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountsDisconnectedOnError));
    const auto timedOut = delegate.disconnects().front();
    EXPECT_EQ(timedOut->accounts(), (Server::Accounts{heidi}));
    EXPECT_EQ(timedOut->error()->type(), QStringLiteral("TimeOutException"));

    // Once the server answers again, the session is good and nothing waits any more.
    SocketConnection::setKeepAliveIntervals(10.0, 30.0);
    sim.clearFaults();
    ASSERT_TRUE(
        ptest::waitUntil([&] { return server->errorCount() == 0 && sim.queuedStanzas(session) == 0; }));
    EXPECT_TRUE(server->isLoggedInForAccount(alice));
    EXPECT_EQ(delegate.disconnects().size(), 1u);
}

TEST_F(ServerTest, RefusedSocketEndsTheSessionItWasOpenedFor)
{
    Server::setUpkeepTimings({.reconnectDelay = 0.001, .failedOpeningDelay = 0.001});
    ConnectionStateRecorder states;
    QObject::connect(&sim, &RelaySim::callReceived, [this](const SimCall& call) {
        if (call.name == QLatin1String("signon"))
            sim.refuseConnections(true); // the sign-on's own connection stays
    });
    ProgressRecorder progress;
    ASSERT_TRUE(server->loginAccounts({alice, heidi}, progress.lifetime, progress.callback()));
    // Every attempt is refused; the last one allowed stops the session.
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountsDisconnectedOnError, 1, 20000ms));
    ptest::spin(100ms);

    EXPECT_EQ(delegate.sequence(),
              (std::vector<ServerCallback>{ServerCallback::accountConnected, ServerCallback::accountConnected,
                                           ServerCallback::accountsDisconnectedOnError}));
    expectSessionEndedWithNetworkingError(delegate, {alice, heidi});
    EXPECT_EQ(server->socketConnection(), nullptr);
    EXPECT_FALSE(server->isLoggedIn());
    EXPECT_EQ(progress.outcomes, std::vector<bool>{true});
    EXPECT_TRUE(logText().contains(QStringLiteral("Connection did fail opening")));
    EXPECT_EQ(logText().count(QStringLiteral("Connection did fail opening")), Server::kMaxErrorCount + 1);
    // Connecting... was shown from the first error and is gone with the stop.
    ASSERT_EQ(states.states.size(), size_t(Server::kMaxErrorCount) + 2);
    EXPECT_EQ(states.states.front(), Server::ConnectionError);
    EXPECT_EQ(states.states.back(), Server::ConnectionGood);
    EXPECT_EQ(server->errorCount(), 0);
}

TEST_F(ServerTest, UnknownSessionWithNobodySignedOnIsDroppedQuietly)
{
    FaultyHttpServer answers(
        FaultyHttpServer::Mode::Answer,
        (QStringLiteral("<body callResult=\"success\">") +
         SimXml::sessionToken(sim.lastSessionToken().isEmpty() ? QStringLiteral("unknown")
                                                               : sim.lastSessionToken(),
                              sim.bootstrapUrl(), sim.socketUrl(), 1, 0) +
         SimXml::loginAccount(QStringLiteral("aim:alice"), true,
                              QStringLiteral("Invalid username or password")) +
         QStringLiteral("</body>"))
            .toUtf8());
    setPreference(QStringLiteral("bootstrapUrl"), answers.url());
    ASSERT_TRUE(server->loginAccounts({alice}));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountsDisconnectedOnError));
    // The simulator does not know the token: its listen gets 401 and the session is dropped.
    ASSERT_TRUE(ptest::waitUntil([&] { return !server->hasSessionToken(); }));
    ptest::spin(100ms);
    EXPECT_EQ(delegate.disconnects().size(), 1u) << "only the rejected account, nobody else to tell";
    EXPECT_EQ(server->socketConnection(), nullptr);
}

// A new socket opens while the session still counts the break: the bookmarked rooms wait for
// the first answer on it instead of being refused as "Reconnect in progress...".
TEST_F(ServerTest, BookmarkedRoomsAreRejoinedOverTheNewSocket)
{
    signOn({alice});
    alice->updateStatus(ModeAvailable, QString());
    const auto lounge = user().chatFromRoomAndUserAccountCreateIfNotExists(QStringLiteral("lounge"), alice);
    ASSERT_NE(lounge, nullptr);
    user().addBookmarkedGroupChat(lounge);
    ASSERT_TRUE(lounge->isBookmarked());
    // Out of the room, as after a join the broken socket never carried.
    lounge->disconnectedOnUserAccountOffline();
    ASSERT_FALSE(lounge->isInRoom());
    const int joins = sim.callCount(QStringLiteral("joinchat"));

    sim.closeSocket(token);
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("joinchat")) == joins + 1; }))
        << "the room was never asked for again";
    EXPECT_EQ(server->errorCount(), 0);
    EXPECT_TRUE(delegate.disconnects().empty());
}

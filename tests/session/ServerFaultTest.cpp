// A session socket that breaks: what was handed over stays handed over, what was not stays the
// server's to deliver again, every call still waiting ends, and the delegate hears of the end.
#include "ServerTestSupport.h"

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

TEST_P(BrokenAnswerTest, WhatArrivedIsKeptAndTheRestStaysWithTheServer)
{
    signOn({alice});
    // A call that will never be answered.
    sim.dropAnswer(QStringLiteral("ping"));
    auto ping = std::make_shared<RecordingHandler>(1.0);
    server->socketConnection()->call(QStringLiteral("ping"), {}, ping);

    // The listen that follows the first message gets a broken answer.
    sim.fault({.call = QStringLiteral("listen"), .action = GetParam()});
    const int delivered = sim.injectCallback(token, messageXml("delivered"));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::messageReceived));
    ASSERT_TRUE(waitListening());
    sim.injectCallback(token, messageXml("cut off"));
    ASSERT_TRUE(ptest::waitUntil([&] { return !sim.hasPendingListen(token); }));
    if (GetParam() == SimFault::Action::Truncate)
        sim.closeSocket(token);

    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountsDisconnectedOnError));
    expectSessionEndedWithNetworkingError(delegate, {alice});
    ASSERT_EQ(delegate.messages().size(), 1u);
    EXPECT_EQ(delegate.messages().front()->text(), QStringLiteral("delivered"));
    EXPECT_EQ(server->connectionState()->lastStanzaId(), delivered);
    EXPECT_EQ(sim.queuedStanzas(token), 1) << "the message cut off was never acknowledged";
    EXPECT_EQ(server->socketConnection(), nullptr);
    EXPECT_FALSE(server->isLoggedIn());

    ASSERT_TRUE(ping->waitEnded());
    ASSERT_EQ(ping->errors.size(), 1u);
    EXPECT_EQ(ping->errors.front()->type(), QStringLiteral("TimeOutException"));
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenAnswerTest,
                         ::testing::Values(SimFault::Action::Truncate, SimFault::Action::Garbage),
                         [](const ::testing::TestParamInfo<SimFault::Action>& info) {
                             return info.param == SimFault::Action::Truncate ? "CutMidFrame" : "Garbage";
                         });

TEST_F(ServerTest, SilentServerEndsTheSessionAndTheSignOnWaitingOnItEnds)
{
    sim.fault({.call = QStringLiteral("listen"), .action = SimFault::Action::Drop, .count = -1});
    ASSERT_TRUE(server->loginAccounts({alice}));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountConnected));
    ASSERT_TRUE(ptest::waitUntil(
        [&] { return server->socketConnection() && server->socketConnection()->isValid(); }));

    // A second account signs on over the socket; the server takes the call and never answers.
    Server::setSignOnTimeout(3.0);
    sim.dropAnswer(QStringLiteral("signon"));
    ProgressRecorder progress;
    ASSERT_TRUE(server->loginAccounts({heidi}, progress.lifetime, progress.callback()));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("signon")) == 2; }));

    // An immediate listen stays unanswered: the socket gives up, well before the sign-on's wait.
    SocketConnection::setKeepAliveIntervals(0.5, 30.0);
    server->socketConnection()->sendImmediateCallback();
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountsDisconnectedOnError));
    expectSessionEndedWithNetworkingError(delegate, {alice});
    EXPECT_EQ(delegate.count(ServerCallback::callbackReceived), 0);
    EXPECT_GT(sim.queuedStanzas(sim.lastSessionToken()), 0) << "the welcome stanzas wait for the next socket";

    ASSERT_TRUE(ptest::waitUntil([&] { return !progress.outcomes.empty(); }));
    EXPECT_EQ(progress.outcomes, std::vector<bool>{false});
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountsDisconnectedOnError, 2));
    const auto timedOut = delegate.disconnects()[1];
    EXPECT_EQ(timedOut->accounts(), (Server::Accounts{heidi}));
    EXPECT_EQ(timedOut->error()->type(), QStringLiteral("TimeOutException"));
}

TEST_F(ServerTest, RefusedSocketEndsTheSessionItWasOpenedFor)
{
    QObject::connect(&sim, &RelaySim::callReceived, [this](const SimCall& call) {
        if (call.name == QLatin1String("signon"))
            sim.refuseConnections(true); // the sign-on's own connection stays
    });
    ProgressRecorder progress;
    ASSERT_TRUE(server->loginAccounts({alice, heidi}, progress.lifetime, progress.callback()));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountsDisconnectedOnError));
    ptest::spin(100ms);

    EXPECT_EQ(delegate.sequence(),
              (std::vector<ServerCallback>{ServerCallback::accountConnected, ServerCallback::accountConnected,
                                           ServerCallback::accountsDisconnectedOnError}));
    expectSessionEndedWithNetworkingError(delegate, {alice, heidi});
    EXPECT_EQ(server->socketConnection(), nullptr);
    EXPECT_FALSE(server->isLoggedIn());
    EXPECT_EQ(progress.outcomes, std::vector<bool>{true});
    EXPECT_TRUE(logText().contains(QStringLiteral("Connection did fail opening")));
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

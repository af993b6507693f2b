// A backlog the server kept while the client was away comes in one listen answer, far longer
// inflated than any one body may be inflated whole; an answer that cannot be read is never taken.
#include "ServerTestSupport.h"

#include "foundation/DataCodecs.h"
#include "session/Parser.h"

#include <QRegularExpression>

using namespace stest;
using namespace std::chrono_literals;

namespace {

// "b<n>:" and words up to the length.
QString backlogText(int n, int length)
{
    static const char* const words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf"};
    QString text = QStringLiteral("b%1:").arg(n);
    quint32 state = 7u + static_cast<quint32>(n);
    while (text.size() < length) {
        state = state * 1664525u + 1013904223u;
        text += QLatin1Char(' ') + QLatin1String(words[(state >> 16) % std::size(words)]);
    }
    text.truncate(length);
    return text;
}

QString messageXml(const QString& text)
{
    return SimXml::message(
        {.account = QStringLiteral("aim:alice"), .from = QStringLiteral("bob"), .text = text});
}

// How many listens stood at the stanza.
int listensAt(const RelaySim& sim, int stanza)
{
    int n = 0;
    for (const SimCall& listen : sim.calls(QStringLiteral("listen")))
        n += listen.param(QStringLiteral("lastStanza")) == QString::number(stanza) ? 1 : 0;
    return n;
}

} // namespace

TEST_F(ServerTest, ABacklogInflatingPastTheWholeBodyLimitIsDeliveredWholeOnceAndAcknowledged)
{
    signOn({alice});
    ASSERT_TRUE(waitListening());
    delegate.received.clear();
    constexpr int kMessages = 700;
    constexpr int kLength = 50 * 1000;
    QStringList sent;
    qsizetype inflated = 0;
    // Queued in one turn: the server's next answer holds them all, and the one behind them.
    for (int n = 0; n < kMessages; ++n) {
        sent << backlogText(n, kLength);
        const QString xml = messageXml(sent.back());
        inflated += xml.size();
        sim.injectCallback(token, xml);
    }
    sent << QStringLiteral("behind them");
    const int last = sim.injectCallback(token, messageXml(sent.back()));
    ASSERT_GT(inflated, DataCodecs::kDefaultMaxInflatedSize);
    ASSERT_GT(inflated, Parser::kMaxDocumentBytes);

    ASSERT_TRUE(delegate.waitFor(ServerCallback::callbackReceived, 1, 120s));
    ASSERT_TRUE(waitListening());
    EXPECT_EQ(texts(delegate.messages()), sent);
    EXPECT_EQ(delegate.count(ServerCallback::callbackReceived), 1) << "not one answer";
    EXPECT_EQ(delegate.count(ServerCallback::exceptionOccurred), 0);
    EXPECT_EQ(sim.lastCall(QStringLiteral("listen"))->param(QStringLiteral("lastStanza")),
              QString::number(last));
    EXPECT_EQ(sim.queuedStanzas(token), 0);
    EXPECT_EQ(server->connectionState()->lastStanzaId(), last);

    sim.injectCallback(token, messageXml(QStringLiteral("later")));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::messageReceived, kMessages + 2));
    EXPECT_EQ(delegate.messages().back()->text(), QStringLiteral("later"));
}

struct BodyFault {
    const char* name;
    SimFault::Action action;
    bool plain = false;
};

void PrintTo(const BodyFault& fault, std::ostream* out)
{
    *out << fault.name;
}

class UnreadableAnswerTest : public ServerTest, public ::testing::WithParamInterface<BodyFault> {};

TEST_P(UnreadableAnswerTest, IsNotAcknowledgedTheUserIsToldAndTheNextAnswerBringsEveryMessageOnce)
{
    sim.setPlainAnswers(GetParam().plain);
    signOn({alice});
    ASSERT_TRUE(waitListening());
    // The listen after the next answer gets an answer that cannot be read.
    sim.fault({.call = QStringLiteral("listen"), .action = GetParam().action});
    const int first = sim.injectCallback(token, messageXml(QStringLiteral("first")));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::messageReceived));
    ASSERT_TRUE(waitListening());
    delegate.received.clear();
    QStringList sent;
    int last = 0;
    for (int n = 0; n < 300; ++n) {
        sent << backlogText(n, 1000);
        last = sim.injectCallback(token, messageXml(sent.back()));
    }

    ASSERT_TRUE(delegate.waitFor(ServerCallback::exceptionOccurred));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::messageReceived, int(sent.size())));
    ASSERT_TRUE(waitListening());
    ptest::spin(100ms);
    EXPECT_EQ(texts(delegate.messages()), sent) << "lost, doubled or out of order";
    // The listen that got the broken answer and the one after it both stood after "first".
    EXPECT_EQ(listensAt(sim, first), 2);
    EXPECT_EQ(sim.lastCall(QStringLiteral("listen"))->param(QStringLiteral("lastStanza")),
              QString::number(last));
    EXPECT_EQ(sim.queuedStanzas(token), 0);
    ASSERT_EQ(delegate.count(ServerCallback::exceptionOccurred), 1);
    const QString told =
        delegate.all(ServerCallback::exceptionOccurred).front().as<std::shared_ptr<ZWError>>()->message();
    EXPECT_TRUE(told.contains(QStringLiteral("could not be read"))) << told.toStdString();
    EXPECT_TRUE(delegate.disconnects().empty());
    EXPECT_TRUE(server->isLoggedInForAccount(alice));

    // A body cut short was read up to the cut: those messages went out at once, and were not
    // handed over again when the whole answer came.
    const QRegularExpression deliveredBefore(QStringLiteral("(\\d+) callbacks delivered before the fault"));
    const QRegularExpressionMatch match = deliveredBefore.match(logText());
    ASSERT_TRUE(match.hasMatch());
    if (GetParam().action == SimFault::Action::CutBody) {
        EXPECT_GT(match.captured(1).toInt(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, UnreadableAnswerTest,
                         ::testing::Values(BodyFault{"GarbageBody", SimFault::Action::GarbageBody},
                                           BodyFault{"WrongKey", SimFault::Action::WrongKey},
                                           BodyFault{"CutBody", SimFault::Action::CutBody},
                                           BodyFault{"GarbagePlainBody", SimFault::Action::GarbageBody, true},
                                           BodyFault{"CutPlainBody", SimFault::Action::CutBody, true}),
                         [](const ::testing::TestParamInfo<BodyFault>& info) {
                             return std::string(info.param.name);
                         });

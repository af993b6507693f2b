/*
 * Drives file transfers of a signed-on session against the simulator and compares the states
 * passed through, the calls made and the bytes that arrived. The fixture gives three contacts a
 * fixed way of answering offers and then signs on. A typical test builds a transfer, attaches a
 * trail to it, hands it to the server and waits for its end before comparing. The trail has to be
 * attached before the hand-over, because it records only changes announced while it observes.
 * Time-outs are static settings shared by the tests, so the fixture sets them back to 0.
 */
#include "ServerTestSupport.h"

#include "foundation/Util.h"
#include "model/FileTransfer.h"
#include "platform/core/NotificationCenter.h"
#include "session/FileTransferChannel.h"
#include "session/NetworkException.h"
#include "session/SendMessageQueue.h"

#include "../model/RecordTestSupport.h"

#include <QDir>

using namespace stest;

namespace {

// Every state of the one transfer under test, in order, duplicates folded.
struct StateTrail {
    // The callback captures this, so a trail has to stay where it was built; a copy would not be
    // the object being filled.
    explicit StateTrail(std::shared_ptr<FileTransfer> t) : transfer(std::move(t))
    {
        // The callback reads the state from the held transfer, so a repeated notification for an
        // unchanged state adds nothing. A state that comes back after a different one is recorded
        // again.
        FileTransferStateChangeNotification.observe(lifetime, {}, [this] {
            if (states.empty() || states.back() != transfer->state())
                states.push_back(transfer->state());
        });
    }
    std::shared_ptr<FileTransfer> transfer;
    std::vector<std::int32_t> states;
    // Declared last and so destroyed first, while the states and the transfer the callback uses
    // still exist.
    Lifetime lifetime;
};

// A declined transfer has not ended: a refused offer goes on by link and still reaches done or
// failed.
bool ended(const FileTransfer& t)
{
    return t.state() == FileTransfer::StateDone || t.state() == FileTransfer::StateFailed;
}

using S = std::vector<std::int32_t>;
constexpr std::int32_t kConnecting = FileTransfer::StateConnecting;
constexpr std::int32_t kRequested = FileTransfer::StateRequested;
constexpr std::int32_t kDeclined = FileTransfer::StateDeclined;
constexpr std::int32_t kTransferring = FileTransfer::StateTransferring;
constexpr std::int32_t kDone = FileTransfer::StateDone;
constexpr std::int32_t kFailed = FileTransfer::StateFailed;

} // namespace

class ServerFileTransferTest : public ServerTest {
protected:
    // The contacts are loaded before the sign-on, so the session starts with their answers to
    // offers already in place.
    void SetUp() override
    {
        ServerTest::SetUp();
        QDir(Util::docPath() + QStringLiteral("/ft_docs")).removeRecursively();
        // This is a copy; the added contacts take effect only through loadScenario below. The
        // scenario must already hold an account, as they go to its first one.
        SimScenario scenario = sim.scenario();
        // Only the first entry spells out std::pair; the element type is deduced from it and the
        // other braces are converted to it.
        for (const auto& [user, policy] :
             {std::pair{"bob", "accept"}, {"dave", "deny"}, {"ivan", "ignore"}}) {
            SimContact c;
            c.user = QLatin1String(user);
            c.fileOffers = QLatin1String(policy);
            scenario.accounts[0].contacts.append(c);
        }
        sim.loadScenario(scenario);
        signOn({alice});
    }

    void TearDown() override
    {
        // These settings outlive the fixture object, so a short time-out left here would carry
        // over into the next test.
        Server::setSendFileRequestTimeout(0);
        FileTransferChannel::setTimeouts(0, 0);
        ServerTest::TearDown();
    }

    std::shared_ptr<FileTransfer> outgoing(const QString& to, const QByteArray& data)
    {
        return FileTransfer::initForSendFile(modeltest::FakeChat(alice, to), QStringLiteral("report.pdf"),
                                             data);
    }

    int inFlight() { return server->sendMessageQueue().inFlightFileTransferCount(); }
};

// However the peer answers an offer, the file reaches the server: streamed under the offer's
// token when accepted, by link when declined or left unanswered.
TEST_F(ServerFileTransferTest, OfferedFileGoesDirectlyOrByLink)
{
    struct Case {
        const char* to;
        bool byLink;
        S states;
    };
    // An unanswered offer is expected to leave the same trail as a refused one: running out of
    // time moves it to declined, and the upload by link starts from there.
    const Case cases[] = {
        {"bob", false, S{kRequested, kConnecting, kTransferring, kDone}},
        {"dave", true, S{kRequested, kDeclined, kConnecting, kTransferring, kDone}},
        {"ivan", true, S{kRequested, kDeclined, kConnecting, kTransferring, kDone}},
    };
    int files = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        // Only the offer that is never answered is to run out of time.
        Server::setSendFileRequestTimeout(QLatin1String(c.to) == QLatin1String("ivan") ? 0.3 : 0);
        // The recipient's name ends the data, so each pass sends different bytes, 200003 for bob
        // and 200004 for dave, and a file left from an earlier pass cannot match.
        const QByteArray data = QByteArray(200000, 'p') + QByteArray(c.to);
        auto t = outgoing(QLatin1String(c.to), data);
        StateTrail trail(t);
        server->sendFile(t);
        // Read before any waiting, so sendFile itself has to set the state and list the transfer
        // before it returns.
        EXPECT_EQ(t->state(), kRequested);
        EXPECT_EQ(inFlight(), 1) << "listed while it runs";
        ASSERT_TRUE(ptest::waitUntil([&] { return ended(*t); }));
        EXPECT_EQ(trail.states, c.states);
        EXPECT_EQ(t->isByLink(), c.byLink);
        // Link and token exclude each other: a file sent by link has a link address and no
        // transfer token, a streamed one the reverse.
        EXPECT_EQ(t->linkUrl().isEmpty(), !c.byLink);
        EXPECT_EQ(t->transferToken().isEmpty(), c.byLink);

        const auto offer = sim.lastCall(QStringLiteral("requestsendfile"));
        ASSERT_TRUE(offer.has_value());
        EXPECT_EQ(offer->params.value(QStringLiteral("account")), QLatin1String("aim:alice"));
        EXPECT_EQ(offer->params.value(QStringLiteral("to")), QLatin1String(c.to));
        EXPECT_EQ(offer->params.value(QStringLiteral("filename")), QLatin1String("report.pdf"));
        EXPECT_EQ(offer->params.value(QStringLiteral("filelength")), QString::number(data.size()));
        EXPECT_EQ(offer->transport, SimCall::Transport::Socket);

        // The total must grow by exactly one per pass, to 1, 2 and 3, so a file delivered both
        // directly and by link would fail here. It also guards the last() below against an empty
        // list.
        ASSERT_EQ(sim.receivedFiles().size(), ++files);
        const SimReceivedFile got = sim.receivedFiles().last();
        EXPECT_EQ(got.data, data);
        EXPECT_EQ(got.byLink, c.byLink);
        EXPECT_EQ(got.to, QLatin1String(c.to));
        EXPECT_EQ(inFlight(), 0);
    }
    // A refused or unanswered offer does not count as a transfer error.
    EXPECT_EQ(server->sendMessageQueue().fileTransferErrorCount(), 0);
}

// The peer's answer may write its "transfer" element as one self-closing tag.
TEST_F(ServerFileTransferTest, OfferAnswerWrittenAsOneTagIsFollowed)
{
    const QByteArray data = QByteArray(5000, 'o');
    // A token the simulator streams under, as an accepted offer gets it.
    auto handler = std::make_shared<RecordingHandler>();
    // The offer is made by a plain HTTP call past the server object, so the simulator issues a
    // token while no transfer of the server's is started.
    HttpConnection::callHttpUrl(sim.bootstrapUrl(), QStringLiteral("requestsendfile"),
                                {{QStringLiteral("token"), token},
                                 {QStringLiteral("account"), QStringLiteral("aim:alice")},
                                 {QStringLiteral("to"), QStringLiteral("bob")},
                                 {QStringLiteral("filename"), QStringLiteral("report.pdf")},
                                 {QStringLiteral("filelength"), QString::number(data.size())}},
                                handler);
    ASSERT_TRUE(handler->waitEnded());
    ASSERT_EQ(handler->answers.size(), 1u);
    // Without a match the capture is empty, which the assertion below catches before the token is
    // used.
    const QString accepted = QRegularExpression(QStringLiteral("transferToken=\"([^\"]+)\""))
                                 .match(handler->answers.front()->rawXml())
                                 .captured(1);
    ASSERT_FALSE(accepted.isEmpty());

    struct Case {
        const char* response;
        QString transferToken;
        bool byLink;
        S states;
    };
    const Case cases[] = {
        {"accept", accepted, false, S{kRequested, kConnecting, kTransferring, kDone}},
        {"deny", QString(), true, S{kRequested, kDeclined, kConnecting, kTransferring, kDone}},
    };
    int files = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.response);
        // The scripted answer overrides the contact's own policy: bob accepts offers, so the
        // second pass is declined only because of this text.
        sim.answerWith(QStringLiteral("requestsendfile"),
                       QStringLiteral("<body callResult=\"success\"><transfer response=\"%1\" "
                                      "transferToken=\"%2\"/></body>")
                           .arg(QLatin1String(c.response), c.transferToken));
        auto t = outgoing(QStringLiteral("bob"), data);
        StateTrail trail(t);
        server->sendFile(t);
        ASSERT_TRUE(ptest::waitUntil([&] { return ended(*t); }));
        EXPECT_EQ(trail.states, c.states);
        EXPECT_EQ(t->isByLink(), c.byLink);
        EXPECT_EQ(t->transferToken(), c.transferToken);
        ASSERT_EQ(sim.receivedFiles().size(), ++files);
        EXPECT_EQ(sim.receivedFiles().last().data, data);
        EXPECT_EQ(sim.receivedFiles().last().byLink, c.byLink);
    }
}

TEST_F(ServerFileTransferTest, UnusableOfferAnswersFailTheTransferWithoutAChannel)
{
    // The "later" answer carries a token, which shows that a token alone does not start a
    // transfer; the response has to be one that is known.
    const std::pair<const char*, QByteArray> answers[] = {
        {"accepted without a token",
         "<body callResult=\"success\"><transfer response=\"accept\" transferToken=\"\"></transfer></body>"},
        {"neither accepted nor denied",
         "<body callResult=\"success\"><transfer response=\"later\" transferToken=\"t1\"/></body>"},
        {"error answer", "<body callResult=\"error\" msg=\"no such user\"></body>"},
        {"no transfer element", "<body callResult=\"success\"></body>"},
        {"not XML", "<body callResult=\"success\"><transfer"},
    };
    for (const auto& [name, xml] : answers) {
        SCOPED_TRACE(name);
        auto t = outgoing(QStringLiteral("bob"), QByteArray(10, 'x'));
        // No offer is sent here, so the state an offer would have set is put in by hand before the
        // answer is passed straight to its handler.
        t->updateState(kRequested, 0);
        server->sendFileRequestResponse(plainAnswer("reqid=1&code=200&pl=t", xml), t);
        EXPECT_EQ(t->state(), kFailed);
        // Gives an upload started by mistake time to reach the simulator before the calls are
        // counted after the loop.
        ptest::spin(50ms);
    }
    EXPECT_EQ(sim.callCount(QStringLiteral("sendfile")), 0);
}

TEST_F(ServerFileTransferTest, AcceptedOfferIsReceivedAndDeclinedOfferIsDenied)
{
    const QByteArray data = QByteArray(300000, 'r');
    // The simulator holds the data under the returned token, and the receiving transfer has to
    // present that token to get it.
    const QString offered =
        sim.offerFile(QStringLiteral("aim:alice"), QStringLiteral("bob"), QStringLiteral("in.txt"), data);
    auto accepted =
        FileTransfer::initForReceiveFile(alice, QStringLiteral("bob"), QStringLiteral("in.txt"),
                                         static_cast<std::uint32_t>(data.size()), offered, QString());
    StateTrail trail(accepted);
    server->receiveFile(accepted);
    EXPECT_EQ(inFlight(), 1);
    ASSERT_TRUE(ptest::waitUntil([&] { return ended(*accepted); }));
    // Receiving has no requested state, since the offer came from the peer; the trail starts with
    // connecting.
    EXPECT_EQ(trail.states, (S{kConnecting, kTransferring, kDone}));
    EXPECT_EQ(
        ptest::readFile(Util::docPath() + QLatin1Char('/') + accepted->savedFilePathRelativeToDocRoot()),
        data);
    EXPECT_EQ(inFlight(), 0);

    auto declined = FileTransfer::initForReceiveFile(alice, QStringLiteral("bob"), QStringLiteral("no.txt"),
                                                     5, QStringLiteral("offer-x"), QString());
    server->denyFileTransfer(declined);
    // The state changes at once, without waiting for the denial to reach the server, which is
    // checked afterwards.
    EXPECT_EQ(declined->state(), kDeclined);
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("denyfiletransfer")) == 1; }));
    const auto deny = sim.lastCall(QStringLiteral("denyfiletransfer"));
    EXPECT_EQ(deny->params.value(QStringLiteral("account")), QLatin1String("aim:alice"));
    EXPECT_EQ(deny->params.value(QStringLiteral("to")), QLatin1String("bob"));
    EXPECT_EQ(deny->params.value(QStringLiteral("transfertoken")), QLatin1String("offer-x"));
}

TEST_F(ServerFileTransferTest, CallsForAnAccountNotSignedOnRaiseBeforeAnythingIsSent)
{
    // This account exists but is never signed on; only alice is.
    const auto other = ownAccount(ServiceAIM, QStringLiteral("carol"));
    using Call = void (Server::*)(const std::shared_ptr<FileTransfer>&);
    // Pointers to members let one loop put the three calls through the same checks.
    const std::pair<const char*, Call> calls[] = {
        {"sendFile", &Server::sendFile},
        {"sendFileByLink", &Server::sendFileByLink},
        {"receiveFile", &Server::receiveFile},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        auto t = FileTransfer::initForSendFile(modeltest::FakeChat(other, QStringLiteral("bob")),
                                               QStringLiteral("a.txt"), QByteArray("abc"));
        // The raw pointer is needed because smart pointers offer no ->* operator, and the inner
        // parentheses because a call binds tighter than ->*.
        EXPECT_THROW((server.get()->*call)(t), NetworkException);
        // Connecting is the state a new transfer starts in, so the exception has to come before
        // any state change.
        EXPECT_EQ(t->state(), kConnecting) << "unchanged";
    }
    // Declining still declines.
    auto offer = FileTransfer::initForReceiveFile(other, QStringLiteral("bob"), QStringLiteral("b.txt"), 3,
                                                  QStringLiteral("tk"), QString());
    // Unlike the three calls above, this one does not throw: the failure goes to the log and the
    // offer is still marked declined locally.
    server->denyFileTransfer(offer);
    EXPECT_EQ(offer->state(), kDeclined);
    EXPECT_TRUE(logText().contains(QLatin1String("deny file transfer error")));
    ptest::spin(50ms);
    // The sum is zero only if each count is, so the denial above was not sent either.
    EXPECT_EQ(sim.callCount(QStringLiteral("requestsendfile")) + sim.callCount(QStringLiteral("sendfile")) +
                  sim.callCount(QStringLiteral("receivefile")) +
                  sim.callCount(QStringLiteral("denyfiletransfer")),
              0);
    EXPECT_EQ(inFlight(), 0);
}

TEST_F(ServerFileTransferTest, FileGoesByLinkToTheSessionSocketsAddress)
{
    auto t = outgoing(QStringLiteral("bob"), QByteArray(1000, 'l'));
    // Skips the offer and uploads at once, whatever the contact's policy is.
    server->sendFileByLink(t);
    ASSERT_TRUE(ptest::waitUntil([&] { return ended(*t); }));
    EXPECT_EQ(t->state(), kDone);
    EXPECT_TRUE(t->linkUrl().startsWith(sim.bootstrapUrl()));
    const auto upload = sim.lastCall(QStringLiteral("sendfile"));
    ASSERT_TRUE(upload.has_value());
    EXPECT_EQ(upload->token, token);
    // The listen runs on the session's socket, so a different connection shows that the upload
    // does not occupy it, though both carry the same session token.
    EXPECT_NE(upload->connection, sim.lastCall(QStringLiteral("listen"))->connection)
        << "a channel of its own";
}

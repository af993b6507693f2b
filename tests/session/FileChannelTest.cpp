/*
 * Drives file uploads and downloads over real local sockets against a simulated relay, and checks
 * both the transfer record and what the relay saw. The fixture signs on over HTTP to get a session
 * token; its helpers make a transfer and then open a sending or receiving channel that carries
 * that token. The event loop then runs until the transfer is done or failed, and the test compares
 * states, byte counts, saved files and call parameters. A transfer token has to be set before the
 * channel is opened, because its presence decides between an accepted offer and an upload by link.
 * The channel time-outs are static, so they are put back after each test.
 */
#include "../model/RecordTestSupport.h"
#include "TransportTestSupport.h"

#include "foundation/Util.h"
#include "model/FileTransfer.h"
#include "model/MessageChat.h"
#include "model/UserAccount.h"
#include "platform/core/NotificationCenter.h"
#include "session/FileTransferRegistry.h"
#include "session/ReceiveFileTransfer.h"
#include "session/SendFileTransfer.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

using namespace stest;

namespace {

// Stands in for the registry so a test can count which transfers a channel announced. It holds
// shared pointers, so a listed transfer lives at least as long as the fixture.
struct RecordingRegistry : FileTransferRegistry {
    std::vector<std::shared_ptr<FileTransfer>> listed;
    void registerFileTransferInFlight(const std::shared_ptr<FileTransfer>& transfer) override
    {
        listed.push_back(transfer);
    }
};

// Every state the transfer went through, in order, duplicates folded (one transfer at a time).
struct StateTrail {
    explicit StateTrail(const std::shared_ptr<FileTransfer>& transfer) : transfer(transfer)
    {
        // The empty filter lets notices in whatever transfer caused them, and the handler then
        // reads its own transfer's state. The state at construction is not recorded, so a trail
        // must exist before the channel is opened. The constructor's parameter hides the member,
        // hence the explicit this.
        FileTransferStateChangeNotification.observe(lifetime, {}, [this] {
            if (states.empty() || states.back() != this->transfer->state())
                states.push_back(this->transfer->state());
        });
    }
    std::shared_ptr<FileTransfer> transfer;
    std::vector<std::int32_t> states;
    // Declared last and so destroyed first: the observation tied to it goes before the states and
    // the transfer that its handler reads.
    Lifetime lifetime;
};

// Seeding with the size makes the content repeatable: two calls with the same size give the same
// bytes, so a failing comparison can be reproduced.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    auto* words = reinterpret_cast<quint32*>(bytes.data());
    QRandomGenerator generator(size);
    generator.fillRange(words, size / 4);
    // The generator fills whole 32-bit words only, and the rest would stay uninitialized. For
    // 700003 bytes it fills 175000 words, and this loop writes bytes 700000 to 700002.
    for (qsizetype i = size / 4 * 4; i < size; ++i)
        bytes[i] = static_cast<char>(i);
    return bytes;
}

QString ftDocs()
{
    return Util::docPath() + QStringLiteral("/ft_docs");
}

// Counts failure as an ending too, so a wait built on this returns early on a failed transfer.
// Callers therefore still have to check which of the two states was reached.
bool ended(const std::shared_ptr<FileTransfer>& t)
{
    return t->state() == FileTransfer::StateDone || t->state() == FileTransfer::StateFailed;
}

} // namespace

// Each test gets its own signed-on session with a running simulator. The transfers made here are
// all with the contact bob, who is set to accept file offers.
class FileChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        freshLog();
        // Files left from an earlier test would take the names that the tests expect, such as
        // ft_docs/song.mp3.
        QDir(ftDocs()).removeRecursively();
        SimScenario scenario;
        SimAccount alice{.service = QStringLiteral("aim"),
                         .user = QStringLiteral("alice"),
                         .password = QStringLiteral("secret")};
        for (const auto& [user, policy] :
             {std::pair{"bob", "accept"}, {"dave", "deny"}, {"ivan", "ignore"}}) {
            SimContact c;
            c.user = QLatin1String(user);
            c.fileOffers = QLatin1String(policy);
            alice.contacts.append(c);
        }
        scenario.accounts.append(alice);
        scenario.rooms.append(
            SimRoom{.account = QStringLiteral("aim:alice"), .name = QStringLiteral("lounge")});
        sim.loadScenario(scenario);
        ASSERT_TRUE(sim.start());
        appPort = std::make_shared<TestApplicationPort>();
        // The port is installed before the sign-on, so it is in place for all session code that
        // runs from here on.
        SessionApplicationPort::install(appPort);
        // Needs the simulator already listening. The token is what later ties a file channel to
        // this session, and without it no test could go on, hence the assertion that follows.
        token = signOnOverHttp(sim);
        ASSERT_FALSE(token.isEmpty());
        me = std::make_shared<UserAccount>(ServiceAIM, QStringLiteral("alice"));
    }

    void TearDown() override
    {
        // The time-outs belong to the class and not to a channel, so the short ones set by a test
        // would otherwise carry over into the next.
        FileTransferChannel::setTimeouts(0, 0);
        SessionApplicationPort::install(nullptr);
        Log::shutdown();
    }

    // The simulator's transfer token for an accepted offer to the contact.
    QString acceptedOffer(const QString& to, const QByteArray& data)
    {
        auto handler = std::make_shared<RecordingHandler>();
        HttpConnection::callHttpUrl(sim.bootstrapUrl(), QStringLiteral("requestsendfile"),
                                    {{QStringLiteral("token"), token},
                                     {QStringLiteral("account"), QStringLiteral("aim:alice")},
                                     {QStringLiteral("to"), to},
                                     {QStringLiteral("filename"), QStringLiteral("x.bin")},
                                     {QStringLiteral("filelength"), QString::number(data.size())}},
                                    handler);
        EXPECT_TRUE(handler->waitEnded());
        if (handler->answers.size() != 1)
            return {};
        // The pattern is run on the raw answer text. Without a match, captured(1) yields a null
        // string, which the caller sees as an empty token.
        return QRegularExpression(QStringLiteral("transferToken=\"([^\"]+)\""))
            .match(handler->answers.front()->rawXml())
            .captured(1);
    }

    // The transfer starts without a transfer token and so goes by link, unless the caller sets one
    // before calling send(). An empty room means a chat with bob alone.
    std::shared_ptr<FileTransfer> outgoing(const QString& name, const QByteArray& data,
                                           const QString& room = {})
    {
        return FileTransfer::initForSendFile(modeltest::FakeChat(me, QStringLiteral("bob"), room), name,
                                             data);
    }

    // The simulator must know of the offer first, since it hands out the token under which the
    // channel later asks for the file. The length announced here is what the receiving channel
    // uses to tell file bytes from the answer after them.
    std::shared_ptr<FileTransfer> incoming(const QString& name, const QByteArray& data)
    {
        const QString offer = sim.offerFile(QStringLiteral("aim:alice"), QStringLiteral("bob"), name, data);
        auto t = FileTransfer::initForReceiveFile(me, QStringLiteral("bob"), name,
                                                  static_cast<std::uint32_t>(data.size()), offer, QString());
        // Puts the transfer in the connecting state before a channel exists. A StateTrail made
        // afterwards therefore begins with the transferring state.
        t->updateState(FileTransfer::StateConnecting, 0);
        return t;
    }

    std::shared_ptr<SendFileTransfer> send(const std::shared_ptr<FileTransfer>& t)
    {
        // The registry goes in as a plain pointer. It is a fixture member, so it outlives the
        // channels that tests keep in local variables.
        return SendFileTransfer::initWithFileTransfer(t, QStringLiteral("127.0.0.1"), sim.port(), token,
                                                      &registry);
    }

    // Port 0 stands for the simulator's own port; another value points the channel elsewhere, as
    // the failed connection test does.
    std::shared_ptr<ReceiveFileTransfer> receive(const std::shared_ptr<FileTransfer>& t, int port = 0)
    {
        return ReceiveFileTransfer::initWithFileTransfer(t, QStringLiteral("127.0.0.1"),
                                                         port ? port : sim.port(), token, &registry);
    }

    static bool waitEnded(const std::shared_ptr<FileTransfer>& t, std::chrono::milliseconds timeout = 20s)
    {
        return ptest::waitUntil([&] { return ended(t); }, timeout);
    }

    // Hidden files are asked for as well, so a dot file left behind would also show up. A
    // directory that does not exist gives an empty list, which counts as nothing left over.
    static QStringList partialFiles()
    {
        return QDir(ftDocs() + QStringLiteral("/.partial")).entryList(QDir::Files | QDir::Hidden);
    }

    // Declared first, so it is destroyed after the other fixture members.
    RelaySim sim;
    std::shared_ptr<TestApplicationPort> appPort;
    RecordingRegistry registry;
    QString token;
    std::shared_ptr<UserAccount> me;
};

TEST_F(FileChannelTest, ByLinkUploadStreamsTheFileAndKeepsTheLink)
{
    // The two rows cover a chat with one contact and a chat room. The call must name the target by
    // exactly one of "to" and "room", so the room row expects an empty "to".
    struct Case {
        QString room;
        QString expectTo;
    };
    for (const Case& c :
         {Case{QString(), QStringLiteral("bob")}, Case{QStringLiteral("lounge"), QString()}}) {
        SCOPED_TRACE(c.room.toStdString());
        // Makes sure that the call looked up below belongs to this row and not to the one before.
        sim.clearCalls();
        const QByteArray data = randomBytes(700 * 1000 + 3);
        auto t = outgoing(QStringLiteral("photo.jpg"), data, c.room);
        // Has to come before send(), or the first state change could be missed.
        StateTrail trail(t);
        auto channel = send(t);
        // Checked before the event loop runs again, so the choice of a link upload must already be
        // made when the channel is created.
        EXPECT_TRUE(t->isByLink()) << "no token: the file goes by link";
        ASSERT_TRUE(waitEnded(t));
        EXPECT_EQ(t->state(), FileTransfer::StateDone);
        EXPECT_EQ(t->completedLength(), t->length());
        EXPECT_EQ(trail.states.front(), FileTransfer::StateTransferring);
        EXPECT_EQ(trail.states.back(), FileTransfer::StateDone);

        const auto call = sim.lastCall(QStringLiteral("sendfile"));
        ASSERT_TRUE(call.has_value());
        EXPECT_EQ(call->token, token) << "the channel is tied to the session by the session token";
        EXPECT_EQ(call->param(QStringLiteral("account")), QLatin1String("aim:alice"));
        EXPECT_EQ(call->param(QStringLiteral("filename")), QLatin1String("photo.jpg"));
        EXPECT_EQ(call->param(QStringLiteral("filelength")), QString::number(data.size()));
        EXPECT_EQ(call->params.contains(QStringLiteral("room")), !c.room.isEmpty());
        EXPECT_EQ(call->params.contains(QStringLiteral("to")), c.room.isEmpty());
        EXPECT_EQ(call->param(QStringLiteral("to")), c.expectTo);
        EXPECT_FALSE(call->params.contains(QStringLiteral("transfertoken")));

        ASSERT_FALSE(sim.receivedFiles().isEmpty());
        // Takes the newest entry, because the second row may find the first row's upload still in
        // the list.
        const SimReceivedFile got = sim.receivedFiles().last();
        EXPECT_EQ(got.data, data);
        EXPECT_EQ(got.room, c.room);
        EXPECT_EQ(t->linkUrl(), got.url);
        EXPECT_TRUE(t->linkUrl().startsWith(sim.bootstrapUrl()));
        EXPECT_TRUE(ptest::waitUntil([&] { return channel->isFinished(); })) << "the server closes after it";
    }
    // One registration for each row: a link upload is announced once, in a room as well as in a
    // direct chat.
    EXPECT_EQ(registry.listed.size(), 2u);
}

TEST_F(FileChannelTest, AcceptedOfferSendsUnderItsTransferToken)
{
    const QByteArray data = randomBytes(300000);
    auto t = outgoing(QStringLiteral("a.pdf"), data);
    // Must happen before send(). With the token set, the channel works under the accepted offer,
    // and no link comes out of it.
    t->setTransferToken(acceptedOffer(QStringLiteral("bob"), data));
    ASSERT_FALSE(t->transferToken().isEmpty());
    auto channel = send(t);
    EXPECT_FALSE(t->isByLink());
    ASSERT_TRUE(waitEnded(t));
    EXPECT_EQ(t->state(), FileTransfer::StateDone);
    EXPECT_TRUE(t->linkUrl().isEmpty());
    const auto call = sim.lastCall(QStringLiteral("sendfile"));
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->param(QStringLiteral("transfertoken")), t->transferToken());
    // The relay knows the file from the offer, so the call carries the transfer token in place of
    // the name.
    EXPECT_FALSE(call->params.contains(QStringLiteral("filename")));
    ASSERT_EQ(sim.receivedFiles().size(), 1);
    EXPECT_EQ(sim.receivedFiles().first().to, QLatin1String("bob"));
    EXPECT_EQ(sim.receivedFiles().first().data, data);
    ASSERT_EQ(registry.listed.size(), 1u);
    EXPECT_EQ(registry.listed.front(), t);
}

TEST_F(FileChannelTest, OfferedFileIsReceivedToDisk)
{
    // The odd 17 bytes past one mebibyte, 1048593 in all, make the end of the file fall off any
    // round block size.
    const QByteArray data = randomBytes(1024 * 1024 + 17);
    auto t = incoming(QStringLiteral("song.mp3"), data);
    StateTrail trail(t);
    auto channel = receive(t);
    ASSERT_TRUE(waitEnded(t));
    EXPECT_EQ(t->state(), FileTransfer::StateDone);
    EXPECT_EQ(t->completedLength(), static_cast<std::uint32_t>(data.size()));
    // The whole trail is compared, so an extra state in between, or a return to connecting, would
    // fail here.
    EXPECT_EQ(trail.states,
              (std::vector<std::int32_t>{FileTransfer::StateTransferring, FileTransfer::StateDone}));
    EXPECT_EQ(t->savedFilePathRelativeToDocRoot(), QLatin1String("ft_docs/song.mp3"));
    EXPECT_EQ(ptest::readFile(ftDocs() + QStringLiteral("/song.mp3")), data);
    EXPECT_TRUE(partialFiles().isEmpty());
    // After the file's last byte the channel has to go back to reading frames, or it could not
    // read the answer that ends the call.
    EXPECT_TRUE(channel->inDefaultPacketMode());

    const auto call = sim.lastCall(QStringLiteral("receivefile"));
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->token, token);
    EXPECT_EQ(call->param(QStringLiteral("transfertoken")), t->transferToken());
    EXPECT_EQ(call->param(QStringLiteral("account")), QLatin1String("aim:alice"));
    EXPECT_EQ(call->param(QStringLiteral("contact")), QLatin1String("bob"));
    EXPECT_EQ(registry.listed.size(), 1u);
}

// Whatever goes wrong on a channel, its transfer ends failed, never left running.
TEST_F(FileChannelTest, BrokenChannelsFailTheirTransfer)
{
    struct Case {
        const char* name;
        bool receiving;
        bool byLink;
        SimFault fault;
        std::optional<std::uint32_t> done; // bytes done kept, when known
    };
    const QByteArray data = randomBytes(400000);
    // The simulator's cut comes halfway: of 400000 bytes, 200000 have arrived, and the failed
    // transfer must still report those as done.
    const auto half = static_cast<std::uint32_t>(data.size() / 2);
    const Case cases[] = {
        {"receive cut mid-file",
         true,
         false,
         {.call = "receivefile", .action = SimFault::Action::CutFile},
         half},
        {"receive error after the file",
         true,
         false,
         {.call = "receivefile", .action = SimFault::Action::FailFile},
         std::nullopt},
        {"receive error instead of the file",
         true,
         false,
         {.call = "receivefile", .action = SimFault::Action::Code, .code = 500},
         std::nullopt},
        {"receive channel closed",
         true,
         false,
         {.call = "receivefile", .action = SimFault::Action::Close},
         {}},
        {"send cut mid-file",
         false,
         false,
         {.call = "sendfile", .action = SimFault::Action::CutFile},
         std::nullopt},
        {"send error after the file",
         false,
         false,
         {.call = "sendfile", .action = SimFault::Action::FailFile},
         std::nullopt},
        {"link upload error after the file",
         false,
         true,
         {.call = "sendfile", .action = SimFault::Action::FailFile},
         std::nullopt},
        {"link upload refused",
         false,
         true,
         {.call = "sendfile", .action = SimFault::Action::Code, .code = 500},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        // Set before the channel opens. The fault names one call only, so the "requestsendfile"
        // made by acceptedOffer() below still succeeds while "sendfile" breaks.
        sim.fault(c.fault);
        std::shared_ptr<FileTransfer> t;
        // Held as the common base type so that the checks after the branch apply to both
        // directions. Keeping the pointer also lets the test ask whether the channel finished.
        std::shared_ptr<FileTransferChannel> channel;
        if (c.receiving) {
            t = incoming(QStringLiteral("in.bin"), data);
            channel = receive(t);
        } else {
            t = outgoing(QStringLiteral("out.bin"), data);
            // The rows marked as link uploads skip the offer; without a token the channel takes
            // the link path.
            if (!c.byLink)
                t->setTransferToken(acceptedOffer(QStringLiteral("bob"), data));
            channel = send(t);
        }
        ASSERT_TRUE(waitEnded(t));
        EXPECT_EQ(t->state(), FileTransfer::StateFailed);
        EXPECT_TRUE(t->localizedStatusDescription().startsWith(QLatin1String("Failed - ")));
        EXPECT_FALSE(t->isCurrentlyTransfering());
        if (c.done) {
            EXPECT_EQ(t->completedLength(), *c.done);
        }
        // Holds for every row, also for those whose exact count is left open because it depends on
        // how much was written before the break.
        EXPECT_LE(t->completedLength(), t->length());
        EXPECT_TRUE(t->linkUrl().isEmpty());
        // The transfer may end before its channel does, so the channel's end is waited for
        // separately.
        EXPECT_TRUE(ptest::waitUntil([&] { return channel->isFinished(); }));
        if (c.receiving) {
            EXPECT_TRUE(t->savedFilePathRelativeToDocRoot().isEmpty()) << "a broken file is not saved";
        }
    }
}

// Calls the parser directly, with no event loop turn between the two reads, so nothing from the
// real socket mixes with the bytes given here.
TEST_F(FileChannelTest, ReceivingChannelTakesTheAnnouncedLengthThenReadsTheAnswer)
{
    // The file and its answer in one read: exactly the file's bytes are kept.
    const QByteArray data = randomBytes(5000);
    auto t = incoming(QStringLiteral("one.bin"), data);
    auto channel = receive(t);
    const QByteArray answer = plainAnswerFrame(1);
    const QByteArray both = data + answer;
    std::shared_ptr<Packet> packet;
    qsizetype consumed = 0;
    // Consumes 5000 bytes and yields no packet, although the buffer goes on with the answer.
    // Taking more would swallow the start of that frame.
    ASSERT_TRUE(channel->readPacket(both, packet, consumed));
    EXPECT_EQ(packet, nullptr);
    EXPECT_EQ(consumed, data.size());
    EXPECT_FALSE(channel->shouldCloseOnNoPacket()) << "file bytes are no frame";
    // The view is cut with the old value of consumed before the call overwrites it, so the second
    // read starts right at the answer.
    ASSERT_TRUE(channel->readPacket(QByteArrayView(both).sliced(consumed), packet, consumed));
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(consumed, answer.size());
    EXPECT_TRUE(channel->inDefaultPacketMode());
    EXPECT_EQ(t->completedLength(), static_cast<std::uint32_t>(data.size()));
    EXPECT_EQ(t->data(), data);
}

TEST_F(FileChannelTest, SilentChannelFailsAfterTheStartUpTime)
{
    // Bytes held back past the start-up time fail the transfer; bytes that came in time are not
    // failed afterwards by the timer.
    struct Case {
        int delayMs;
        std::int32_t expected;
    };
    for (const Case& c : {Case{60000, FileTransfer::StateFailed}, Case{0, FileTransfer::StateDone}}) {
        SCOPED_TRACE(c.delayMs);
        sim.clearFaults();
        // Short only where it is to run out: the channel that gets its bytes in time has as long
        // as a loaded machine may need.
        FileTransferChannel::setTimeouts(c.delayMs ? 0.2 : 30.0, 0);
        if (c.delayMs)
            sim.delayAnswer(QStringLiteral("receivefile"), c.delayMs);
        auto t = incoming(QStringLiteral("late.bin"), randomBytes(1000));
        auto channel = receive(t);
        ASSERT_TRUE(waitEnded(t));
        EXPECT_EQ(t->state(), c.expected);
        EXPECT_FALSE(channel->isSocketActivityTimerRunning());
        // Twice the first row's start-up time, to show that a settled state stays as it is. For
        // the second row the stopped timer above is what counts, as its 30 seconds are longer than
        // this wait.
        ptest::spin(400ms);
        EXPECT_EQ(t->state(), c.expected);
    }
}

TEST_F(FileChannelTest, UnansweredSendingChannelFailsByItsCallTimeOutNotTheStartUpTimer)
{
    // A peer that never reads nor answers: the first bytes still go out (into the system's
    // buffers), so only the call's own time-out can end the channel.
    // The start-up timer's stop is seen directly; only the call's time-out is to run out.
    FileTransferChannel::setTimeouts(0, 1.0);
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    auto t = outgoing(QStringLiteral("stuck.bin"), randomBytes(32 * 1024 * 1024));
    // A null registry is passed here, so the channel also has to run without anybody to announce
    // the transfer to.
    auto channel = SendFileTransfer::initWithFileTransfer(t, QStringLiteral("127.0.0.1"), silent.serverPort(),
                                                          token, nullptr);
    ASSERT_TRUE(ptest::waitUntil([&] { return t->completedLength() > 0; }));
    EXPECT_FALSE(channel->isSocketActivityTimerRunning()) << "stopped by the first bytes written";
    ASSERT_TRUE(waitEnded(t));
    EXPECT_EQ(t->state(), FileTransfer::StateFailed);
    EXPECT_GT(t->completedLength(), 0u) << "the bytes done are kept";
    // Both time-outs would leave the same failed state. The log tells them apart: the general
    // error line must be there and the start-up timer's line must not.
    const QString log = stest::logText();
    EXPECT_TRUE(log.contains(QLatin1String("file transfer error occurred"))) << log.right(2000).toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("onSocketActivityTimeout")));
    EXPECT_TRUE(ptest::waitUntil([&] { return channel->isFinished(); }));
}

TEST_F(FileChannelTest, ChannelThatCannotConnectFails)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Must be read before close(), since a closed server reports port 0, and receive() would take
    // that as the simulator's port and connect after all.
    const int deadPort = closed.serverPort();
    closed.close();
    auto t = incoming(QStringLiteral("never.bin"), randomBytes(10));
    auto channel = receive(t, deadPort);
    ASSERT_TRUE(waitEnded(t));
    EXPECT_EQ(t->state(), FileTransfer::StateFailed);
    EXPECT_EQ(t->completedLength(), 0u);
    EXPECT_TRUE(channel->isFinished());
    EXPECT_TRUE(stest::logText().contains(QLatin1String("file transfer connection open failed")));
}

TEST_F(FileChannelTest, FiftyMebibyteFileGoesBothWays)
{
    const QByteArray data = randomBytes(50 * 1024 * 1024);
    auto up = outgoing(QStringLiteral("big.bin"), data);
    auto sender = send(up);
    // Given 120 seconds in place of the default 20, as 52428800 bytes pass through the relay.
    ASSERT_TRUE(waitEnded(up, 120s));
    EXPECT_EQ(up->state(), FileTransfer::StateDone);
    ASSERT_EQ(sim.receivedFiles().size(), 1);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two 50 MiB arrays as EXPECT_EQ
    // would.
    EXPECT_TRUE(sim.receivedFiles().first().data == data);

    auto down = incoming(QStringLiteral("big.bin"), data);
    auto receiver = receive(down);
    ASSERT_TRUE(waitEnded(down, 120s));
    EXPECT_EQ(down->state(), FileTransfer::StateDone);
    // The name big.bin was already used by the upload in this test, and the received file is
    // expected under a numbered name instead.
    EXPECT_EQ(down->savedFilePathRelativeToDocRoot(), QLatin1String("ft_docs/big-1.BIN"));
    EXPECT_TRUE(ptest::readFile(ftDocs() + QStringLiteral("/big-1.BIN")) == data);
}

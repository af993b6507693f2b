#include "TransportTestSupport.h"

#include "foundation/DataCodecs.h"
#include "foundation/PelluneParams.h"
#include "platform/core/RunLoop.h"
#include "session/NetworkException.h"
#include "session/OutOfCoverageException.h"
#include "session/PacketReader.h"
#include "session/ResponsePacketCollector.h"

#include <cerrno>
#include <set>

using namespace stest;

namespace {

class SocketConnectionTest : public TransportTest {
protected:
    void TearDown() override
    {
        // The intervals and the body cap are set through static functions, so they outlive the
        // socket of the test that changed them. The size-cap fault, for one, leaves the cap at
        // 1000 bytes, which would make later tests refuse ordinary large answers.
        SocketConnection::setKeepAliveIntervals(0, 0);
        PacketReader::setMaxBodyLength(PacketReader::kDefaultMaxBodyLength);
        TransportTest::TearDown();
    }

    // A signed-on session and its socket, first listen answered and the next one waiting.
    void attach()
    {
        token = signOn();
        ASSERT_FALSE(token.isEmpty());
        socket = openSocket(token, delegate);
        ASSERT_NE(socket, nullptr);
        // By now the delegate has had exactly one callback, the answer to the first listen. That
        // is why tests that call attach() wait for callback number 2 when they expect the next
        // one.
        ASSERT_TRUE(waitListening(token));
    }

    std::set<QString> keys(const SimCall& call) const
    {
        // Both iterators below must come from the same list, hence the named copy. The result is a
        // set so that a comparison pins down exactly which parameters were sent, whatever their
        // order.
        const QStringList list = call.params.keys();
        return {list.begin(), list.end()};
    }

    QString token;
    RecordingDelegate delegate;
    // Declared after the delegate, so this reference is released first: the socket was given the
    // delegate's address and must not be left with a dead one.
    std::shared_ptr<SocketConnection> socket;
};

} // namespace

// --- opening and the listen loop ---

TEST_F(SocketConnectionTest, FirstListenIsImmediateWithSessionSettingsAndLaterOnesAreBare)
{
    attach();
    EXPECT_EQ(delegate.opened, 1);
    const QList<SimCall> listens = sim.calls(QStringLiteral("listen"));
    ASSERT_EQ(listens.size(), 2);

    const SimCall& first = listens.at(0);
    EXPECT_TRUE(first.enciphered);
    EXPECT_EQ(first.token, token);
    EXPECT_EQ(first.param("lastStanza"), "0");
    EXPECT_EQ(first.param("immediate"), "true");
    EXPECT_EQ(first.param("deviceInfo"), PelluneParams::deviceInfo());
    // Presence and value are checked apart: with no device token the parameter is still sent, only
    // empty.
    EXPECT_TRUE(first.has("pushtoken"));
    EXPECT_EQ(first.param("pushtoken"), "");
    EXPECT_EQ(first.param("pushenv"), PelluneParams::pushEnvironment());
    EXPECT_TRUE(first.has("pushemail"));
    EXPECT_EQ(first.param("timeout"), QString::number(static_cast<qint64>(Preferences::sessionTimeout())));
    EXPECT_EQ(first.param("hbsecs"), "120");
    EXPECT_EQ(first.param("autoawayminutes"), "0");
    EXPECT_FALSE(first.has("autoawaymessage"));
    // These two depend on a device token; the next test sets one and finds both in its first
    // listen.
    EXPECT_FALSE(first.has("pushsound")) << "no device token";
    EXPECT_FALSE(first.has("pushpopfirst"));

    const SimCall& second = listens.at(1);
    // The settings travel once per connection. Comparing the whole key set, not single parameters,
    // also catches a setting that slips into a later listen.
    EXPECT_EQ(keys(second), (std::set<QString>{"token", "lastStanza"}));
    EXPECT_EQ(second.connection, first.connection);
    // Listens draw their ids from the same counter as calls, so with nothing sent in between the
    // second listen has the next number, and that number is the one the socket reports as pending.
    EXPECT_EQ(second.requestId, first.requestId + 1);
    EXPECT_EQ(socket->pendingCallbackId(), second.requestId);
    EXPECT_TRUE(socket->isValid());
}

TEST_F(SocketConnectionTest, FirstListenCarriesPushAndAutoAwaySettings)
{
    // All settings have to be in place before attach(), since only the first listen carries them.
    // The explicit length takes the four bytes as raw data; in standard base64 they read AQL+/w==,
    // so the characters +, / and = must survive the trip as well.
    port->token = QByteArray("\x01\x02\xfe\xff", 4);
    setPreference(QStringLiteral("autoAwayMinutes"), 15);
    setPreference(QStringLiteral("autoAwayMessage"), QStringLiteral("Back soon"));
    setPreference(QStringLiteral("previewEnabled"), false);
    setPreference(QStringLiteral("excludeDisconnects"), true);
    setPreference(QStringLiteral("popupEveryMsg"), true);
    attach();

    const SimCall first = sim.calls(QStringLiteral("listen")).at(0);
    EXPECT_EQ(first.param("pushtoken"), DataCodecs::base64EncodedString(port->token));
    // Two settings are sent inverted: previewEnabled=false becomes pushnopreview=true here, and
    // popupEveryMsg=true becomes pushpopfirst=false below.
    EXPECT_EQ(first.param("pushnopreview"), "true");
    EXPECT_EQ(first.param("excludedisconnects"), "true");
    EXPECT_EQ(first.param("pushsound"), Preferences::soundForBackgroundNotificationFor());
    EXPECT_EQ(first.param("pushpopfirst"), "false");
    EXPECT_EQ(first.param("autoawayminutes"), "15");
    EXPECT_EQ(first.param("autoawaymessage"), "Back soon");
}

TEST_F(SocketConnectionTest, ConnectionWithoutTokenSendsNoListen)
{
    auto connection = openSocket(QString(), delegate);
    ASSERT_NE(connection, nullptr);
    auto handler = std::make_shared<RecordingHandler>();
    const int id = connection->call(QStringLiteral("ping"), {}, handler);
    ASSERT_TRUE(handler->waitEnded());
    ASSERT_EQ(handler->answers.size(), 1u);
    EXPECT_EQ(handler->answers.front()->requestId(), id);
    // Ids start at 1. Had the connection sent a listen on opening, that listen would have taken
    // the 1 and the ping would be 2.
    EXPECT_EQ(id, 1);
    EXPECT_FALSE(sim.lastCall(QStringLiteral("ping"))->has("token"));
    EXPECT_EQ(sim.callCount(QStringLiteral("listen")), 0);
    // A pending id of 0 means that no listen is out.
    EXPECT_EQ(connection->pendingCallbackId(), 0);
}

TEST_F(SocketConnectionTest, InjectedCallbackReachesDelegateAndItsStanzaIdGoesWithTheNextListen)
{
    attach();
    const int stanza =
        sim.injectCallback(token, SimXml::info(QStringLiteral("timeout"), QStringLiteral("3600")));
    ASSERT_GT(stanza, 0);
    ASSERT_TRUE(waitForCallbacks(delegate, 2));
    EXPECT_TRUE(delegate.callbacks.back()->rawXml().contains(QStringLiteral("timeout")));
    EXPECT_EQ(socket->lastStanzaId(), stanza);
    // The delegate sees the answer before the simulator has the following listen, so its
    // parameters may be read only after this wait.
    ASSERT_TRUE(waitListening(token));
    EXPECT_EQ(sim.lastCall(QStringLiteral("listen"))->param("lastStanza"), QString::number(stanza));

    // An answer without the stanza header leaves the position where it was.
    const int listens = sim.callCount(QStringLiteral("listen"));
    // The listen count rises by two from here: the immediate listen itself, and the bare one sent
    // after its answer. Both must still report the old stanza id.
    socket->sendImmediateCallback();
    ASSERT_TRUE(waitForCallbacks(delegate, 3));
    EXPECT_EQ(socket->lastStanzaId(), stanza);
    EXPECT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("listen")) == listens + 2; }));
    EXPECT_EQ(sim.lastCall(QStringLiteral("listen"))->param("lastStanza"), QString::number(stanza));
}

TEST_F(SocketConnectionTest, SupersededListenAnswerIsUnhandledAndOnlyTheNewOneReachesTheDelegate)
{
    // Sending an immediate listen makes the simulator answer the one it was holding. The pending
    // id has moved on by then, so that older answer matches nothing and is logged, while the newer
    // one becomes the delegate's second callback.
    attach();
    const int older = socket->pendingCallbackId();
    socket->sendImmediateCallback();
    const int newer = socket->pendingCallbackId();
    ASSERT_NE(newer, older);
    ASSERT_TRUE(waitForCallbacks(delegate, 2));
    ASSERT_TRUE(waitListening(token));
    EXPECT_EQ(delegate.callbacks.size(), 2u);
    EXPECT_EQ(delegate.callbacks.back()->requestId(), newer);
    EXPECT_TRUE(logText().contains(QStringLiteral("UNHANDLED PACKET!! requestid=%1,").arg(older)));
    EXPECT_TRUE(socket->isValid());
}

TEST_F(SocketConnectionTest, TwoAnswersInOneReadAreHandledInOrderWithOneNewListen)
{
    attach();
    // The simulator must stay silent on the ping, so that the hand-made frame below is its only
    // answer and the collector is still waiting when it arrives.
    sim.dropAnswer(QStringLiteral("ping"));
    auto handler = std::make_shared<RecordingHandler>();
    const int call = socket->call(QStringLiteral("ping"), {}, handler);
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("ping")) == 1; }));
    ASSERT_EQ(socket->packetCollectors().size(), 1u);

    const int listen = socket->pendingCallbackId();
    const int listensBefore = sim.callCount(QStringLiteral("listen"));
    std::vector<int> order;
    delegate.onCallback = [&](SocketConnection&, const std::shared_ptr<Packet>&) {
        order.push_back(0);
        // Runs while the first frame is being handled: if the second had been taken first, the
        // handler would already have ended.
        EXPECT_EQ(handler->endings(), 0) << "the listen answer came first";
    };
    // Both frames go out in one send, the listen answer in front. Its header moves the stanza
    // position to 41, and the ping answer behind it must not be lost or set off another listen.
    sim.sendRaw(token, plainAnswerFrame(listen, SimXml::batch({}), "Murrovan-Last-StanzaId=41") +
                           plainAnswerFrame(call));
    ASSERT_TRUE(handler->waitEnded());
    ASSERT_EQ(handler->answers.size(), 1u);
    EXPECT_EQ(order, std::vector<int>{0});
    EXPECT_EQ(socket->lastStanzaId(), 41);
    EXPECT_TRUE(socket->packetCollectors().empty());
    ASSERT_TRUE(
        ptest::waitUntil([&] { return sim.callCount(QStringLiteral("listen")) == listensBefore + 1; }));
    // The wait above ends as soon as the count is reached; this pause gives a surplus listen time
    // to show up before the exact count is checked again.
    ptest::spin(100ms);
    EXPECT_EQ(sim.callCount(QStringLiteral("listen")), listensBefore + 1);
}

namespace {

// The standard frame reader that remembers the bytes it last found no whole frame in.
struct WatchingReader : PacketReader {
    QByteArray incomplete;
    // The base class does the parsing and its result is passed on unchanged, so the socket behaves
    // as with its own reader. Each failed read overwrites the remembered bytes, which therefore
    // grow with the buffer as more of a frame comes in.
    bool readPacket(QByteArrayView bytes, std::shared_ptr<Packet>& packet, qsizetype& bytesConsumed) override
    {
        const bool whole = PacketReader::readPacket(bytes, packet, bytesConsumed);
        if (!whole)
            incomplete = bytes.toByteArray();
        return whole;
    }
};

} // namespace

TEST_F(SocketConnectionTest, FrameWhoseLastBytesArriveAloneIsRead)
{
    attach();
    auto reader = std::make_shared<WatchingReader>();
    socket->setPacketReader(reader);
    // The simulator answers a listen it still holds once the next one arrives (the raw frames
    // below answer them behind its back); that answer must be out before a frame is cut in two.
    const auto simHoldsTheSocketsListen = [&] {
        // Both conditions are needed: the latest recorded listen has to be the one the socket
        // considers pending, and the simulator has to be still holding it. Otherwise an answer of
        // its own could land between the two halves of a cut frame.
        const std::optional<SimCall> last = sim.lastCall(QStringLiteral("listen"));
        return last && last->requestId == socket->pendingCallbackId() && sim.hasPendingListen(token);
    };
    for (int tail : {1, 2, 3}) {
        ASSERT_TRUE(ptest::waitUntil(simHoldsTheSocketsListen));
        const size_t before = delegate.callbacks.size();
        const int listen = socket->pendingCallbackId();
        const QByteArray next = plainAnswerFrame(listen, SimXml::batch({}));
        const QByteArray head = next.left(next.size() - tail);
        // Drops what an earlier round left behind, so that the wait below can be met only by bytes
        // read in this round.
        reader->incomplete.clear();
        sim.sendRaw(token, head);
        // The socket has read every byte but the tail and found no frame in them.
        ASSERT_TRUE(ptest::waitUntil([&] { return reader->incomplete == head; })) << "tail of " << tail;
        // Proves that the head alone delivered nothing; the callback after the tail can then only
        // come from the two parts joined in the socket's buffer.
        EXPECT_EQ(delegate.callbacks.size(), before);
        sim.sendRaw(token, next.right(tail));
        ASSERT_TRUE(waitForCallbacks(delegate, before + 1)) << "tail of " << tail << " bytes";
        EXPECT_EQ(delegate.callbacks.size(), before + 1);
        EXPECT_EQ(delegate.callbacks.back()->requestId(), listen);
        EXPECT_TRUE(socket->isValid());
    }
    EXPECT_TRUE(ptest::waitUntil(simHoldsTheSocketsListen));
}

// --- calls ---

TEST_F(SocketConnectionTest, CallsInFlightAreMatchedByRequestIdWhenAnsweredOutOfOrder)
{
    attach();
    // The delays are used up one per ping: the first waits 400 ms, the second 200 ms and the third
    // is answered at once. The answers therefore come back as 3, 2, 1, the reverse of the sending
    // order.
    sim.delayAnswer(QStringLiteral("ping"), 400);
    sim.delayAnswer(QStringLiteral("ping"), 200);
    std::vector<int> order;
    std::vector<std::shared_ptr<RecordingHandler>> handlers;
    std::vector<int> ids;
    for (int tag = 1; tag <= 3; ++tag) {
        handlers.push_back(std::make_shared<RecordingHandler>(20, &order, tag));
        ids.push_back(socket->call(QStringLiteral("ping"), {{QStringLiteral("n"), QString::number(tag)}},
                                   handlers.back()));
    }
    EXPECT_EQ(ids.at(1), ids.at(0) + 1);
    EXPECT_EQ(ids.at(2), ids.at(1) + 1);
    // A call without a handler: its answer matches nothing.
    const int unhandled = socket->call(QStringLiteral("ping"), {}, nullptr);

    ASSERT_TRUE(ptest::waitUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    for (size_t i = 0; i < handlers.size(); ++i) {
        ASSERT_EQ(handlers[i]->answers.size(), 1u);
        EXPECT_TRUE(handlers[i]->errors.empty());
        // Order alone would not show a mix-up between handlers, so each one must also hold the
        // answer with the id that its own call returned.
        EXPECT_EQ(handlers[i]->answers.front()->requestId(), ids[i]);
        EXPECT_EQ(handlers[i]->answers.front()->responseCode(), 200);
    }
    for (const SimCall& c : sim.calls(QStringLiteral("ping")))
        EXPECT_EQ(c.token, token);
    EXPECT_TRUE(socket->packetCollectors().empty());
    EXPECT_TRUE(ptest::waitUntil([&] {
        return logText().contains(QStringLiteral("UNHANDLED PACKET!! requestid=%1,").arg(unhandled));
    }));
}

TEST_F(SocketConnectionTest, LargeCallGoesOutInPartialWritesAndIsAnswered)
{
    attach();
    // Caps a single write at 997 bytes, so the call cannot leave in one piece and the rest has to
    // wait for later turns of the run loop.
    socket->setWriteChunkLimit(997);
    auto handler = std::make_shared<RecordingHandler>();
    const QString big(200000, QLatin1Char('x'));
    const int id = socket->call(QStringLiteral("ping"), {{QStringLiteral("big"), big}}, handler);
    // Read right after call() returns: the call queues its bytes and does not block until they are
    // written.
    EXPECT_GT(socket->pendingWriteBytes(), 0);
    ASSERT_TRUE(handler->waitEnded());
    ASSERT_EQ(handler->answers.size(), 1u);
    EXPECT_EQ(handler->answers.front()->requestId(), id);
    // An exact match of the 200000 characters shows that the pieces went out in order, with none
    // lost or repeated.
    EXPECT_EQ(sim.lastCall(QStringLiteral("ping"))->param("big"), big);
    EXPECT_EQ(socket->pendingWriteBytes(), 0);
    EXPECT_FALSE(socket->hasStreamError());
}

TEST_F(SocketConnectionTest, CallWithoutAnswerTimesOutOnce)
{
    attach();
    sim.dropAnswer(QStringLiteral("ping"));
    // The handler's argument is its time-out in seconds.
    auto handler = std::make_shared<RecordingHandler>(0.2);
    const int id = socket->call(QStringLiteral("ping"), {}, handler);
    ASSERT_TRUE(handler->waitEnded());
    ASSERT_EQ(handler->errors.size(), 1u);
    EXPECT_EQ(handler->errors.front()->type(), ZWError::kTimeOutException);
    EXPECT_EQ(handler->errors.front()->message(), QStringLiteral("call timed out, requestId=%1").arg(id));
    EXPECT_TRUE(socket->packetCollectors().empty());
    // The answer that comes late is nobody's.
    sim.sendRaw(token, plainAnswerFrame(id));
    // The log line is the sign that the late answer has been processed. Only after it does a count
    // of one ending prove that the handler was not called a second time.
    ASSERT_TRUE(ptest::waitUntil(
        [&] { return logText().contains(QStringLiteral("UNHANDLED PACKET!! requestid=%1,").arg(id)); }));
    EXPECT_EQ(handler->endings(), 1);
    EXPECT_TRUE(socket->isValid());
}

// --- the keep-alive checks ---

TEST_F(SocketConnectionTest, UnansweredImmediateListenClosesWithError)
{
    // The first interval is the wait for an immediate listen, the second the wait for the later
    // ones. At 60 seconds the second cannot fire within this test.
    SocketConnection::setKeepAliveIntervals(0.2, 60);
    token = signOn();
    sim.dropAnswer(QStringLiteral("listen"));
    // attach() is no use here, as it waits for a first answer that never comes. The delegate is
    // set after create() and still counts one opening, so opening is reported later, not from
    // within create().
    socket = SocketConnection::create(QStringLiteral("127.0.0.1"), sim.port(), token, 0);
    ASSERT_NE(socket, nullptr);
    socket->setDelegate(&delegate);
    ASSERT_TRUE(ptest::waitUntil([&] { return delegate.ends() > 0; }));
    EXPECT_EQ(delegate.opened, 1);
    // The connection did open before it went silent, so its end counts as a close and not as a
    // failed opening.
    EXPECT_EQ(delegate.closed, 1);
    EXPECT_TRUE(delegate.callbacks.empty());
    ASSERT_TRUE(socket->hasStreamError());
    EXPECT_EQ(socket->streamError()->domain(), -1);
    EXPECT_EQ(socket->streamError()->code(), -1);
    EXPECT_FALSE(socket->isValid());
    EXPECT_TRUE(
        logText().contains(QStringLiteral("immediate callback timed out!! setting to error state!!")));
}

TEST_F(SocketConnectionTest, AListenAnswerStillArrivingIsNoSilence)
{
    // A large answer on a slow line: it takes six times the checks' wait to come in whole.
    SocketConnection::setKeepAliveIntervals(0.2, 0.2);
    token = signOn();
    sim.dropAnswer(QStringLiteral("listen"));
    socket = SocketConnection::create(QStringLiteral("127.0.0.1"), sim.port(), token, 0);
    ASSERT_NE(socket, nullptr);
    socket->setDelegate(&delegate);
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("listen")) == 1; }));
    const int listen = socket->pendingCallbackId();
    ASSERT_NE(listen, 0);
    QStringList infos;
    for (int n = 0; n < 200; ++n)
        infos << SimXml::info(QStringLiteral("n%1").arg(n), QString(100, QLatin1Char('v')));
    const QByteArray answer = plainAnswerFrame(listen, SimXml::batch(infos), "Murrovan-Last-StanzaId=200");
    // Twenty pieces 60 ms apart take 1.2 seconds in all, against a wait of 0.2 seconds. Each gap
    // stays well below that wait, so there is always recent progress when a check runs out.
    constexpr int kPieces = 20;
    for (int piece = 0; piece < kPieces; ++piece) {
        // Multiplying before dividing makes each piece start where the last one ended, with no
        // byte lost to rounding. For 1003 bytes the pieces start at 0, 50, 100 and so on, and the
        // last runs from 952 to 1003.
        const qsizetype from = answer.size() * piece / kPieces;
        sim.sendRaw(token, answer.mid(from, answer.size() * (piece + 1) / kPieces - from));
        ptest::spin(60ms);
    }
    ASSERT_TRUE(waitForCallbacks(delegate, 1));
    EXPECT_TRUE(socket->isValid());
    EXPECT_FALSE(socket->hasStreamError());
    EXPECT_EQ(socket->lastStanzaId(), 200);
    EXPECT_EQ(delegate.callbacks.front()->bodyLength(), SimXml::batch(infos).toUtf8().size());
    EXPECT_TRUE(logText().contains(QStringLiteral("listen answer still arriving")));
    EXPECT_FALSE(logText().contains(QStringLiteral("immediate callback timed out")));

    // Once the bytes stop, silence is silence again. (The server holds the next listen: nothing
    // waits for the session.)
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("listen")) >= 2; }));
    // Half a frame and then nothing: the arriving bytes may put the check off for a while, but
    // without further progress it must run out and send a third listen.
    const QByteArray next = plainAnswerFrame(socket->pendingCallbackId(), SimXml::batch(infos));
    sim.sendRaw(token, next.left(next.size() / 2));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("listen")) >= 3; }))
        << "a stalled answer does not hold the check off";
    EXPECT_TRUE(logText().contains(QStringLiteral("keep alive timeout, resend callback")));
}

TEST_F(SocketConnectionTest, SilentServerGetsANewListenOnTheSameConnection)
{
    // The immediate listen gets ample time and only the later ones run into the short wait, so it
    // is the resend that is exercised here and not the closing with an error.
    SocketConnection::setKeepAliveIntervals(5, 0.2);
    attach();
    const quint64 connection = sim.lastCall(QStringLiteral("listen"))->connection;
    const int waiting = socket->pendingCallbackId();
    // Counting on the remembered connection number rules out a reconnect: answered, held and
    // replacement listen must all have come over the same one. The third is a bare listen, not an
    // immediate one.
    ASSERT_TRUE(ptest::waitUntil([&] { return listensOn(connection).size() >= 3; }));
    EXPECT_TRUE(socket->isValid());
    EXPECT_FALSE(socket->hasStreamError());
    EXPECT_NE(socket->pendingCallbackId(), waiting);
    EXPECT_FALSE(listensOn(connection).at(2).has("immediate"));
    // The server answered the replaced listen empty: nobody's answer.
    EXPECT_TRUE(ptest::waitUntil(
        [&] { return logText().contains(QStringLiteral("UNHANDLED PACKET!! requestid=%1,").arg(waiting)); }));
    // Still only the callback from attach(): the empty answer to the replaced listen must not
    // reach the delegate.
    EXPECT_EQ(delegate.callbacks.size(), 1u);
    EXPECT_TRUE(logText().contains(QStringLiteral("keep alive timeout, resend callback")));
}

TEST_F(SocketConnectionTest, AnsweredListenStopsItsCheckEvenWhenNoListenFollows)
{
    token = signOn();
    // The application goes to the background while the first listen is being answered.
    delegate.onCallback = [&](SocketConnection&, const std::shared_ptr<Packet>&) {
        // Set while the answer is being delivered, before the socket decides on the next listen,
        // so none is sent. The check for the answered listen must then be stopped as well, or it
        // would run out with nothing to wait for.
        port->terminating = true;
    };
    socket = openSocket(token, delegate);
    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(socket->pendingCallbackId(), 0);
    EXPECT_FALSE(socket->isKeepAliveCheckArmed());
    for (int turn = 0; turn < 3; ++turn) { // a few turns later nothing has armed it again
        bool reached = false;
        // A task with no delay runs in a later turn, so each wait lets the run loop go round; a
        // check armed by deferred work would have appeared after three of them.
        RunLoop::performLater(Owner(), 0, [&reached] { reached = true; });
        ASSERT_TRUE(ptest::waitUntil([&reached] { return reached; }));
    }
    EXPECT_FALSE(socket->isKeepAliveCheckArmed());
    EXPECT_TRUE(socket->isValid());
    EXPECT_FALSE(socket->hasStreamError());
    EXPECT_EQ(delegate.closed, 0);
    EXPECT_EQ(sim.callCount(QStringLiteral("listen")), 1);

    // Back in the foreground, the immediate listen re-arms the loop.
    port->terminating = false;
    // The flag has to be cleared first for the loop to resume. The callback above is still
    // installed and sets it again on the second answer, which is why the check is expected to be
    // off at the end.
    socket->sendImmediateCallback();
    ASSERT_TRUE(waitForCallbacks(delegate, 2));
    EXPECT_TRUE(socket->isValid());
    EXPECT_FALSE(socket->isKeepAliveCheckArmed()) << "answered, and again no listen follows";
}

// --- faults on the wire ---

TEST_F(SocketConnectionTest, RefusedConnectionFailsOpeningWithTheStreamError)
{
    sim.refuseConnections(true);
    socket = SocketConnection::create(QStringLiteral("127.0.0.1"), sim.port(), QStringLiteral("t"), 0);
    // A refused connection still yields an object; the refusal is reported later through the
    // delegate, as a failed opening with neither an opened nor a closed report.
    ASSERT_NE(socket, nullptr);
    socket->setDelegate(&delegate);
    ASSERT_TRUE(ptest::waitUntil([&] { return delegate.ends() > 0; }));
    EXPECT_EQ(delegate.failedOpening, 1);
    EXPECT_EQ(delegate.opened, 0);
    EXPECT_EQ(delegate.closed, 0);
    ASSERT_TRUE(socket->hasStreamError());
    EXPECT_EQ(socket->streamError()->domain(), StreamError::DomainPOSIX);
    EXPECT_EQ(socket->streamError()->code(), ECONNREFUSED);
    // Caught by hand rather than with EXPECT_THROW, because the text of the reason is checked too.
    try {
        socket->call(QStringLiteral("ping"), {}, nullptr);
        ADD_FAILURE() << "a call on a failed connection must raise";
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("Unable to send call ping"));
    }
}

TEST_F(SocketConnectionTest, UnreachableHostOrBadAddressMakesNoConnection)
{
    // Two different refusals: port 0 gives a null pointer, while an unreachable network raises an
    // exception. Neither may get as far as the simulator, and the short pause gives a stray
    // attempt time to be counted.
    EXPECT_EQ(SocketConnection::create(QStringLiteral("127.0.0.1"), 0, QString(), 0), nullptr);
    Reachability::setProvider(std::make_shared<FixedReachability>(0));
    EXPECT_THROW(SocketConnection::create(QStringLiteral("127.0.0.1"), sim.port(), QString(), 0),
                 OutOfCoverageException);
    ptest::spin(50ms);
    EXPECT_EQ(sim.connectionsAccepted(), 0);
}

// Each of these ends the connection; whether it counts as a stream error decides whether the
// session reconnects at once.
struct WireFault {
    const char* name;
    // Gets the simulator and the session token, which selects the connection to harm.
    std::function<void(RelaySim&, const QString&)> inject;
    bool streamError;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WireFault. Failure messages then show the name of the fault instead of the raw bytes of the
// struct.
void PrintTo(const WireFault& fault, std::ostream* os)
{
    *os << fault.name;
}

class SocketWireFaultTest : public SocketConnectionTest, public ::testing::WithParamInterface<WireFault> {};

TEST_P(SocketWireFaultTest, ClosesTheConnectionAndKeepsTheWaitingCalls)
{
    attach();
    sim.dropAnswer(QStringLiteral("ping"));
    // Half a second is long enough for the collector to be still waiting when the close is
    // checked, and short enough for the time-out to be seen afterwards.
    auto handler = std::make_shared<RecordingHandler>(0.5);
    socket->call(QStringLiteral("ping"), {}, handler);
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("ping")) == 1; }));

    GetParam().inject(sim, token);
    ASSERT_TRUE(ptest::waitUntil([&] { return delegate.ends() > 0; }));
    EXPECT_EQ(delegate.closed, 1);
    // Of the four faults only the frame above the size cap counts as a stream error; garbage, a
    // truncated frame and a close by the server do not.
    EXPECT_EQ(socket->hasStreamError(), GetParam().streamError);
    EXPECT_FALSE(socket->isValid());
    EXPECT_EQ(socket->packetCollectors().size(), 1u) << "collectors stay for a reconnection";
    // Nobody reconnects: the call still ends, by its time-out.
    ASSERT_TRUE(handler->waitEnded());
    EXPECT_EQ(handler->errors.size(), 1u);
    EXPECT_EQ(handler->errors.front()->type(), ZWError::kTimeOutException);
    ptest::spin(100ms);
    EXPECT_EQ(handler->endings(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SocketWireFaultTest,
    ::testing::Values(WireFault{"Garbage", [](RelaySim& s, const QString& t) { s.sendGarbage(t); }, false},
                      WireFault{"TruncatedFrameThenClose",
                                [](RelaySim& s, const QString& t) { s.sendTruncatedFrame(t, true); }, false},
                      WireFault{"ServerCloses", [](RelaySim& s, const QString& t) { s.closeSocket(t); },
                                false},
                      WireFault{"FrameAboveTheSizeCap",
                                [](RelaySim& s, const QString& t) {
                                    PacketReader::setMaxBodyLength(1000);
                                    // The header announces 1001 bytes against a cap of 1000 and no
                                    // body follows. The frame is thus refused on its announced
                                    // length alone, without waiting for data.
                                    s.sendRaw(t, frame("reqid=1&code=200", QByteArray(), 1001));
                                },
                                true}),
    [](const ::testing::TestParamInfo<WireFault>& info) { return std::string(info.param.name); });

TEST_F(SocketConnectionTest, GarbageIsLoggedAsABadMagic)
{
    attach();
    // The first two bytes stand where ZW is expected, and the log quotes just those two.
    sim.sendRaw(token, QByteArray("!?not a frame at all"));
    ASSERT_TRUE(ptest::waitUntil([&] { return delegate.ends() > 0; }));
    EXPECT_TRUE(logText().contains(QStringLiteral("Unexpected header, expected ZW, but was !?")));
    EXPECT_FALSE(socket->hasStreamError());
}

TEST_F(SocketConnectionTest, TruncatedFrameWaitsForTheRest)
{
    attach();
    // With false the connection stays open after the partial frame, unlike in the fault list
    // above. An incomplete frame is no error in itself: the socket waits, and the delegate keeps
    // its single callback from attach().
    sim.sendTruncatedFrame(token, false);
    ptest::spin(100ms);
    EXPECT_TRUE(socket->isValid());
    EXPECT_EQ(delegate.callbacks.size(), 1u);
}

TEST_F(SocketConnectionTest, OwnerCloseReportsOnceWithoutStreamError)
{
    attach();
    socket->close();
    socket->close();
    // Checked without a wait, so the report is made within close() itself; the second close() adds
    // none.
    EXPECT_EQ(delegate.closed, 1);
    EXPECT_FALSE(socket->hasStreamError());
    EXPECT_FALSE(socket->isOpened());
    EXPECT_THROW(socket->call(QStringLiteral("ping"), {}, nullptr), NetworkException);
    EXPECT_FALSE(socket->queueWrite(nullptr));
}

TEST_F(SocketConnectionTest, ConnectionDroppedByItsOwnerStillEndsItsCalls)
{
    attach();
    sim.dropAnswer(QStringLiteral("ping"));
    auto written = std::make_shared<RecordingHandler>(0.3);
    socket->call(QStringLiteral("ping"), {}, written);
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("ping")) == 1; }));
    // Set only after the simulator has the first ping, so that one is fully written and awaits its
    // answer, while the second stays mostly in the write buffer. Both states have to survive the
    // loss of the socket.
    socket->setWriteChunkLimit(1);
    auto unwritten = std::make_shared<RecordingHandler>(0.3);
    socket->call(QStringLiteral("ping"), {{QStringLiteral("pad"), QString(4000, QLatin1Char('p'))}},
                 unwritten);
    ASSERT_GT(socket->pendingWriteBytes(), 0);
    socket->setDelegate(nullptr);
    // Gives up the fixture's reference with two calls open. Their time-outs must not depend on the
    // owner keeping the connection: each handler ends once, which makes two endings in all.
    socket.reset();

    ASSERT_TRUE(ptest::waitUntil([&] { return written->endings() == 1 && unwritten->endings() == 1; }));
    EXPECT_EQ(written->errors.front()->type(), ZWError::kTimeOutException);
    EXPECT_EQ(unwritten->errors.front()->type(), ZWError::kTimeOutException);
    ptest::spin(100ms);
    EXPECT_EQ(written->endings() + unwritten->endings(), 2);
}

// --- replacing a broken connection ---

TEST_F(SocketConnectionTest, ReplacementKeepsTokenStanzaRequestIdsAndWaitingCollectors)
{
    attach();
    // Moves the stanza position off its starting value of 0, so that a replacement starting afresh
    // could not pass for one that took the position over.
    const int stanza = sim.injectCallback(token, SimXml::info(QStringLiteral("a"), QStringLiteral("b")));
    ASSERT_TRUE(waitForCallbacks(delegate, 2));
    ASSERT_TRUE(waitListening(token));

    sim.dropAnswer(QStringLiteral("ping"));
    auto waiting = std::make_shared<RecordingHandler>();
    const int waitingId = socket->call(QStringLiteral("ping"), {}, waiting);
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("ping")) == 1; }));
    // Kept as a separate list, because the reconnect empties the old socket's own. The entry is
    // compared later to show that the very same collector moved across.
    const auto collector = socket->packetCollectors();
    ASSERT_EQ(collector.size(), 1u);

    sim.closeSocket(token);
    ASSERT_TRUE(ptest::waitUntil([&] { return delegate.closed == 1; }));
    // Both ids are read before the replacement exists. It must continue the numbering, so that its
    // first listen gets nextId and cannot clash with the id of a call still waiting.
    const int nextId = socket->nextRequestId();
    const int pendingListen = socket->pendingCallbackId();

    RecordingDelegate replacementDelegate;
    auto replacement = SocketConnection::createWithReconnect(*socket);
    ASSERT_NE(replacement, nullptr);
    replacement->setDelegate(&replacementDelegate);
    EXPECT_TRUE(socket->packetCollectors().empty());
    ASSERT_EQ(replacement->packetCollectors().size(), 1u);
    EXPECT_EQ(replacement->packetCollectors().front(), collector.front());
    EXPECT_EQ(replacement->sessionToken(), token);
    EXPECT_EQ(replacement->lastStanzaId(), stanza);
    EXPECT_EQ(replacement->nextRequestId(), nextId);
    EXPECT_EQ(replacement->pendingCallbackId(), pendingListen);
    EXPECT_EQ(replacement->host(), socket->host());
    EXPECT_EQ(replacement->port(), socket->port());

    ASSERT_TRUE(waitForCallbacks(replacementDelegate, 1));
    const quint64 oldConnection = sim.calls(QStringLiteral("listen")).front().connection;
    std::optional<SimCall> first;
    // Calls are recorded in order, so the first listen with a different connection number is the
    // one that opened the replacement. It is an immediate one with the full settings, yet it
    // carries the old stanza position.
    for (const SimCall& c : sim.calls(QStringLiteral("listen")))
        if (c.connection != oldConnection && !first)
            first = c;
    ASSERT_TRUE(first.has_value());
    const SimCall listen = *first;
    EXPECT_EQ(listen.requestId, nextId);
    EXPECT_EQ(listen.param("immediate"), "true");
    EXPECT_EQ(listen.param("lastStanza"), QString::number(stanza));
    EXPECT_TRUE(listen.has("deviceInfo"));
    EXPECT_EQ(listen.token, token);

    // The waiting call is matched on the new connection.
    ASSERT_TRUE(waitListening(token));
    // The call was sent on the old connection and its answer comes in on the new one under the old
    // id; only the collector that moved over can match it.
    sim.sendRaw(token, plainAnswerFrame(waitingId));
    ASSERT_TRUE(waiting->waitEnded());
    ASSERT_EQ(waiting->answers.size(), 1u);
    EXPECT_TRUE(replacement->packetCollectors().empty());
    EXPECT_TRUE(waiting->errors.empty());
}

TEST_F(SocketConnectionTest, CallCutMidWriteIsWrittenInFullOnTheReplacement)
{
    attach();
    socket->setWriteChunkLimit(1);
    const QString pad(3000, QLatin1Char('p'));
    auto handler = std::make_shared<RecordingHandler>();
    qsizetype unwrittenAtClose = -1;
    // The unwritten amount is taken at the moment of closing. The check below uses it to confirm
    // that the cut really came mid-write, without which the rest of the test would prove nothing.
    delegate.onClose = [&](SocketConnection& c) { unwrittenAtClose = c.pendingWriteBytes(); };
    const int id = socket->call(QStringLiteral("ping"), {{QStringLiteral("pad"), pad}}, handler);
    sim.closeSocket(token);
    ASSERT_TRUE(ptest::waitUntil([&] { return delegate.ends() > 0; }));
    ASSERT_GT(unwrittenAtClose, 0) << "the cut came before the call was written";
    EXPECT_EQ(handler->endings(), 0);

    RecordingDelegate replacementDelegate;
    auto replacement = SocketConnection::createWithReconnect(*socket);
    ASSERT_NE(replacement, nullptr);
    replacement->setDelegate(&replacementDelegate);
    ASSERT_TRUE(handler->waitEnded());
    ASSERT_EQ(handler->answers.size(), 1u);
    EXPECT_EQ(handler->answers.front()->requestId(), id);
    const QList<SimCall> pings = sim.calls(QStringLiteral("ping"));
    // Exactly one ping arrives, with its original id and the whole pad. The bytes sent before the
    // cut never made up a frame, so the replacement has to write the call again from its first
    // byte and not just the remainder.
    ASSERT_EQ(pings.size(), 1);
    EXPECT_EQ(pings.front().requestId, id);
    EXPECT_EQ(pings.front().param("pad"), pad);
    EXPECT_EQ(pings.front().token, token);
    ASSERT_TRUE(waitForCallbacks(replacementDelegate, 1));
    ptest::spin(100ms);
    EXPECT_EQ(handler->endings(), 1);
}

TEST_F(SocketConnectionTest, UnwrittenCallWhoseTimeOutPassedIsNotSentByTheReplacement)
{
    attach();
    socket->setWriteChunkLimit(1);
    auto handler = std::make_shared<RecordingHandler>(0.1);
    socket->call(QStringLiteral("ping"), {{QStringLiteral("pad"), QString(3000, QLatin1Char('p'))}}, handler);
    sim.closeSocket(token);
    ASSERT_TRUE(ptest::waitUntil([&] { return delegate.ends() > 0; }));
    // The time-out has to pass before the replacement is made. The call has then already ended
    // with an error, and sending it afterwards would make the server carry out something the
    // caller was told had failed.
    ASSERT_TRUE(handler->waitEnded());
    ASSERT_EQ(handler->errors.size(), 1u);
    EXPECT_EQ(handler->errors.front()->type(), ZWError::kTimeOutException);

    RecordingDelegate replacementDelegate;
    auto replacement = SocketConnection::createWithReconnect(*socket);
    ASSERT_NE(replacement, nullptr);
    replacement->setDelegate(&replacementDelegate);
    // An answered listen shows that the replacement is open and writing, so the absence of a ping
    // means that it was dropped and not merely late.
    ASSERT_TRUE(waitForCallbacks(replacementDelegate, 1));
    ptest::spin(100ms);
    EXPECT_EQ(sim.callCount(QStringLiteral("ping")), 0);
    EXPECT_EQ(handler->endings(), 1);
}

TEST_F(SocketConnectionTest, ReplacementThatCannotOpenLeavesEverythingWithTheOldConnection)
{
    attach();
    sim.dropAnswer(QStringLiteral("ping"));
    auto handler = std::make_shared<RecordingHandler>();
    socket->call(QStringLiteral("ping"), {}, handler);
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("ping")) == 1; }));
    sim.closeSocket(token);
    ASSERT_TRUE(ptest::waitUntil([&] { return delegate.ends() > 0; }));

    // The network goes away only after the close, so it is the reconnect that raises.
    Reachability::setProvider(std::make_shared<FixedReachability>(0));
    EXPECT_THROW(SocketConnection::createWithReconnect(*socket), OutOfCoverageException);
    // The waiting call must not move before the replacement is certain to exist; as it is still
    // with the old socket, it is not lost with the failed attempt.
    EXPECT_EQ(socket->packetCollectors().size(), 1u);
}

// The listen loop: every batch turned into delegate callbacks on later run-loop turns, in order,
// the next listen already out while they run; the answer codes that end or hand over the session.
#include "ServerTestSupport.h"

#include "model/ChatRoomInvite.h"
#include "model/HoxaAccount.h"
#include "model/ServerClockPort.h"
#include "session/ContactEvent.h"
#include "session/FileTransferRequest.h"
#include "session/InfoUpdatedEvent.h"
#include "session/NetworkException.h"
#include "session/OutOfCoverageException.h"
#include "session/ThreadInfo.h"

#include "platform/core/RunLoop.h"

#include <map>
#include <set>

using namespace stest;

namespace {

// The icon hash is derived from the user name, so a test can tell which contact an icon event came
// from: user "c1" gives "hash-c1".
QString contactXml(const QString& user, bool withIcon)
{
    SimXml::Contact c;
    c.account = QStringLiteral("aim:alice");
    c.user = user;
    c.online = true;
    // Both icon properties are set together or not at all. A contact built without them must raise
    // no icon event, which is how the batch tests count icons.
    if (withIcon)
        c.extended = {{QStringLiteral("buddyIconHash"), QStringLiteral("hash-") + user},
                      {QStringLiteral("buddyIconData"), QStringLiteral("AAAA")}};
    return SimXml::contact(c);
}

// Text from bob to alice's account. A test that needs another recipient replaces the account in
// the finished XML. A ts of 0 is the default for tests that don't look at the message time.
QString messageXml(const QString& text, qint64 ts = 0)
{
    return SimXml::message(
        {.account = QStringLiteral("aim:alice"), .from = QStringLiteral("bob"), .text = text, .ts = ts});
}

// Run-loop turns, counted by a call that comes again on every turn.
class TurnCounter {
public:
    // Members are initialised before the constructor body runs, so tick_ is already complete when
    // the first call is queued here.
    TurnCounter() { RunLoop::performLater(probe_, 0, tick_); }
    // Two callbacks that read the same number ran with no tick between them; a higher second
    // reading means at least one turn went by.
    int turns() const { return turns_; }

private:
    int turns_ = 0;
    Lifetime probe_;
    // Each run counts once and queues itself again with no delay, so the chain keeps going by
    // itself. The lambda holds this, so a counter must stay where it was built: a copy's tick_
    // would go on counting in the original.
    std::function<void()> tick_ = [this] {
        ++turns_;
        RunLoop::performLater(probe_, 0, tick_);
    };
};

} // namespace

// Contacts are collected into one list until another kind of element, or the end of the batch,
// closes the run. The six stanzas here make two runs, c1 to c3 and c4 to c5, with the message
// between them.
TEST_F(ServerTest, BatchKeepsDocumentOrderWithContactRunsFlushedBeforeTheElementThatEndsThem)
{
    signOn({alice});
    // Drops what the sign-on itself reported, so that the exact sequence compared below starts
    // with this batch.
    delegate.received.clear();
    const QStringList batch = {contactXml("c1", true), contactXml("c2", false), contactXml("c3", true),
                               messageXml("between"),  contactXml("c4", true),  contactXml("c5", false)};
    // injectCallback returns the number of the stanza it queued. Only the last one matters, since
    // a listen acknowledges by position and not stanza by stanza.
    int lastStanza = 0;
    for (const QString& xml : batch)
        lastStanza = sim.injectCallback(token, xml);
    // callbackReceived closes a batch, so once it is there, everything else the batch had to tell
    // is already recorded.
    ASSERT_TRUE(delegate.waitFor(ServerCallback::callbackReceived));

    using C = ServerCallback;
    // Traced through the batch: the message ends the run c1, c2, c3, so their list goes out first,
    // then the icons of c1 and c3, then the message. The end of the batch flushes c4 and c5,
    // followed by the icon of c4.
    EXPECT_EQ(delegate.sequence(),
              (std::vector<C>{C::contactChangesReceived, C::buddyIconEventReceived, C::buddyIconEventReceived,
                              C::messageReceived, C::contactChangesReceived, C::buddyIconEventReceived,
                              C::callbackReceived}));
    const auto runs = delegate.all(C::contactChangesReceived);
    ASSERT_EQ(runs.size(), 2u);
    const auto first = runs[0].as<QList<std::shared_ptr<BuddyAccount>>>();
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[0]->username(), QStringLiteral("c1"));
    EXPECT_EQ(first[2]->username(), QStringLiteral("c3"));
    EXPECT_EQ(runs[1].as<QList<std::shared_ptr<BuddyAccount>>>().size(), 2);
    // The icon travels as its own event; the contact no longer carries it.
    EXPECT_TRUE(first[0]->extendedProperty(QStringLiteral("buddyIconHash")).isNull());
    EXPECT_TRUE(first[0]->extendedProperty(QStringLiteral("buddyIconData")).isNull());
    // The icons are numbered across both runs: 0 is c1, 1 is c3 and 2 is c4, because c2 and c5
    // were built without one.
    const auto icons = delegate.all(C::buddyIconEventReceived);
    EXPECT_EQ(icons[0].as<std::shared_ptr<BuddyIconEvent>>()->hash(), QStringLiteral("hash-c1"));
    EXPECT_EQ(icons[0].as<std::shared_ptr<BuddyIconEvent>>()->contactUsername(), QStringLiteral("c1"));
    EXPECT_EQ(icons[0].as<std::shared_ptr<BuddyIconEvent>>()->account(), alice);
    EXPECT_EQ(icons[2].as<std::shared_ptr<BuddyIconEvent>>()->hash(), QStringLiteral("hash-c4"));

    // The stanza position moves on with the batch and goes with the next listen.
    ASSERT_NE(server->connectionState(), nullptr);
    EXPECT_EQ(server->connectionState()->lastStanzaId(), lastStanza);
    EXPECT_EQ(server->connectionState()->sessionToken(), token);
    EXPECT_EQ(server->connectionState()->port(), sim.port());
    EXPECT_TRUE(server->connectionState()->lastHeartBeatTime().isValid());
    // Without this wait the last recorded listen could still be the one that fetched the batch,
    // which carries the older position.
    ASSERT_TRUE(waitListening());
    EXPECT_EQ(sim.lastCall(QStringLiteral("listen"))->param(QStringLiteral("lastStanza")),
              QString::number(lastStanza));
    // The listen that carries the new position is what lets the server drop its copies, so the
    // queue is empty only after it has arrived.
    EXPECT_EQ(sim.queuedStanzas(token), 0);
}

// The two messages at the ends of the batch act as time marks: the turn each one arrives in shows
// whether the reading between them gave the run loop a chance to do other work.
TEST_F(ServerTest, ALargeBatchIsReadOverSeveralTurnsInDocumentOrderAndABrokenOneDeliversItsHeadOnce)
{
    signOn({alice});
    ASSERT_TRUE(waitListening());
    delegate.received.clear();
    const TurnCounter turns;
    std::map<QString, int> turnAt;
    // The turn is noted inside the callback itself. Read after the wait, the counter would say
    // nothing about when each message was handed over.
    delegate.onReceived = [&](const Received& r) {
        if (r.callback == ServerCallback::messageReceived)
            turnAt[r.as<std::shared_ptr<InstantMessage>>()->text()] = turns.turns();
    };
    constexpr int kContacts = 50000;
    sim.injectCallback(token, messageXml("first"));
    for (int i = 0; i < kContacts; ++i)
        sim.injectCallback(token, contactXml(QStringLiteral("c%1").arg(i), false));
    const int lastStanza = sim.injectCallback(token, messageXml("last"));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::callbackReceived));

    using C = ServerCallback;
    // The 50000 contacts still come as a single list although they are read over several turns: a
    // pause in the reading does not end a run, only another element or the end of the batch does.
    EXPECT_EQ(delegate.sequence(), (std::vector<C>{C::messageReceived, C::contactChangesReceived,
                                                   C::messageReceived, C::callbackReceived}));
    // Read in one event, both would come in the same turn; a fast machine reads it in two.
    EXPECT_GE(turnAt[QStringLiteral("last")] - turnAt[QStringLiteral("first")], 1)
        << "the batch was read in one event";
    const auto contacts =
        delegate.all(C::contactChangesReceived).front().as<QList<std::shared_ptr<BuddyAccount>>>();
    ASSERT_EQ(contacts.size(), kContacts);
    EXPECT_EQ(contacts.front()->username(), QStringLiteral("c0"));
    EXPECT_EQ(contacts.back()->username(), QStringLiteral("c49999"));
    EXPECT_EQ(server->connectionState()->lastStanzaId(), lastStanza);
    ASSERT_TRUE(waitListening());
    EXPECT_EQ(sim.lastCall(QStringLiteral("listen"))->param(QStringLiteral("lastStanza")),
              QString::number(lastStanza));

    // Broken after many turns: what came before the fault is delivered once, however often the
    // server sends it again; the broken rest is skipped in the end, and the user hears of both.
    delegate.received.clear();
    for (int i = 0; i < kContacts; ++i)
        sim.injectCallback(token, contactXml(QStringLiteral("d%1").arg(i), false));
    // Neither the text nor the message element is closed, so the fault shows itself only after all
    // the contacts before it have been read.
    sim.injectCallback(token, QStringLiteral("<m a=\"aim:alice\" f=\"bob\"><t>cut"));
    // Two errors are expected for one fault: the first when the batch fails, the second when the
    // client gives up on the broken stanza and moves past it.
    ASSERT_TRUE(delegate.waitFor(C::exceptionOccurred, 2));
    ASSERT_TRUE(waitListening());
    sim.injectCallback(token, messageXml("after"));
    ASSERT_TRUE(delegate.waitFor(C::messageReceived));
    // The contacts are gathered over all the lists received, since a second delivery would arrive
    // as a further list and not inside the first.
    QStringList delivered;
    for (const Received& r : delegate.all(C::contactChangesReceived))
        for (const auto& contact : r.as<QList<std::shared_ptr<BuddyAccount>>>())
            delivered << contact->username();
    // The reader finds the fault a little ahead of the last contact it hands over.
    EXPECT_GT(delivered.size(), kContacts - 100);
    ASSERT_FALSE(delivered.isEmpty());
    EXPECT_EQ(delivered.front(), QStringLiteral("d0"));
    // removeDuplicates returns how many entries it took out, so 0 means each name came once. It
    // changes the list, so it stands after the checks on size and first entry.
    EXPECT_EQ(delivered.removeDuplicates(), 0) << "a contact delivered twice";
    // The earlier "first" and "last" went with the clear, and the cut message must not appear even
    // in part.
    EXPECT_EQ(texts(delegate.messages()), QStringList{"after"});
    EXPECT_TRUE(delegate.disconnects().empty());
    EXPECT_TRUE(server->isLoggedInForAccount(alice));
}

// Delivery has to come before acknowledgement: if a listen with the new position left first and
// the session then broke, the server would already have dropped messages the delegate never saw.
TEST_F(ServerTest, BatchesReachTheDelegateInOrderBeforeTheNextListenAcknowledgesThem)
{
    signOn({alice});
    // Holds the id of the listen outstanding at the moment each message is handed over; 0 means
    // that none is.
    std::vector<std::int32_t> pendingListenWhileHandled;
    delegate.onReceived = [&](const Received& r) {
        if (r.callback == ServerCallback::messageReceived)
            pendingListenWhileHandled.push_back(server->socketConnection()->pendingCallbackId());
    };
    QStringList expected;
    std::vector<int> stanzas;
    for (int batch = 0; batch < 5; ++batch) {
        // Each burst starts with a listen already held by the server, and the count is taken
        // before anything is injected, so a higher count later can only come from a listen sent
        // after this point.
        ASSERT_TRUE(waitListening());
        const int listensBefore = sim.callCount(QStringLiteral("listen"));
        for (int i = 0; i < 3; ++i) {
            const QString text = QStringLiteral("b%1m%2").arg(batch).arg(i);
            expected << text;
            stanzas.push_back(sim.injectCallback(token, messageXml(text)));
        }
        // The recorded callbacks are not cleared between bursts, so the target is a running total:
        // 3 after the first burst, 6 after the second, 15 at the end.
        ASSERT_TRUE(delegate.waitFor(ServerCallback::messageReceived, (batch + 1) * 3));
        ASSERT_TRUE(
            ptest::waitUntil([&] { return sim.callCount(QStringLiteral("listen")) > listensBefore; }));
        EXPECT_EQ(sim.lastCall(QStringLiteral("listen"))->param(QStringLiteral("lastStanza")),
                  QString::number(stanzas.back()));
    }
    EXPECT_EQ(texts(delegate.messages()), expected);
    // Every message was handed over before a listen told the server to drop it.
    ASSERT_EQ(pendingListenWhileHandled.size(), 15u);
    for (std::int32_t id : pendingListenWhileHandled)
        EXPECT_EQ(id, 0);
    // One batch per burst at least; the sign-on's own batch may travel with the first burst.
    EXPECT_GE(delegate.count(ServerCallback::callbackReceived), 5);
}

// Two demands that pull against each other: the messages must be spread over few enough turns to
// keep the window responsive, yet none may be overtaken by the listen that acknowledges them.
TEST_F(ServerTest, AFloodInOneBatchReachesTheDelegateManyMessagesATurnInOrderBeforeTheListenAcknowledgesIt)
{
    signOn({alice});
    ASSERT_TRUE(waitListening());
    delegate.received.clear();
    const TurnCounter turns;
    // A set, because only the number of different turns in which messages arrived is of interest,
    // not how many came in each.
    std::set<int> turnsWithMessages;
    std::vector<std::int32_t> pendingListenWhileHandled;
    delegate.onReceived = [&](const Received& r) {
        if (r.callback != ServerCallback::messageReceived)
            return;
        turnsWithMessages.insert(turns.turns());
        pendingListenWhileHandled.push_back(server->socketConnection()->pendingCallbackId());
    };
    constexpr int kMessages = 5000;
    QStringList expected;
    int lastStanza = 0;
    for (int i = 0; i < kMessages; ++i) {
        expected << QStringLiteral("m%1").arg(i);
        lastStanza = sim.injectCallback(token, messageXml(expected.back()));
    }
    ASSERT_TRUE(delegate.waitFor(ServerCallback::callbackReceived));
    EXPECT_EQ(texts(delegate.messages()), expected);
    // Not a turn (and a repaint of the window) for every message.
    EXPECT_LT(turnsWithMessages.size(), size_t(kMessages / 10));
    // ASSERT stops at the first wrong id; EXPECT could print the same failure up to 5000 times.
    for (std::int32_t id : pendingListenWhileHandled)
        ASSERT_EQ(id, 0) << "a listen went out before every message was handed over";
    ASSERT_TRUE(waitListening());
    EXPECT_EQ(sim.lastCall(QStringLiteral("listen"))->param(QStringLiteral("lastStanza")),
              QString::number(lastStanza));
}

// The delegate may destroy the server from inside a callback. The code that hands out the batch
// must notice this after every callback and touch neither the server nor the remaining messages.
TEST_F(ServerTest, ADelegateThatEndsTheSessionInsideAnEventGetsNoMoreOfItsEvents)
{
    signOn({alice});
    ASSERT_TRUE(waitListening());
    delegate.received.clear();
    int messages = 0;
    delegate.onReceived = [&](const Received& r) {
        // The counter goes up only for messages, because the first condition is checked before it.
        // The second of the 50 messages therefore destroys the server while 48 are still waiting.
        if (r.callback == ServerCallback::messageReceived && ++messages == 2)
            server.reset();
    };
    for (int i = 0; i < 50; ++i)
        sim.injectCallback(token, messageXml(QStringLiteral("m%1").arg(i)));
    ASSERT_TRUE(ptest::waitUntil([&] { return server == nullptr; }));
    // Calls already queued when the server went away get their chance to run here. A leftover
    // delivery would raise the count above 2.
    ptest::runDueCalls();
    EXPECT_EQ(messages, 2);
}

// An empty batch is a batch, however the server writes it.
TEST_F(ServerTest, EmptyBatchWrittenAsOneTagKeepsTheSession)
{
    signOn({alice});
    const std::shared_ptr<SocketConnection> socket = server->socketConnection();
    ASSERT_NE(socket, nullptr);
    for (const char* xml : {"<body callResult=\"success\"/>", "<body callResult=\"success\"></body>"}) {
        SCOPED_TRACE(xml);
        // The simulator holds the socket's listen, so nothing it sends itself can come between.
        ASSERT_TRUE(ptest::waitUntil([&] {
            // The raw answer must carry the id of the listen now outstanding, as an answer to an
            // older one is ignored. Comparing the ids also makes sure that the simulator has
            // already seen that listen.
            const auto last = sim.lastCall(QStringLiteral("listen"));
            return last && last->requestId == socket->pendingCallbackId() && sim.hasPendingListen(token);
        }));
        // Both counts are taken once the loop is at rest in a listen, so the one further batch and
        // the one further listen awaited below belong to this answer.
        const int batches = delegate.count(ServerCallback::callbackReceived);
        const int listens = sim.callCount(QStringLiteral("listen"));
        sim.sendRaw(token, plainAnswerFrame(socket->pendingCallbackId(), QString::fromLatin1(xml)));
        ASSERT_TRUE(delegate.waitFor(ServerCallback::callbackReceived, batches + 1));
        EXPECT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("listen")) > listens; }));
    }
    EXPECT_EQ(delegate.count(ServerCallback::accountsDisconnectedOnError), 0);
    EXPECT_EQ(delegate.count(ServerCallback::accountDisconnected), 0);
    EXPECT_TRUE(server->isLoggedInForAccount(alice));
    // The same socket is still in use: the empty answer was taken as a normal one and did not lead
    // to a quiet reconnect.
    EXPECT_EQ(server->socketConnection(), socket);
}

// Only the answer to the newest listen may count as a batch. If the empty answers to older ones
// counted too, each would raise callbackReceived and set off a listen of its own.
TEST_F(ServerTest, SupersededListenAnswerIsIgnored)
{
    SocketConnection::setKeepAliveIntervals(10.0, 0.2);
    signOn({alice});
    const int batches = delegate.count(ServerCallback::callbackReceived);
    // Three more listens than at the start means that the client has replaced its outstanding
    // listen several times before any message is queued.
    const int listens = sim.callCount(QStringLiteral("listen"));
    // The client re-sends its listen while the server stays silent; each older one is answered empty.
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("listen")) >= listens + 3; }));
    sim.injectCallback(token, messageXml("after"));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::messageReceived));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::callbackReceived, batches + 1));
    // The exact count below would pass too early without this pause; it gives late answers time to
    // arrive and be counted wrongly.
    ptest::spin(50ms);
    EXPECT_EQ(delegate.count(ServerCallback::callbackReceived), batches + 1);
    EXPECT_TRUE(logText().contains(QStringLiteral("UNHANDLED PACKET!!")));
}

// One batch with an element of every kind the test knows. Seventeen elements lead to fourteen
// callbacks, since "ir", the unknown tag and the message to an account nobody has are passed over
// without ending the batch.
TEST_F(ServerTest, EveryCallbackElementReachesItsDelegateOperation)
{
    signOn({alice});
    delegate.received.clear();
    // The thread elements are addressed by the key of a hoxa account, so one is made on the user
    // first. It is never signed on here, and its thread events are still expected.
    auto hoxa = user().hoxaAccountFromUsername(QStringLiteral("dana@pellune.example"), 5001, 6001);
    const QString a = QStringLiteral("aim:alice");
    const QString hoxaKey = hoxa->key();
    // The order matters at the end: the element that takes alice off stands last, so everything
    // addressed to her is handled while she is still signed on.
    const QStringList batch = {
        SimXml::accountStatus(QStringLiteral("aim:carol"), QStringLiteral("away"), QStringLiteral("brb")),
        SimXml::buddyIcon(a, QStringLiteral("bob"), QStringLiteral("h"), {}),
        SimXml::contactEvent(a, QStringLiteral("bob"), QStringLiteral("addreq"), QStringLiteral("hi")),
        SimXml::fileOffer(a, QStringLiteral("bob"), QStringLiteral("tk1"), QStringLiteral("f.txt"), 3, {}),
        SimXml::accountProperty(a, QStringLiteral("p"), QStringLiteral("v")),
        SimXml::systemMessage(QStringLiteral("s1"), QStringLiteral("relay"), 0, QStringLiteral("notice")),
        SimXml::info(QStringLiteral("timeout"), QStringLiteral("60")),
        SimXml::element(QStringLiteral("ir"), {}, QStringLiteral("dropped")),
        SimXml::roomInvite(a, QStringLiteral("lounge"), QStringLiteral("bob"), QStringLiteral("itk"), {}),
        SimXml::roomEvent(a, QStringLiteral("lounge"), QStringLiteral("a"), 0, {QStringLiteral("bob")}),
        SimXml::roomEvent(a, QStringLiteral("lounge"), QStringLiteral("zz"), 0),
        SimXml::threadInfo(hoxaKey, QStringLiteral("t1"), QStringLiteral("m1"), QStringLiteral("s"),
                           QStringLiteral("u")),
        SimXml::threadEvent(hoxaKey, QStringLiteral("t1"), QStringLiteral("l"), 0, {QStringLiteral("x")}),
        SimXml::element(QStringLiteral("unknown"), {}, QStringLiteral("skipped")),
        messageXml("to nobody").replace(QStringLiteral("aim:alice"), QStringLiteral("aim:nobody")),
        SimXml::disconnected(QStringLiteral("aim:carol"), false, {}),
        SimXml::disconnected(a, true, QStringLiteral("kicked")),
    };
    for (const QString& xml : batch)
        sim.injectCallback(token, xml);
    ASSERT_TRUE(delegate.waitFor(ServerCallback::callbackReceived));

    using C = ServerCallback;
    // The list follows the batch element by element. The two disconnects part ways here: carol's,
    // with the flag false, becomes accountDisconnected, while alice's, with the flag true and a
    // reason, becomes accountsDisconnectedOnError.
    EXPECT_EQ(
        delegate.sequence(),
        (std::vector<C>{C::accountStatusChangesReceived, C::buddyIconEventReceived, C::contactEventReceived,
                        C::fileTransferRequestReceived, C::accountPropertyChanged, C::messageReceived,
                        C::infoUpdated, C::chatRoomInviteReceived, C::chatRoomEventReceived,
                        C::chatRoomEventReceived, C::threadInfoReceived, C::threadEventReceived,
                        C::accountDisconnected, C::accountsDisconnectedOnError, C::callbackReceived}));
    const auto status = delegate.all(C::accountStatusChangesReceived)[0]
                            .as<QList<std::shared_ptr<AccountStatusChangeEvent>>>();
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status[0]->account(), carol);
    EXPECT_EQ(status[0]->mode(), ModeAway);
    EXPECT_EQ(delegate.all(C::contactEventReceived)[0].as<std::shared_ptr<ContactEvent>>()->type(),
              ContactEvent::kAddRequest);
    EXPECT_EQ(delegate.all(C::infoUpdated)[0].as<std::shared_ptr<InfoUpdatedEvent>>()->value(),
              QStringLiteral("60"));
    const auto invite = delegate.all(C::chatRoomInviteReceived)[0].as<std::shared_ptr<ChatRoomInvite>>();
    EXPECT_EQ(invite->token(), QStringLiteral("itk"));
    EXPECT_EQ(invite->roomName(), QStringLiteral("lounge"));
    const auto roomEvents = delegate.all(C::chatRoomEventReceived);
    EXPECT_NE(roomEvents[0].as<std::shared_ptr<ChatRoomEvent>>(), nullptr);
    // A room event of type "zz" still reaches the delegate, but with a null pointer, so a delegate
    // has to check the event before using it.
    EXPECT_EQ(roomEvents[1].as<std::shared_ptr<ChatRoomEvent>>(), nullptr)
        << "an unknown type is told as none";
    EXPECT_EQ(delegate.all(C::threadInfoReceived)[0].as<std::shared_ptr<ThreadInfo>>()->threadId(),
              QStringLiteral("t1"));
    // A system message has no callback of its own: it arrives through messageReceived as an
    // InstantMessage.
    EXPECT_EQ(delegate.all(C::messageReceived)[0].as<std::shared_ptr<InstantMessage>>()->text(),
              QStringLiteral("notice"));
    EXPECT_EQ(delegate.all(C::accountDisconnected)[0].as<std::shared_ptr<UserAccount>>(), carol);
    const auto kicked = delegate.disconnects().front();
    EXPECT_EQ(kicked->accounts(), (Server::Accounts{alice}));
    EXPECT_EQ(kicked->error()->type(), QStringLiteral("DisconnectedException"));
    EXPECT_EQ(kicked->error()->message(), QStringLiteral("kicked"));

    // "s" with a mode signed carol on in this session; both "cn" took their accounts off.
    EXPECT_FALSE(server->isLoggedInForAccount(carol));
    EXPECT_FALSE(server->isLoggedInForAccount(alice));
    EXPECT_TRUE(logText().contains(QStringLiteral("UNEXPECTED TAG INSIDE CALLBACK: unknown")));
}

// A status for an account that was not part of the sign-on can still add it to the session. "away"
// does so for carol; "offline" leaves heidi out.
TEST_F(ServerTest, StatusWithAModeSignsTheAccountOnInThisSession)
{
    signOn({alice});
    sim.injectCallback(token, SimXml::accountStatus(QStringLiteral("aim:carol"), QStringLiteral("away"), {}));
    sim.injectCallback(token, SimXml::accountStatus(heidi->key(), QStringLiteral("offline"), {}));
    // Nothing is cleared after the sign-on, so status callbacks that came with it count towards
    // the three.
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountStatusChangesReceived, 3));
    EXPECT_TRUE(server->isLoggedInForAccount(carol));
    EXPECT_FALSE(server->isLoggedInForAccount(heidi));
}

// An exception thrown by the delegate is caught around the single callback and logged with that
// callback's name, so the second message, the end of the batch and the next listen still follow.
TEST_F(ServerTest, DelegateThatRaisesDoesNotDisturbTheSession)
{
    signOn({alice});
    bool raised = false;
    delegate.onReceived = [&](const Received& r) {
        if (r.callback == ServerCallback::messageReceived && !raised) {
            // The flag is set before the throw, so only the first message fails and the second
            // shows that delivery went on.
            raised = true;
            throw PelluneException(QStringLiteral("TestException"), QStringLiteral("delegate failed"));
        }
    };
    sim.injectCallback(token, messageXml("first"));
    sim.injectCallback(token, messageXml("second"));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::messageReceived, 2));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::callbackReceived, 2));
    // "first" is listed too: the test delegate records a callback before it runs the hook that
    // throws.
    EXPECT_EQ(texts(delegate.messages()), (QStringList{"first", "second"}));
    EXPECT_TRUE(
        logText().contains(QStringLiteral("Exception occured in fire event, event: messageReceived")));
    ASSERT_TRUE(waitListening());
    EXPECT_TRUE(server->isLoggedInForAccount(alice));
}

// The end of the session is reported in one event that carries all the accounts it took off, not
// in one event for each of them.
TEST_F(ServerTest, EndOfSessionTellsWhichAccountsWentOffline)
{
    signOn({alice, heidi});
    sim.endSession(token, QStringLiteral("Signed off by the server"));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountsDisconnectedOnError));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::callbackReceived, 2));
    const auto event = delegate.disconnects().front();
    EXPECT_EQ(event->accounts(), (Server::Accounts{alice, heidi}));
    EXPECT_EQ(event->error()->type(), QStringLiteral("DisconnectedException"));
    EXPECT_EQ(event->error()->message(), QStringLiteral("Signed off by the server"));
    EXPECT_FALSE(server->isLoggedIn());

    // With nobody left, another end tells nobody.
    sim.injectCallback(token, SimXml::endSession({}));
    // That a further batch arrives at all shows that the loop keeps listening on the same token
    // after the accounts are gone.
    ASSERT_TRUE(delegate.waitFor(ServerCallback::callbackReceived, 3));
    EXPECT_EQ(delegate.disconnects().size(), 1u);
}

// An end element counts only as the last element of its batch. Here a message follows it, so the
// end is logged and dropped, the message is delivered and alice stays on.
TEST_F(ServerTest, EndThatIsNotTheLastElementIsIgnored)
{
    signOn({alice});
    sim.injectCallback(token, SimXml::endSession(QStringLiteral("early")));
    sim.injectCallback(token, messageXml("still here"));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::callbackReceived, 2));
    EXPECT_EQ(texts(delegate.messages()), QStringList{"still here"});
    EXPECT_TRUE(server->isLoggedInForAccount(alice));
    EXPECT_EQ(delegate.count(ServerCallback::accountsDisconnectedOnError), 0);
    EXPECT_TRUE(logText().contains(QStringLiteral("got out of order end token, ignoring...")));
}

// ---- answer codes --------------------------------------------------------------------------------

enum class AfterCode {
    NewSocket, // same session, same token, a new socket
    Relogin,   // the session is dropped; the accounts sign on again later
    Stop,      // the accounts are told the session ended; the socket stays
};

// One answer code with what is expected of it. states lists the connection states reported, in
// order; an empty list means that none may be reported at all.
struct CodeCase {
    int code;
    AfterCode after;
    std::vector<std::int32_t> states;
    // googletest finds this function by the argument's type and uses it to name the case in a
    // failure; without it the struct would be printed as raw bytes.
    friend void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.code; }
};

class ListenCodeTest : public ServerTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(ListenCodeTest, CodeEndsTheBatchAndTheSessionGoesOnAsTheCodeSays)
{
    // The relogin waits beyond the test: what the 401 leaves behind is what is looked at.
    Server::setUpkeepTimings({.reconnectDelay = 0.05, .reloginDelay = 600});
    const CodeCase& c = GetParam();
    // Made before the sign-on, so the empty list expected for code 500 also shows that a normal
    // sign-on reports no state.
    ConnectionStateRecorder states;
    signOn({alice, heidi});
    ASSERT_TRUE(waitListening());
    // Holding the first socket keeps the object alive after the server lets go of it, so it can
    // still be asked whether it is closing, and a new socket can't turn up at the same address.
    const auto firstSocket = server->socketConnection();
    // The code is set up before the message goes in. The listen already out brings "before", and
    // the listen that follows it at once meets the code; set up later, the code could miss that
    // listen.
    sim.answerCode(QStringLiteral("listen"), c.code);
    sim.injectCallback(token, messageXml("before"));
    ASSERT_TRUE(ptest::waitUntil(
        [&] { return logText().contains(QStringLiteral("invalid response code %1").arg(c.code)); }));
    if (c.after == AfterCode::NewSocket) {
        // An error count of 0 also holds before the fault has been noticed, so the recorded states
        // must show that something happened as well.
        ASSERT_TRUE(ptest::waitUntil([&] { return server->errorCount() == 0 && !states.states.empty(); }));
    }
    if (c.after == AfterCode::Stop) {
        ASSERT_TRUE(delegate.waitFor(ServerCallback::accountsDisconnectedOnError));
    }
    // Time for surplus callbacks to turn up, as the counts below are exact.
    ptest::spin(100ms);

    EXPECT_EQ(texts(delegate.messages()), QStringList{"before"});
    EXPECT_EQ(states.states, c.states);
    switch (c.after) {
    case AfterCode::NewSocket:
        EXPECT_TRUE(firstSocket->isClosing());
        ASSERT_NE(server->socketConnection(), nullptr);
        EXPECT_NE(server->socketConnection(), firstSocket);
        EXPECT_EQ(server->socketConnection()->sessionToken(), token);
        EXPECT_TRUE(server->isLoggedIn());
        EXPECT_TRUE(delegate.disconnects().empty());
        // Three batches: the one from the sign-on, the one with "before", and the first answer on
        // the new socket.
        EXPECT_EQ(delegate.count(ServerCallback::callbackReceived), 3) << "the new socket's first answer";
        break;
    case AfterCode::Relogin:
        // Token and socket are given up at once while the accounts are still to be signed on
        // again. With the long relogin delay, the test sees exactly this state in between.
        EXPECT_TRUE(server->isReconnectPending());
        EXPECT_EQ(server->errorCount(), 1);
        EXPECT_FALSE(server->hasSessionToken());
        EXPECT_EQ(server->socketConnection(), nullptr);
        EXPECT_TRUE(firstSocket->isClosing());
        EXPECT_FALSE(server->isLoggedIn());
        EXPECT_TRUE(delegate.disconnects().empty()) << "the accounts are told when the relogin starts";
        EXPECT_TRUE(logText().contains(QStringLiteral("retry logging into server")));
        break;
    case AfterCode::Stop: {
        const auto disconnects = delegate.disconnects();
        ASSERT_EQ(disconnects.size(), 1u);
        EXPECT_EQ(disconnects[0]->accounts(), (Server::Accounts{alice, heidi}));
        EXPECT_EQ(disconnects[0]->error()->type(), QStringLiteral("UnexpectedResponseCodeException"));
        // The text names 500, so this branch fits only that code. Another case with Stop would
        // need the number taken from the parameter.
        EXPECT_EQ(disconnects[0]->error()->message(), QStringLiteral("Invalid Response Code: 500"));
        EXPECT_FALSE(server->isLoggedIn());
        // Only the accounts are taken off; token and socket stay as they were, unlike in the
        // relogin case.
        EXPECT_TRUE(server->hasSessionToken());
        EXPECT_EQ(server->socketConnection(), firstSocket);
        EXPECT_EQ(delegate.count(ServerCallback::callbackReceived), 2) << "the failed answer is no batch";
        break;
    }
    }
}

// The last argument builds the case names Code0, Code401 and Code500. googletest wants them unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Codes, ListenCodeTest,
    ::testing::Values(
        // The server asks for a new socket.
        CodeCase{0, AfterCode::NewSocket, {Server::ConnectionError, Server::ConnectionGood}},
        // The server no longer knows the session.
        CodeCase{401, AfterCode::Relogin, {Server::ConnectionRelogin}},
        // Anything else stops the session.
        CodeCase{500, AfterCode::Stop, {}}),
    [](const ::testing::TestParamInfo<CodeCase>& info) { return "Code" + std::to_string(info.param.code); });

// Looks closer at code 0 than the table above: what the new socket takes over from the old one in
// its very first listen.
TEST_F(ServerTest, CodeZeroClosesTheSocketForItsReplacement)
{
    signOn({alice});
    ASSERT_TRUE(waitListening());
    const auto socket = server->socketConnection();
    sim.answerCode(QStringLiteral("listen"), 0);
    sim.injectCallback(token, messageXml("x"));
    ASSERT_TRUE(ptest::waitUntil([&] { return socket->isClosing(); }));
    EXPECT_TRUE(logText().contains(
        QStringLiteral("RECONNECTING on RESPONSE CODE 0, CLOSING SOCKET AND RECONNECTING!!")));
    // At once, without the wait after a broken socket: the old one's calls and position go along.
    ASSERT_NE(server->socketConnection(), nullptr);
    EXPECT_NE(server->socketConnection(), socket);
    ASSERT_TRUE(delegate.waitFor(ServerCallback::callbackReceived, 3));
    // The new connection may have sent more than one listen by now, so the last call only serves
    // to find the connection, and its first listen is the one looked at.
    const SimCall first = listensOn(sim.lastCall(QStringLiteral("listen"))->connection).first();
    EXPECT_EQ(first.param(QStringLiteral("immediate")), QStringLiteral("true"));
    EXPECT_EQ(first.token, token);
    // Request ids run on without a gap or a repeat: the new socket opens with the id the old one
    // would have used next.
    EXPECT_EQ(first.requestId, socket->nextRequestId());
    EXPECT_EQ(first.param(QStringLiteral("lastStanza")), QString::number(socket->lastStanzaId()));
    EXPECT_TRUE(delegate.disconnects().empty());
}

// ---- time ----------------------------------------------------------------------------------------

TEST_F(ServerTest, ServerClockDifferenceComesFromTheSignOnAndConvertsBothWays)
{
    // The offset is given in milliseconds and the difference is read back in seconds, so 3600 *
    // 1000 here is one hour and should come out as about 3600.
    sim.setServerClockOffset(3600 * 1000);
    signOn({alice});
    EXPECT_NEAR(server->serverTimeDiff(), 3600.0, 1.0);
    // The difference is a whole number of seconds. The exact round trips below rely on it, since a
    // fraction would shift the converted times across a second.
    EXPECT_EQ(server->serverTimeDiff(), std::trunc(server->serverTimeDiff()));

    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const std::int64_t serverMs = server->toServerTimeMSec(now);
    // With a difference of 3600 this is (1700000000 + 3600) * 1000 = 1700003600000. Going back,
    // that value and the 999 milliseconds after it give the same local second; the next
    // millisecond begins a new one.
    EXPECT_EQ(serverMs, static_cast<std::int64_t>((1700000000.0 + server->serverTimeDiff()) * 1000.0));
    EXPECT_EQ(server->toLocalTime(serverMs), now);
    EXPECT_EQ(server->toLocalTime(serverMs + 999), now) << "milliseconds are dropped";
    EXPECT_EQ(server->toLocalTime(serverMs + 1000), now.addSecs(1));
    EXPECT_EQ(server->toLocalTime(serverMs).timeSpec(), Qt::UTC);

    // Message times go through the session's clock.
    sim.injectCallback(token, messageXml("dated", serverMs + 999));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::messageReceived));
    EXPECT_EQ(delegate.messages().front()->serverTime(), now);
    // The static conversion gives the same result as the server's own, so code that has no server
    // at hand can still convert times while a session exists.
    EXPECT_EQ(ServerClockPort::localTimeFromServerTime(static_cast<double>(serverMs)), now);

    server.reset();
    // The port must not outlive the server, or a later conversion would go through a destroyed
    // object.
    EXPECT_EQ(ServerClockPort::current(), nullptr);
}

TEST_F(ServerTest, RequestIdsGrowFromTheTimeSince2001)
{
    // The id is taken before the clock is read, so the id can't be later than the time it is
    // compared with.
    const std::int64_t first = Server::nextRequestId();
    // The constant is the number of milliseconds from the start of 1970 to the start of 2001, both
    // in UTC.
    const std::int64_t since2001 = QDateTime::currentMSecsSinceEpoch() - 978307200000LL;
    EXPECT_LE(first, since2001);
    // Counted from the first call of the program, which a whole run made long before this case.
    EXPECT_GT(first, since2001 - 24 * 3600 * 1000LL);
    // The next id is one higher, however much time has passed: the clock sets the starting point
    // and each call then adds one.
    EXPECT_EQ(Server::nextRequestId(), first + 1);
}

TEST_F(ServerTest, SessionTimeoutGoesIntoTheSavedState)
{
    server->setSessionTimeout(60);
    // Before the sign-on there is no saved state to write to, so setting a timeout must neither
    // fail nor create one.
    EXPECT_EQ(server->connectionState(), nullptr);
    signOn({alice});
    ASSERT_NE(server->connectionState(), nullptr);
    // The state made at the sign-on holds the timeout from the preferences. A change made while
    // the state exists is written into it straight away, as the 90 below shows.
    EXPECT_EQ(server->connectionState()->sessionTimeout(), Preferences::sessionTimeout());
    server->setSessionTimeout(90);
    EXPECT_EQ(server->connectionState()->sessionTimeout(), 90);
    EXPECT_TRUE(logText().contains(QStringLiteral("server timeout updated to 90.000000")));
}

// The checks have to throw before a call is sent. Being signed on is not enough for a call made
// for one account: alice passes while heidi, who is not in the session, fails.
TEST_F(ServerTest, CallsAreCheckedAgainstTheSessionFirst)
{
    EXPECT_THROW(server->validateLoggedIn(), NetworkException);
    EXPECT_THROW(server->validateSocketConnection(), NetworkException);
    signOn({alice});
    EXPECT_NO_THROW(server->validateLoggedIn());
    EXPECT_NO_THROW(server->validateLoggedIn(alice));
    EXPECT_THROW(server->validateLoggedIn(heidi), NetworkException);
    EXPECT_NO_THROW(server->validateSocketConnection());
    // The socket is still there, so only the reported reachability has changed. It leads to an
    // exception type of its own, which lets a caller tell a lost network from a missing session.
    Reachability::setProvider(std::make_shared<FixedReachability>(0));
    EXPECT_THROW(server->validateSocketConnection(), OutOfCoverageException);
}

struct UnreadableBatch {
    // Also used as the name of the generated test, so it has to keep to letters, digits and
    // underscores.
    const char* name;
    // A stanza put in the next batch, or (when `whole`) the listen answer's whole document.
    QString xml;
    bool whole = false;
};

// Prints the name alone. The XML of the deeply nested case is 700000 characters long and would
// drown a failure message.
void PrintTo(const UnreadableBatch& batch, std::ostream* out)
{
    *out << batch.name;
}

class UnreadableBatchTest : public ServerTest, public ::testing::WithParamInterface<UnreadableBatch> {
protected:
    // The broken batch goes out with the listen after the first one.
    void sendBroken(const UnreadableBatch& broken)
    {
        // A whole document takes the place of the simulator's answer to a listen, while a stanza
        // is queued and wrapped in an answer by the simulator, so it stays queued until it is
        // acknowledged.
        if (broken.whole)
            sim.answerWith(QStringLiteral("listen"), broken.xml);
        else
            sim.injectCallback(token, broken.xml);
    }
};

// Covers four kinds of unreadable input with one rule: nothing broken is acknowledged at first,
// the accounts stay on, and messages before and after it arrive once.
TEST_P(UnreadableBatchTest, IsNotAcknowledgedAndTheUserIsTold)
{
    signOn({alice, heidi});
    ASSERT_TRUE(waitListening());
    // A whole answer goes to the listen after the next batch, a stanza into the next batch.
    if (GetParam().whole)
        sendBroken(GetParam());
    // The number of this stanza is the position the client must hold to while the answers after it
    // can't be read.
    const int before = sim.injectCallback(token, messageXml("before"));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::messageReceived));
    ASSERT_TRUE(waitListening());
    if (!GetParam().whole)
        sendBroken(GetParam());
    // The debug level logs every batch whole; the error line keeps the bytes out.
    QStringList kept;
    ASSERT_TRUE(ptest::waitUntil([&] {
        kept = logText().split(QLatin1Char('\n')).filter(QStringLiteral("unreadable callback batch kept"));
        return !kept.isEmpty();
    }));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::exceptionOccurred));
    // The listen that got the broken answer stood after "before", and so does the one after it:
    // the server keeps what the broken answer held.
    const auto listensAfterBefore = [&] {
        // Counts the listens that stood at the position of "before". One of them received the
        // broken answer; a second proves that the client asked again from the same place.
        int n = 0;
        for (const SimCall& listen : sim.calls(QStringLiteral("listen")))
            n += listen.param(QStringLiteral("lastStanza")) == QString::number(before) ? 1 : 0;
        return n;
    };
    EXPECT_TRUE(ptest::waitUntil([&] { return listensAfterBefore() >= 2; }));
    // A broken stanza comes again until the client gives up on it, telling the user once more.
    if (!GetParam().whole) {
        ASSERT_TRUE(delegate.waitFor(ServerCallback::exceptionOccurred, 2));
    }
    ASSERT_TRUE(waitListening());
    sim.injectCallback(token, messageXml("after"));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::messageReceived, 2));

    EXPECT_EQ(texts(delegate.messages()), (QStringList{"before", "after"}));
    EXPECT_TRUE(delegate.disconnects().empty());
    // The whole answer is given once, so the next listen is answered normally and the user hears
    // of it once. A stanza is sent again until it is skipped, which makes a second notice.
    EXPECT_EQ(delegate.count(ServerCallback::exceptionOccurred), GetParam().whole ? 1 : 2);
    EXPECT_EQ(server->loggedInAccounts(), (Server::Accounts{alice, heidi}));
    EXPECT_TRUE(ptest::waitUntil([&] { return sim.queuedStanzas(token) == 0; }));
    ASSERT_FALSE(kept.isEmpty());
    // The first line logged must belong to the first attempt, so the count starts at 1 for a new
    // fault.
    EXPECT_TRUE(kept.front().contains(QStringLiteral("(attempt 1,")));
    EXPECT_FALSE(kept.front().contains(QStringLiteral("secret words")));
    // The limit holds for the 700000 characters of the nested case too, so the line can't contain
    // the document.
    EXPECT_LT(kept.front().size(), 400);
}

// The nested case is well formed and fails by its depth alone. A document type may stand only
// before the root element, so that case has to be a whole answer; its entity is declared, and the
// answer must still be refused.
INSTANTIATE_TEST_SUITE_P(
    Faults, UnreadableBatchTest,
    ::testing::Values(
        UnreadableBatch{"NestedDeep", QStringLiteral("<x>").repeated(100000) + QStringLiteral("</x>").repeated(100000)},
        UnreadableBatch{"UnclosedTag", QStringLiteral("<m a=\"aim:alice\" f=\"bob\"><t>secret words")},
        UnreadableBatch{"UndefinedEntity", QStringLiteral("<m a=\"aim:alice\" f=\"bob\">secret words &nope;</m>")},
        UnreadableBatch{"DocumentType",
                        QStringLiteral("<!DOCTYPE body [<!ENTITY w \"secret words\">]>"
                                       "<body callResult=\"success\"><m a=\"aim:alice\" f=\"bob\">&w;</m></body>"),
                        true}),
    [](const ::testing::TestParamInfo<UnreadableBatch>& info) { return std::string(info.param.name); });

TEST_F(ServerTest, AnUnreadableStanzaIsAskedForAgainThenSkippedAndTheUserIsToldOfBoth)
{
    signOn({alice});
    ASSERT_TRUE(waitListening());
    const int before = sim.injectCallback(token, messageXml("before"));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::messageReceived));
    ASSERT_TRUE(waitListening());
    // Taken while a listen is already out, so that the list cut off at this count holds only what
    // the client sent after broken answers.
    const int listensBefore = sim.callCount(QStringLiteral("listen"));
    const int broken = sim.injectCallback(token, QStringLiteral("<m a=\"aim:alice\"><t>cut"));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::exceptionOccurred, 2));
    ASSERT_TRUE(waitListening());

    // After each broken answer but the last, the client listens from the stanza before; after the
    // last it acknowledges the broken one. (The listen that got the first is counted before.)
    const QList<SimCall> listens = sim.calls(QStringLiteral("listen")).mid(listensBefore);
    QStringList positions;
    for (const SimCall& listen : listens)
        positions << listen.param(QStringLiteral("lastStanza"));
    // Every failed attempt but the last is followed by a listen from the old position, the last by
    // one that moves past the broken stanza. With three attempts this would read before, before,
    // broken.
    QStringList expected(Server::kUnreadableAttempts - 1, QString::number(before));
    expected << QString::number(broken);
    EXPECT_EQ(positions, expected);
    const auto told = delegate.all(ServerCallback::exceptionOccurred);
    ASSERT_EQ(told.size(), 2u);
    for (const Received& r : told)
        EXPECT_FALSE(r.as<std::shared_ptr<ZWError>>()->message().contains(QStringLiteral("line")))
            << "no parser's raw message for the user";
    // The second notice has to say that something was left out, since from here on the server no
    // longer keeps the stanza.
    EXPECT_TRUE(told.back().as<std::shared_ptr<ZWError>>()->message().contains(QStringLiteral("skipped")));
    EXPECT_TRUE(delegate.disconnects().empty());
    EXPECT_TRUE(server->isLoggedIn());

    // A readable batch ends the run: the next bad one is told of again.
    sim.injectCallback(token, messageXml("fine"));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::messageReceived, 2));
    ASSERT_TRUE(waitListening());
    sim.injectCallback(token, QStringLiteral("<m a=\"aim:alice\"><t>cut"));
    // The count goes on from the first two, so four means the same pair of notices again. Had the
    // readable batch not reset the attempts, the second fault would not be treated as a new one.
    ASSERT_TRUE(delegate.waitFor(ServerCallback::exceptionOccurred, 4));
    EXPECT_EQ(texts(delegate.messages()), (QStringList{"before", "fine"}));
}

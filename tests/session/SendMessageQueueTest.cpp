// The user's outgoing messages through the session's queue to the simulator: one call in flight,
// confirmed, failed or sent again from the head, never lost and never delivered twice.
#include "ServerTestSupport.h"

#include "model/FileTransfer.h"
#include "model/FileTransferPort.h"
#include "model/OutgoingMessagePort.h"
#include "platform/core/Exception.h"
#include "session/NetworkException.h"
#include "session/SendMessageQueue.h"
#include "session/SendMessageStateEvent.h"

using namespace stest;

namespace {

using State = InstantMessage::OutgoingState;

// Every state change told for one message, in order.
std::vector<std::shared_ptr<SendMessageStateEvent>> eventsOf(const RecordingServerDelegate& delegate,
                                                             const std::shared_ptr<InstantMessage>& message)
{
    std::vector<std::shared_ptr<SendMessageStateEvent>> events;
    for (const Received& r : delegate.all(ServerCallback::sendMessageStateUpdate)) {
        const auto event = r.as<std::shared_ptr<SendMessageStateEvent>>();
        // Compared by pointer: two messages with equal text stay apart, and the events of other
        // messages in the same queue are left out.
        if (event->message() == message)
            events.push_back(event);
    }
    return events;
}

// The states alone, so a test can compare the whole path of a message with one list. A repeated or
// missing step then fails as clearly as a wrong one.
std::vector<std::int32_t> statesOf(const RecordingServerDelegate& delegate,
                                   const std::shared_ptr<InstantMessage>& message)
{
    std::vector<std::int32_t> states;
    for (const auto& event : eventsOf(delegate, message))
        states.push_back(event->state());
    return states;
}

std::shared_ptr<SendMessageStateEvent> lastEventOf(const RecordingServerDelegate& delegate,
                                                   const std::shared_ptr<InstantMessage>& message)
{
    const auto events = eventsOf(delegate, message);
    // Null when nothing was told for the message. Tests that use it wait for a final state first.
    return events.empty() ? nullptr : events.back();
}

} // namespace

TEST_F(SendQueueTest, TypedMessageGoesOutAndIsConfirmed)
{
    signOn({alice});
    auto message = typed(QStringLiteral("hello & <goodbye>"));
    // A message to a room, not to a person. It gets a fixed id so that the msgid in the call can
    // be compared with a known text.
    auto inRoom = InstantMessage::initWithUserAccount(
        alice, QStringLiteral("lounge"), true, QDateTime::currentDateTimeUtc(), QStringLiteral("hi all"));
    inRoom->setMessageID(7);
    server->sendMessage(message);
    server->sendMessage(inRoom);
    // Both still count as pending straight after sendMessage: they go out from the run loop, which
    // hasn't turned yet.
    EXPECT_EQ(server->sendMessageQueue().pendingMessagesCount(), 2);
    // The room message was queued second and calls go out one at a time, so its confirmation means
    // the first one is settled too.
    ASSERT_TRUE(waitState(inRoom, State::OutgoingConfirmed));
    ASSERT_TRUE(waitQueueEmpty());

    EXPECT_EQ(statesOf(delegate, message),
              (std::vector<std::int32_t>{State::OutgoingSending, State::OutgoingConfirmed}));
    EXPECT_EQ(message->outgoingMessageState(), State::OutgoingConfirmed);
    const QList<SimCall> calls = sim.calls(QStringLiteral("sendmessage"));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].transport, SimCall::Transport::Socket);
    EXPECT_EQ(calls[0].token, token);
    EXPECT_EQ(calls[0].param(QStringLiteral("account")), QStringLiteral("aim:alice"));
    EXPECT_EQ(calls[0].param(QStringLiteral("to")), QStringLiteral("bob"));
    // The & and the angle brackets have to come back unchanged at the simulator, which shows that
    // the text survives being packed into a call.
    EXPECT_EQ(calls[0].param(QStringLiteral("body")), QStringLiteral("hello & <goodbye>"));
    EXPECT_EQ(calls[0].param(QStringLiteral("msgid")), QString::number(message->messageID()));
    // Only a message to a room carries the room parameter. A personal one must leave it out
    // altogether, not send it empty.
    EXPECT_FALSE(calls[0].has(QStringLiteral("room")));
    EXPECT_EQ(calls[1].param(QStringLiteral("room")), QStringLiteral("lounge"));
    EXPECT_EQ(calls[1].param(QStringLiteral("msgid")), QStringLiteral("7"));
    EXPECT_EQ(deliveriesOf(message), 1);
    // Once the queue is empty it no longer holds on to the message it sent last.
    EXPECT_EQ(server->sendMessageQueue().lastSent(), nullptr);
    EXPECT_EQ(server->sendMessageQueue().sendMessageErrorCount(), 0);
}

TEST_F(SendQueueTest, OnlyTheHeadIsInFlightAndTheNextGoesOutWhenItIsSettled)
{
    signOn({alice});
    const std::vector<std::shared_ptr<InstantMessage>> messages = {typed("one"), typed("two"),
                                                                   typed("three")};
    // When each call reaches the server, every message before it is settled and none after it
    // has been tried.
    std::vector<std::vector<std::int32_t>> statesAtCall;
    // Takes a snapshot of all three states at the moment a call arrives. Looking at them after the
    // queue has emptied would show three confirmed messages and say nothing about the order.
    QObject::connect(&sim, &RelaySim::callReceived, [&](const SimCall& call) {
        if (call.name != QLatin1String("sendmessage"))
            return;
        std::vector<std::int32_t> states;
        for (const auto& m : messages)
            states.push_back(m->outgoingMessageState());
        statesAtCall.push_back(states);
    });
    for (const auto& m : messages)
        server->sendMessage(m);
    ASSERT_TRUE(waitQueueEmpty());

    QStringList bodies;
    for (const SimCall& call : sim.calls(QStringLiteral("sendmessage")))
        bodies << call.param(QStringLiteral("body"));
    EXPECT_EQ(bodies, (QStringList{"one", "two", "three"}));
    // Must hold before the loop, which uses the same index for a call and for the message it
    // carries.
    ASSERT_EQ(statesAtCall.size(), messages.size());
    for (size_t call = 0; call < statesAtCall.size(); ++call) {
        for (size_t m = 0; m < messages.size(); ++m) {
            // At call 1, for example, message 0 must be confirmed, message 2 still new, and
            // message 1, the one being sent, either new or sending.
            const std::int32_t state = statesAtCall[call][m];
            // The one being sent may already have been told it is sending.
            const bool expected = m < call   ? state == State::OutgoingConfirmed
                                  : m > call ? state == State::OutgoingNew
                                             : state == State::OutgoingNew || state == State::OutgoingSending;
            EXPECT_TRUE(expected) << "call " << call << ", message " << m << ", state " << state;
        }
    }
}

// ---- error answers: the message fails for good and the queue moves on --------------------------

struct ErrorAnswer {
    const char* name;
    int code;              // the simulator's answer code; 200 with a failure body when signed off there
    const char* exception; // the failure told with state 100
    // False when the answer also ends the session. The test then queues no second message, as
    // there is no session left to send it.
    bool keepsSession;
    // Found by GoogleTest when it prints a parameter, so a failure shows the case's name and not
    // its raw bytes.
    friend void PrintTo(const ErrorAnswer& a, std::ostream* os) { *os << a.name; }
};

// Takes the simulator and the queue helpers from SendQueueTest and adds only the parameter.
class SendErrorAnswerTest : public SendQueueTest, public ::testing::WithParamInterface<ErrorAnswer> {};

TEST_P(SendErrorAnswerTest, MessageFailsOnceAndTheNextOneIsSent)
{
    signOn({alice});
    std::shared_ptr<UserAccount> from = alice;
    if (GetParam().code == 200) {
        // The session believes carol is signed on; the server does not.
        sim.injectCallback(token, SimXml::accountStatus(carol->key(), QStringLiteral("available"), {}));
        // sendMessage refuses an account that isn't signed on, so the test waits until the session
        // has taken in the injected status. Only then can carol's message reach the server and be
        // turned down there.
        ASSERT_TRUE(ptest::waitUntil([&] { return server->isLoggedInForAccount(carol); }));
        from = carol;
    } else {
        // Applies to the first sendmessage call only: the message queued behind it is answered
        // normally and confirmed.
        sim.answerCode(QStringLiteral("sendmessage"), GetParam().code);
    }
    auto failing = typed(QStringLiteral("lost"), from);
    auto next = typed(QStringLiteral("next"));
    server->sendMessage(failing);
    // Queued before the first one is answered, so it shows that a failure frees the head of the
    // queue for the message behind it.
    if (GetParam().keepsSession)
        server->sendMessage(next);
    ASSERT_TRUE(waitState(failing, State::OutgoingFailed));

    // An error answer is final. There is no send error state and no second try, unlike after a
    // lost call.
    EXPECT_EQ(statesOf(delegate, failing),
              (std::vector<std::int32_t>{State::OutgoingSending, State::OutgoingFailed}));
    const auto event = lastEventOf(delegate, failing);
    ASSERT_NE(event->exception(), nullptr);
    EXPECT_EQ(event->exception()->type(), QLatin1String(GetParam().exception));
    EXPECT_EQ(server->hasSessionToken(), GetParam().keepsSession);
    if (GetParam().keepsSession) {
        ASSERT_TRUE(waitState(next, State::OutgoingConfirmed));
        EXPECT_EQ(deliveriesOf(next), 1);
    }
    ASSERT_TRUE(waitQueueEmpty());
    // Still 1 after the next message was confirmed: a later success doesn't take back a counted
    // failure.
    EXPECT_EQ(server->sendMessageQueue().sendMessageErrorCount(), 1);
    EXPECT_EQ(deliveriesOf(failing), 0);
    // The call did reach the server, so the failure comes from its answer and not from a check
    // made before sending.
    EXPECT_EQ(sim.calls(QStringLiteral("sendmessage")).front().param(QStringLiteral("body")),
              QStringLiteral("lost"));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SendErrorAnswerTest,
    ::testing::Values(ErrorAnswer{"FailureBody", 200, "XmlParsingException", true},
                      ErrorAnswer{"ServerError", 500, "UnexpectedResponseCodeException", true},
                      // The server no longer knows the session: it is dropped for a new sign-on.
                      ErrorAnswer{"UnknownSession", 401, "UnexpectedResponseCodeException", false}),
    [](const ::testing::TestParamInfo<ErrorAnswer>& info) { return std::string(info.param.name); });

// ---- lost calls: back to the head, sent again, delivered once --------------------------------------

TEST_F(SendQueueTest, TimedOutCallIsSentAgainBeforeAnythingQueuedAfterIt)
{
    signOn({alice});
    // The repeat is sent only after the first call has timed out, so a short time-out keeps the
    // test quick.
    shortTimeOutForTheFirstCall();
    // The server takes the first call and its answer is lost.
    sim.dropAnswer(QStringLiteral("sendmessage"));
    auto first = typed(QStringLiteral("first"));
    auto second = typed(QStringLiteral("second"));
    server->sendMessage(first);
    server->sendMessage(second);
    ASSERT_TRUE(waitState(second, State::OutgoingConfirmed));

    // A lost answer leads to the send error state, not to failed: the message goes back to sending
    // and is then confirmed.
    EXPECT_EQ(statesOf(delegate, first),
              (std::vector<std::int32_t>{State::OutgoingSending, State::OutgoingSendError,
                                         State::OutgoingSending, State::OutgoingConfirmed}));
    QStringList bodies;
    for (const SimCall& call : sim.calls(QStringLiteral("sendmessage")))
        bodies << call.param(QStringLiteral("body"));
    // Three calls for two messages. The repeat comes before "second", so the order the user typed
    // them in is kept.
    EXPECT_EQ(bodies, (QStringList{"first", "first", "second"}));
    EXPECT_EQ(deliveriesOf(first), 1) << "the repeated call is confirmed, not delivered again";
    EXPECT_EQ(deliveriesOf(second), 1);
    EXPECT_EQ(server->sendMessageQueue().pendingMessagesCount(), 0);
    // The time-out was made good by the repeat, so no failure is left in the count.
    EXPECT_EQ(server->sendMessageQueue().sendMessageErrorCount(), 0);
    EXPECT_TRUE(logText().contains(QStringLiteral("send message confirmFailed..., address: bob")));
}

// The two moments a socket can break around a call. They differ in what the server knows: in the
// first it has the message and must recognise the repeat, in the second it has never seen a whole
// call.
enum class Cut {
    AfterTheServerTookIt, // the call was carried out; its answer never comes
    BeforeItWasWritten,   // the socket broke while the call was still being written
};

class CutSocketTest : public SendQueueTest, public ::testing::WithParamInterface<Cut> {};

TEST_P(CutSocketTest, CallWaitsAtTheHeadUntilTheSessionIsBackAndIsDeliveredOnce)
{
    signOn({alice});
    shortTimeOutForTheFirstCall();
    // The listen call runs on the session's socket, so its connection number identifies that
    // socket. It is noted before the cut, to tell later which calls went over the old socket and
    // which over a new one.
    const quint64 firstSocket = sim.lastCall(QStringLiteral("listen"))->connection;
    // -1 means the cut hasn't happened yet. It also acts as the switch that makes the cut happen
    // once only.
    qsizetype unwrittenAtCut = -1;
    if (GetParam() == Cut::AfterTheServerTookIt) {
        QObject::connect(&sim, &RelaySim::callReceived, [this](const SimCall& call) {
            // The count already includes the call being reported, so 1 means the first. The repeat
            // must not be cut again.
            if (call.name == QLatin1String("sendmessage") &&
                sim.callCount(QStringLiteral("sendmessage")) == 1) {
                const QString session = call.token;
                // Closed on the next turn of the run loop, so that the simulator finishes handling
                // the call before its socket goes away.
                QTimer::singleShot(0, &sim, [this, session] { sim.closeSocket(session); });
            }
        });
        sim.dropAnswer(QStringLiteral("sendmessage"));
    } else {
        // A few bytes a write: the long call is still going out when it is told it is sending.
        server->socketConnection()->setWriteChunkLimit(16);
        // The hook that was there before is kept and run first, as this one takes its place. It is
        // captured by value because the local variable ends with this block while the hook stays
        // in use.
        const auto apply = delegate.onReceived;
        delegate.onReceived = [&, apply](const Received& r) {
            if (apply)
                apply(r);
            if (r.callback == ServerCallback::sendMessageStateUpdate && unwrittenAtCut < 0 &&
                server->socketConnection()) {
                // The size is read before close(), since afterwards there would be no telling what
                // was left. Setting it first also keeps a state change told during the close from
                // cutting a second time.
                unwrittenAtCut = server->socketConnection()->pendingWriteBytes();
                server->socketConnection()->close();
            }
        };
    }
    // The second text is long on purpose: 4000 characters at 16 bytes a write need at least 250
    // writes, so the socket still has bytes left when the sending state is told.
    auto message = typed(GetParam() == Cut::AfterTheServerTookIt ? QStringLiteral("through the cut")
                                                                 : QString(4000, QLatin1Char('x')));
    auto behind = typed(QStringLiteral("behind it"));
    server->sendMessage(message);
    server->sendMessage(behind);

    // The session comes back on a new socket by itself: the message goes out first, is
    // confirmed and was delivered once.
    ASSERT_TRUE(waitState(behind, State::OutgoingConfirmed));
    EXPECT_EQ(message->outgoingMessageState(), State::OutgoingConfirmed);
    // The break is mended inside the session, so the delegate never hears of a disconnect.
    EXPECT_TRUE(delegate.disconnects().empty());
    if (GetParam() == Cut::BeforeItWasWritten) {
        // Proves that the cut really fell in the middle of writing. With nothing left to write
        // this case would test the same thing as the other one.
        EXPECT_GT(unwrittenAtCut, 0);
    }
    QStringList bodies;
    QStringList sockets;
    for (const SimCall& call : sim.calls(QStringLiteral("sendmessage"))) {
        bodies << call.param(QStringLiteral("body"));
        sockets << (call.connection == firstSocket ? QStringLiteral("first") : QStringLiteral("next"));
        // The new socket carries on with the old token, so the session is resumed and not replaced
        // by a new sign-on.
        EXPECT_EQ(call.token, token) << "one session throughout";
    }
    if (GetParam() == Cut::AfterTheServerTookIt) {
        // Its answer was lost with the socket: it timed out and went again, and the server knew it.
        EXPECT_EQ(bodies, (QStringList{message->text(), message->text(), behind->text()}));
        EXPECT_EQ(sockets, (QStringList{"first", "next", "next"}));
    } else {
        // Never wholly written before the cut: the new socket writes it in full, once.
        EXPECT_EQ(bodies, (QStringList{message->text(), behind->text()}));
        EXPECT_EQ(sockets, (QStringList{"next", "next"}));
    }
    // The call may have reached the server twice, but the message was delivered once.
    EXPECT_EQ(deliveriesOf(message), 1);
    EXPECT_EQ(deliveriesOf(behind), 1);
    const auto states = statesOf(delegate, message);
    // The full list of states isn't compared, only what both cuts have in common: confirmed
    // exactly once and never failed.
    EXPECT_EQ(std::count(states.begin(), states.end(), State::OutgoingConfirmed), 1);
    EXPECT_EQ(std::count(states.begin(), states.end(), State::OutgoingFailed), 0);
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutSocketTest,
                         ::testing::Values(Cut::AfterTheServerTookIt, Cut::BeforeItWasWritten),
                         [](const ::testing::TestParamInfo<Cut>& info) {
                             return info.param == Cut::AfterTheServerTookIt ? "AfterTheServerTookIt"
                                                                            : "BeforeItWasWritten";
                         });

TEST_F(SendQueueTest, MessageQueuedWithoutASessionKeepsItsStateAndGoesOutOnceThereIsOne)
{
    auto message = typed(QStringLiteral("early"));
    // Goes straight to the queue, because Server::sendMessage refuses a message whose account
    // isn't signed on.
    server->sendMessageQueue().queueMessage(message);
    // Two log lines mean that the queue tried, found no socket and tried again by itself. One line
    // wouldn't show that it keeps trying.
    ASSERT_TRUE(ptest::waitUntil(
        [&] { return logText().count(QStringLiteral("validate socket error: no socket")) >= 2; }));
    EXPECT_EQ(message->outgoingMessageState(), State::OutgoingNew);
    // An attempt without a socket isn't a send: the message stays new and the delegate is told
    // nothing.
    EXPECT_TRUE(delegate.all(ServerCallback::sendMessageStateUpdate).empty());
    EXPECT_EQ(sim.callCount(QStringLiteral("sendmessage")), 0);

    signOn({alice});
    // Nobody queues the message again. Its confirmation shows that the queue was still holding it
    // and sent it once the session was there.
    ASSERT_TRUE(waitState(message, State::OutgoingConfirmed));
    EXPECT_EQ(deliveriesOf(message), 1);
}

TEST_F(SendQueueTest, MessageOfAnAccountNotSignedOnIsRefusedAtOnce)
{
    signOn({alice});
    auto message = typed(QStringLiteral("nobody sends this"), heidi);
    try {
        // Refused with an exception before it gets into the queue, so the caller learns of it
        // directly and no state change is told.
        server->sendMessage(message);
        FAIL() << "queued a message of an account that is not signed on";
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("not.logged.in"));
    }
    EXPECT_EQ(server->sendMessageQueue().pendingMessagesCount(), 0);
    // Gives a call that was sent after all the time to reach the simulator before the calls are
    // counted.
    ptest::spin(100ms);
    EXPECT_EQ(sim.callCount(QStringLiteral("sendmessage")), 0);
    EXPECT_EQ(message->outgoingMessageState(), State::OutgoingNew);
}

TEST_F(SendQueueTest, AccountSignedOffWhileQueuedFailsItsMessage)
{
    signOn({alice, heidi});
    auto message = typed(QStringLiteral("too late"), heidi);
    server->sendMessage(message);
    // heidi goes offline before the queue gets to her message.
    server->removeLoggedInAccount(heidi);
    ASSERT_TRUE(waitState(message, State::OutgoingFailed));
    const auto event = lastEventOf(delegate, message);
    ASSERT_NE(event->exception(), nullptr);
    EXPECT_EQ(event->exception()->message(), QStringLiteral("not.logged.in"));
    // Failed by the queue itself, without a call. The reason is the same "not.logged.in" that
    // sendMessage raises for an account that is signed off.
    EXPECT_EQ(sim.callCount(QStringLiteral("sendmessage")), 0);
    EXPECT_EQ(server->sendMessageQueue().pendingMessagesCount(), 0);
}

TEST_F(SendQueueTest, QueueMovesOnWhenTheDelegateDoesNotRecordTheState)
{
    signOn({alice});
    int told = 0;
    delegate.onReceived = [&](const Received& r) {
        // Only state updates are counted, and every second one raises. With two updates for each
        // message, sending passes and confirmed raises, so the delegate fails just when a message
        // is settled.
        if (r.callback == ServerCallback::sendMessageStateUpdate && ++told % 2 == 0)
            throw PelluneException(QStringLiteral("TestException"), QStringLiteral("delegate failed"));
    };
    auto first = typed(QStringLiteral("first"));
    auto second = typed(QStringLiteral("second"));
    server->sendMessage(first);
    server->sendMessage(second);
    ASSERT_TRUE(waitState(second, State::OutgoingConfirmed));
    // Confirmed although the delegate raised on that very update: the state and the queue's
    // progress don't depend on the delegate coping with it.
    EXPECT_EQ(first->outgoingMessageState(), State::OutgoingConfirmed);
    EXPECT_EQ(server->sendMessageQueue().pendingMessagesCount(), 0);

    // Without any delegate the queue still follows the calls.
    server->setDelegate(nullptr);
    auto third = typed(QStringLiteral("third"));
    server->sendMessage(third);
    ASSERT_TRUE(waitState(third, State::OutgoingConfirmed));
    // Three messages and three calls, so neither the raising delegate nor the missing one made the
    // queue send anything again.
    EXPECT_EQ(sim.callCount(QStringLiteral("sendmessage")), 3);
}

// ---- the queue alone -----------------------------------------------------------------------------

class SendMessageQueueTest : public ServerTest {};

TEST_F(SendMessageQueueTest, LoadedMessagesThatNeverSettledComeBackFailed)
{
    SendMessageQueue queue([](const std::shared_ptr<InstantMessage>&) { return nullptr; });
    struct Row {
        bool outgoing;
        std::int32_t stored;
        std::int32_t expected;
    };
    // An outgoing message stored as new, sending or send error has nothing left to settle it, so
    // it comes back failed. Confirmed and failed are final and stay, and an incoming message is
    // left alone whatever its state.
    const Row rows[] = {
        {true, State::OutgoingNew, State::OutgoingFailed},
        {true, State::OutgoingSending, State::OutgoingFailed},
        {true, State::OutgoingSendError, State::OutgoingFailed},
        {true, State::OutgoingConfirmed, State::OutgoingConfirmed},
        {true, State::OutgoingFailed, State::OutgoingFailed},
        {false, State::OutgoingNew, State::OutgoingNew},
    };
    for (const Row& row : rows) {
        auto message = std::make_shared<InstantMessage>();
        message->setOutgoing(row.outgoing);
        message->setOutgoingMessageState(row.stored);
        queue.checkMessageStateForLoadedMessage(message);
        EXPECT_EQ(message->outgoingMessageState(), row.expected) << row.outgoing << " " << row.stored;
    }
    // One that is still queued is the queue's to settle.
    auto queued = std::make_shared<InstantMessage>();
    queued->setOutgoing(true);
    queued->setUserAccount(alice);
    queue.queueMessage(queued);
    // The same check leaves this outgoing message new, although the first row turned an equal
    // state into failed. The difference is that the queue still holds it.
    queue.checkMessageStateForLoadedMessage(queued);
    EXPECT_EQ(queued->outgoingMessageState(), State::OutgoingNew);
}

TEST_F(SendMessageQueueTest, TransfersLeaveTheListWhenTheyEndAndFailuresAreCounted)
{
    SendMessageQueue queue([](const std::shared_ptr<InstantMessage>&) { return nullptr; });
    const auto offer = [&](const char* name) {
        auto transfer = FileTransfer::initForReceiveFile(alice, QStringLiteral("bob"), QLatin1String(name),
                                                         10, QStringLiteral("tk"), QString());
        transfer->updateState(FileTransfer::StateTransferring, 0);
        queue.registerFileTransferInFlight(transfer);
        return transfer;
    };
    auto done = offer("done.txt");
    auto failed = offer("failed.txt");
    auto running = offer("running.txt");
    // Registered a second time. The count stays at three, so a transfer already on the list isn't
    // added again.
    queue.registerFileTransferInFlight(running);
    EXPECT_EQ(queue.inFlightFileTransferCount(), 3);

    done->updateState(FileTransfer::StateDone, 10);
    failed->updateState(FileTransfer::StateFailed, 3);
    running->updateState(FileTransfer::StateTransferring, 5);
    // Done and failed have left the list, and progress from 0 to 5 keeps the third on it. Only the
    // failed one adds to the error count.
    EXPECT_EQ(queue.inFlightFileTransferCount(), 1);
    EXPECT_EQ(queue.fileTransferErrorCount(), 1);
    // A transfer that ended is not counted again when it changes later.
    failed->updateState(FileTransfer::StateFailed, 3);
    EXPECT_EQ(queue.fileTransferErrorCount(), 1);

    running->updateState(FileTransfer::StateDone, 10);
    EXPECT_EQ(queue.inFlightFileTransferCount(), 0);
    EXPECT_EQ(queue.fileTransferErrorCount(), 1);

    // Transfers listed after they ended go when the list is counted.
    queue.registerFileTransferInFlight(done);
    queue.registerFileTransferInFlight(failed);
    EXPECT_EQ(queue.inFlightFileTransferCount(), 0);
    // Listing the failed transfer again makes its failure count again, from 1 to 2. The count
    // follows listings, not separate transfers, while the finished one adds nothing.
    EXPECT_EQ(queue.fileTransferErrorCount(), 2);
}

// Chats and transfer records reach the session only through the model's ports; the session that
// installed them takes them down, and a newer session's stay.
TEST_F(SendQueueTest, ModelPortsLeadToThisSession)
{
    signOn({alice});
    ASSERT_NE(OutgoingMessagePort::current(), nullptr);
    ASSERT_NE(FileTransferPort::current(), nullptr);
    auto message = typed(QStringLiteral("through the port"));
    OutgoingMessagePort::send(message);
    ASSERT_TRUE(waitState(message, State::OutgoingConfirmed));
    EXPECT_EQ(deliveriesOf(message), 1);

    auto other = std::make_shared<UserAccount>(ServiceYahoo, QStringLiteral("carol"));
    // The port leads to the same check as sendMessage: carol isn't signed on, so the refusal comes
    // back through the port as an exception.
    EXPECT_THROW(OutgoingMessagePort::send(typed(QStringLiteral("refused"), other)), PelluneException);

    auto* mine = OutgoingMessagePort::current();
    {
        // Declared before the server that points to it, so it is destroyed after that server.
        RecordingServerDelegate otherDelegate;
        Server newer(&otherDelegate);
        // Making a second Server is enough to replace the port. The first server's port isn't put
        // back when the second one ends, which is why current() is null after the block.
        EXPECT_NE(OutgoingMessagePort::current(), mine);
    }
    EXPECT_EQ(OutgoingMessagePort::current(), nullptr) << "the newer session took its own ports down";
    EXPECT_EQ(FileTransferPort::current(), nullptr);
}

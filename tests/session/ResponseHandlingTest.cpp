/*
 * Checks how the answer, error or time-out of a call reaches its handler. The first tests drive a
 * ResponsePacketCollector by hand: it matches a packet by request id, passes it to its handler and
 * has its owner remove it, and the fakes here record both. The later ones cover
 * InvocationBasedPacketHandler, which runs the caller's answer or error action and tells a
 * progress target how the call went. Time-outs and progress come through the run loop, so a test
 * has to spin it before it looks at them.
 */
#include "SessionTestSupport.h"

#include "TestSupport.h"

#include "platform/core/Lifetime.h"
#include "session/InvocationBasedPacketHandler.h"
#include "session/NetworkException.h"
#include "session/ResponsePacketCollector.h"
#include "session/XmlParsingException.h"
#include "session/ZWError.h"

#include <chrono>

using namespace stest;
using namespace std::chrono_literals;

namespace {

// Several tests search the log for a line, so each one starts with a fresh log that holds nothing
// from the test before.
class ResponseHandlingTest : public ::testing::Test {
protected:
    void SetUp() override { freshLog(); }
    void TearDown() override { Log::shutdown(); }
};

// A time-out short enough to expire during a test.
constexpr double kShort = 0.02;

// Stands in for the socket that lists the collectors. It keeps what it is asked to remove, so a
// test can count the removals and compare the collector by pointer.
struct FakeOwner : PacketCollectorOwner {
    std::vector<std::shared_ptr<PacketCollector>> removed;
    void removePacketCollector(const std::shared_ptr<PacketCollector>& collector) override
    {
        removed.push_back(collector);
    }
};

// Records every ending it is told of. The timeout is a plain field so that a test can shorten it
// after the collector was made, and endings() adds answers and errors to show that a call ended
// once and not twice.
struct RecordingHandler : PacketResponseHandler {
    explicit RecordingHandler(double timeout = 20) : timeout(timeout) {}
    double timeout;
    std::vector<std::shared_ptr<Packet>> answers;
    std::vector<std::shared_ptr<ZWError>> errors;
    bool throwOnAnswer = false;

    double timeoutSecs() const override { return timeout; }
    void packetResponseReceived(const std::shared_ptr<Packet>& packet) override
    {
        // Recorded before the raise, so an answer whose handling fails still counts as an ending.
        answers.push_back(packet);
        if (throwOnAnswer)
            throw XmlParsingException(QStringLiteral("bad answer"));
    }
    void errorOccurred(const std::shared_ptr<ZWError>& error) override { errors.push_back(error); }
    int endings() const { return static_cast<int>(answers.size() + errors.size()); }
};

// Builds an answer whose header starts with the request id: answer(5) carries
// "reqid=5&code=200&pl=t" and a success body. Tests replace the header to leave out or change the
// code.
std::shared_ptr<Packet> answer(int requestId, const QByteArray& header = "code=200&pl=t",
                               const QString& xml = successXml())
{
    return plainAnswer("reqid=" + QByteArray::number(requestId) + "&" + header, xml.toUtf8());
}

// Progress reports as they arrive on the run loop.
struct Progress {
    std::vector<bool> told;
    // Declared after told and so destroyed before it: the target has ended by the time the list
    // that the callback writes to goes away.
    Lifetime lifetime;
    void attach(InvocationBasedPacketHandler& handler)
    {
        // The callback holds this, so a Progress must stay where it is once attached.
        handler.setProgressTarget(lifetime, [this](bool flag) { told.push_back(flag); });
    }
    // Returns as soon as n reports are in. It can't show that no more follow, which is why callers
    // spin a little longer and then compare the whole list.
    bool waitFor(size_t n)
    {
        return ptest::waitUntil([&] { return told.size() >= n; });
    }
};

} // namespace

// --- collectors ---

TEST_F(ResponseHandlingTest, CollectorTakesOnlyItsRequestIdAndEndsOnce)
{
    auto owner = std::make_shared<FakeOwner>();
    auto handler = std::make_shared<RecordingHandler>();
    auto collector = ResponsePacketCollector::create(5, handler, owner);
    collector->startTimeoutTimer();

    // A packet for another request, or one with id -1, is turned down without touching the
    // handler. The false lets the caller offer it elsewhere.
    EXPECT_FALSE(collector->tryToConsumePacket(answer(6)));
    EXPECT_FALSE(collector->tryToConsumePacket(answer(-1)));
    EXPECT_EQ(handler->endings(), 0);

    const auto packet = answer(5);
    EXPECT_TRUE(collector->tryToConsumePacket(packet));
    ASSERT_EQ(handler->answers.size(), 1u);
    EXPECT_EQ(handler->answers[0], packet);
    EXPECT_EQ(collector->responsePacket(), packet);
    ASSERT_EQ(owner->removed.size(), 1u);
    EXPECT_EQ(owner->removed[0], collector);

    // Whatever comes after the end is ignored: a second answer, an error, the (stopped) time-out.
    EXPECT_FALSE(collector->tryToConsumePacket(answer(5)));
    // Each way in is tried separately, since each has to notice by itself that the collector has
    // already finished.
    collector->consumeResponse(answer(5));
    collector->errorOccurred(NetworkException(QStringLiteral("late")));
    // The new timer would run for 20 ms and the spin lasts 100 ms, so a time-out that still got
    // through would show up as a second ending.
    handler->timeout = kShort;
    collector->startTimeoutTimer();
    ptest::spin(100ms);
    EXPECT_EQ(handler->endings(), 1);
    EXPECT_EQ(owner->removed.size(), 1u);
    EXPECT_TRUE(collector->isFinished());
}

TEST_F(ResponseHandlingTest, TimeOutReportsOnceAndLaterAnswersAreNotMatched)
{
    auto owner = std::make_shared<FakeOwner>();
    auto handler = std::make_shared<RecordingHandler>(kShort);
    auto collector = ResponsePacketCollector::create(9, handler, owner);
    collector->startTimeoutTimer();
    ASSERT_TRUE(ptest::waitUntil([&] { return !handler->errors.empty(); }));

    EXPECT_EQ(handler->errors[0]->type(), QLatin1String("TimeOutException"));
    EXPECT_EQ(handler->errors[0]->message(), QLatin1String("call timed out, requestId=9"));
    EXPECT_EQ(collector->responseError(), handler->errors[0]);
    ASSERT_EQ(owner->removed.size(), 1u);
    // The time-out has ended the collector, so even the matching id 9 is no longer taken and the
    // handler hears nothing more.
    EXPECT_FALSE(collector->tryToConsumePacket(answer(9)));
    EXPECT_EQ(handler->endings(), 1);
}

TEST_F(ResponseHandlingTest, RunningTimerKeepsADroppedCollectorAlive)
{
    auto handler = std::make_shared<RecordingHandler>(kShort);
    std::weak_ptr<ResponsePacketCollector> weak;
    {
        auto owner = std::make_shared<FakeOwner>();
        auto collector = ResponsePacketCollector::create(3, handler, owner);
        collector->startTimeoutTimer();
        // Only a weak reference leaves the block. Whatever keeps the collector alive after it must
        // be the running timer, as the owner and the local pointer are both gone.
        weak = collector;
    } // the socket and its list are gone
    EXPECT_FALSE(weak.expired());
    ASSERT_TRUE(ptest::waitUntil([&] { return !handler->errors.empty(); }));
    EXPECT_EQ(handler->errors[0]->type(), QLatin1String("TimeOutException"));
    // Once the timer has fired it lets go of the collector. This is waited for because the handler
    // is told before that last reference has to be gone.
    EXPECT_TRUE(ptest::waitUntil([&] { return weak.expired(); }));
    EXPECT_TRUE(logText().contains(QLatin1String("packet collector not owned")));
}

TEST_F(ResponseHandlingTest, CollectorMovedToANewOwnerReportsThere)
{
    auto oldOwner = std::make_shared<FakeOwner>();
    auto newOwner = std::make_shared<FakeOwner>();
    auto handler = std::make_shared<RecordingHandler>();
    auto collector = ResponsePacketCollector::create(11, handler, oldOwner);
    collector->startTimeoutTimer();
    // The old owner is released before the new one is set. It stays alive in this test, so its
    // empty list shows that the removal went to the new owner and not to both.
    collector->ownerReleased();
    collector->setOwner(newOwner);
    EXPECT_TRUE(collector->tryToConsumePacket(answer(11)));
    EXPECT_TRUE(oldOwner->removed.empty());
    EXPECT_EQ(newOwner->removed.size(), 1u);
}

TEST_F(ResponseHandlingTest, FailuresBecomeErrorsForTheHandler)
{
    auto handler = std::make_shared<RecordingHandler>();
    auto collector = ResponsePacketCollector::create(0, handler); // an HTTP call
    // A platform error keeps its domain and code inside the ZWError, under the type "NSError", so
    // the handler can still read -1003 from it.
    collector->errorOccurred(
        ZWError::PlatformError{QStringLiteral("NSURLErrorDomain"), -1003,
                               QStringLiteral("A server with the specified hostname could not be found.")});
    ASSERT_EQ(handler->errors.size(), 1u);
    const auto& error = handler->errors[0];
    EXPECT_EQ(error->type(), QLatin1String("NSError"));
    ASSERT_TRUE(error->nsError().has_value());
    EXPECT_EQ(error->nsError()->code, -1003);
    EXPECT_EQ(collector->responsePacket(), nullptr);
    // The id matches, but the error has already ended the call, so the packet is dropped and
    // responsePacket() stays null.
    collector->consumeResponse(answer(0));
    EXPECT_TRUE(handler->answers.empty());

    auto handler2 = std::make_shared<RecordingHandler>();
    auto collector2 = ResponsePacketCollector::create(2, handler2);
    // An exception becomes an error whose type is the exception's name and whose message is its
    // reason.
    collector2->errorOccurred(NetworkException(QStringLiteral("Unable to send call ping")));
    EXPECT_EQ(handler2->errors.at(0)->type(), QLatin1String("NetworkException"));
    EXPECT_EQ(handler2->errors.at(0)->message(), QLatin1String("Unable to send call ping"));
}

TEST_F(ResponseHandlingTest, HandlerThatRaisesStillLeavesItsOwner)
{
    auto owner = std::make_shared<FakeOwner>();
    auto handler = std::make_shared<RecordingHandler>();
    handler->throwOnAnswer = true;
    auto collector = ResponsePacketCollector::create(4, handler, owner);
    collector->startTimeoutTimer();
    // The exception passes through to the caller, yet the owner has been told to remove the
    // collector. It is not also reported through errorOccurred, which would end the call twice.
    EXPECT_THROW(collector->tryToConsumePacket(answer(4)), XmlParsingException);
    EXPECT_EQ(owner->removed.size(), 1u);
    EXPECT_TRUE(handler->errors.empty());
}

TEST_F(ResponseHandlingTest, TimerNeedsAHandler)
{
    // The length of the time-out comes from the handler, so a collector without one can't start
    // its timer and raises instead.
    auto collector = ResponsePacketCollector::create(1, nullptr);
    try {
        collector->startTimeoutTimer();
        ADD_FAILURE() << "no exception";
    } catch (const PelluneException& e) {
        EXPECT_EQ(e.name(), QLatin1String("NSInternalInconsistencyException"));
        EXPECT_EQ(e.reason(), QLatin1String("startTimeoutTimer called when callback is not set"));
    }
}

TEST_F(ResponseHandlingTest, CollectorsAreEqualByRequestId)
{
    auto a = ResponsePacketCollector::create(7, nullptr);
    auto b = ResponsePacketCollector::create(7, std::make_shared<RecordingHandler>());
    auto c = ResponsePacketCollector::create(8, nullptr);
    // Equality and hash look at the request id alone: a has no handler and b has one, but both
    // carry 7 and are equal.
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_FALSE(a->isEqual(*c));
    EXPECT_EQ(a->hash(), 7u);
}

// --- the session's handler ---

TEST_F(ResponseHandlingTest, DefaultCheckTellsProgressOnALaterTurn)
{
    struct Case {
        QByteArray header;
        QString xml;
        bool success;
        const char* logLine;
    };
    // With no answer action the handler judges the packet itself. A missing code reads as -1 and
    // fails like 500 does. The last row has code 200 and a success body but no pl=t, and it fails
    // too.
    const Case cases[] = {
        {"code=200&pl=t", successXml(), true, "got packet response: "},
        {"code=500&pl=t", successXml(), false, "call result error, invalid response code: 500"},
        {"pl=t", successXml(), false, "call result error, invalid response code: -1"},
        {"code=200&pl=t", QStringLiteral("<body callResult=\"failure\" msg=\"nope\"></body>"), false,
         "call result error (default handler)"},
        {"code=200", QStringLiteral("<body callResult=\"success\"></body>"), false,
         "call result error (default handler)"},
    };
    for (const Case& c : cases) {
        // A fresh log for each row, so that a line written for an earlier row can't satisfy the
        // search of a later one.
        freshLog();
        InvocationBasedPacketHandler handler(QStringLiteral("deattach"));
        Progress progress;
        progress.attach(handler);
        handler.packetResponseReceived(answer(1, c.header, c.xml));
        EXPECT_TRUE(progress.told.empty()) << "told within the answer's handling";
        ASSERT_TRUE(progress.waitFor(1)) << c.header.constData();
        // Gives a second report the time to arrive. The comparison after it is against a list of
        // one, so a repeated report would fail the test.
        ptest::spin(10ms);
        EXPECT_EQ(progress.told, std::vector<bool>{c.success}) << c.header.constData();
        EXPECT_TRUE(logText().contains(QLatin1String(c.logLine))) << c.logLine;
    }
}

TEST_F(ResponseHandlingTest, FailedDefaultCheckAlertsOnlyWhenTheCallSaysSo)
{
    // The answer action is null in both runs, so the default check fails on the body and progress
    // is told false either way. The setting decides only whether the error action hears of it as
    // well, with the body's msg as the message.
    for (const bool reports : {true, false}) {
        std::vector<std::shared_ptr<ZWError>> reported;
        InvocationBasedPacketHandler handler(
            nullptr, [&](const std::shared_ptr<ZWError>& e) { reported.push_back(e); },
            QStringLiteral("invitechat"));
        EXPECT_TRUE(handler.reportsFailedCheck());
        handler.setReportsFailedCheck(reports);
        Progress progress;
        progress.attach(handler);
        handler.packetResponseReceived(answer(
            1, "code=200&pl=t", QStringLiteral("<body callResult=\"failure\" msg=\"no room\"></body>")));
        ASSERT_TRUE(progress.waitFor(1));
        ptest::spin(10ms);
        EXPECT_EQ(progress.told, std::vector<bool>{false});
        if (reports) {
            ASSERT_EQ(reported.size(), 1u);
            EXPECT_EQ(reported[0]->type(), QLatin1String("XmlParsingException"));
            EXPECT_EQ(reported[0]->message(), QLatin1String("no room"));
        } else {
            EXPECT_TRUE(reported.empty());
        }
    }
}

TEST_F(ResponseHandlingTest, AnswerActionThatRaisesTellsNoAndIsNotAnError)
{
    int errors = 0;
    int answers = 0;
    // The action counts itself and then raises on code 503. The handler catches this, logs it with
    // the call's name and tells progress false. The error action is not run, so errors stays 0.
    InvocationBasedPacketHandler handler(
        [&](const std::shared_ptr<Packet>& p) {
            ++answers;
            p->assertCallResultIsSuccessful();
        },
        [&](const std::shared_ptr<ZWError>&) { ++errors; }, QStringLiteral("joinchat"));
    Progress progress;
    progress.attach(handler);
    handler.packetResponseReceived(answer(1, "code=503&pl=t"));
    ASSERT_TRUE(progress.waitFor(1));
    EXPECT_EQ(progress.told, std::vector<bool>{false});
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(logText().contains(QLatin1String("GOT ERROR in packetResponseReceived, name=joinchat")));
    EXPECT_TRUE(logText().contains(QLatin1String("Invalid Response Code: 503")));

    // The handler keeps no trace of the failed answer: the same object takes a good one next and
    // reports true, giving false, true in all.
    handler.packetResponseReceived(answer(2));
    ASSERT_TRUE(progress.waitFor(2));
    EXPECT_EQ(progress.told, (std::vector<bool>{false, true}));
}

TEST_F(ResponseHandlingTest, ErrorGoesToTheErrorActionWithTheSameObject)
{
    std::vector<std::shared_ptr<ZWError>> reported;
    InvocationBasedPacketHandler handler(
        nullptr,
        [&](const std::shared_ptr<ZWError>& e) {
            reported.push_back(e);
            // Raised after the error was recorded. errorOccurred must contain it, as progress
            // still has to be told false and the caller of errorOccurred must not be hit by a
            // broken action.
            throw NetworkException(QStringLiteral("action broke"));
        },
        QStringLiteral("leavechat"), 40);
    EXPECT_EQ(handler.timeoutSecs(), 40);
    Progress progress;
    progress.attach(handler);
    const auto error =
        ZWError::errorWithType(QStringLiteral("TimeOutException"), QStringLiteral("call timed out"));
    EXPECT_NO_THROW(handler.errorOccurred(error));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], error);
    ASSERT_TRUE(progress.waitFor(1));
    EXPECT_EQ(progress.told, std::vector<bool>{false});
    EXPECT_TRUE(logText().contains(QLatin1String("action broke")));

    // With no error action and no progress target the error is only logged, with its type and
    // message.
    InvocationBasedPacketHandler silent(QStringLiteral("requestbuddyicon"));
    silent.errorOccurred(error);
    EXPECT_TRUE(logText().contains(
        QLatin1String("got error error (default handler) \nError:TimeOutException, Msg:call timed out")));
}

TEST_F(ResponseHandlingTest, HandlerThroughCollectorEndsExactlyOnce)
{
    // Answer first: the time-out never follows. Time-out first: the late answer is not taken.
    for (const bool answerFirst : {true, false}) {
        int answers = 0, errors = 0;
        auto handler = std::make_shared<InvocationBasedPacketHandler>(
            [&](const std::shared_ptr<Packet>&) { ++answers; },
            [&](const std::shared_ptr<ZWError>&) { ++errors; }, QStringLiteral("sendmessage"), kShort);
        Progress progress;
        progress.attach(*handler);
        auto collector = ResponsePacketCollector::create(21, handler, std::make_shared<FakeOwner>());
        collector->startTimeoutTimer();
        if (answerFirst) {
            EXPECT_TRUE(collector->tryToConsumePacket(answer(21)));
        }
        // In the answer-first run this holds at once. In the other run it waits for the 20 ms
        // timer, after which the answer for the same id 21 is refused.
        ASSERT_TRUE(ptest::waitUntil([&] { return answers + errors == 1; }));
        EXPECT_FALSE(collector->tryToConsumePacket(answer(21)));
        ASSERT_TRUE(progress.waitFor(1));
        ptest::spin(100ms); // past the time-out
        EXPECT_EQ(answers, answerFirst ? 1 : 0);
        EXPECT_EQ(errors, answerFirst ? 0 : 1);
        EXPECT_EQ(progress.told, std::vector<bool>{answerFirst});
    }
}

TEST_F(ResponseHandlingTest, ProgressTargetThatEndedIsNotTold)
{
    InvocationBasedPacketHandler handler(QStringLiteral("emaillog"));
    bool told = false;
    {
        Lifetime target;
        handler.setProgressTarget(target, [&](bool) { told = true; });
        // The answer is handled while the target lives, but progress is told on a later turn of
        // the run loop. The target ends at the closing brace before that turn comes, so the report
        // is dropped.
        handler.packetResponseReceived(answer(1));
    }
    ptest::spin(50ms);
    EXPECT_FALSE(told);
}

TEST_F(ResponseHandlingTest, HandlerDefaults)
{
    // 20 seconds applies with and without a name. Only the constructor that takes the actions is
    // given another value here.
    EXPECT_EQ(InvocationBasedPacketHandler().timeoutSecs(), 20);
    EXPECT_TRUE(InvocationBasedPacketHandler().name().isEmpty());
    EXPECT_EQ(InvocationBasedPacketHandler(QStringLiteral("ping")).timeoutSecs(), 20);
    EXPECT_EQ(InvocationBasedPacketHandler(nullptr, nullptr, QStringLiteral("signon"), 25).timeoutSecs(), 25);
}

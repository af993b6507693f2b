/*
 * Checks delayed calls, calls handed to the main thread, and timers, all driven by the main
 * thread's loop. Work is queued first and runs only when the test lets the loop turn, through
 * waitUntil, spin or a nested run. Calls and timers may belong to an owner, and end with it.
 * Handlers capture locals by reference, so each test waits for its work, cancels it or ends the
 * owner before returning.
 */
#include "platform/core/RunLoop.h"
#include "platform/core/DispatchGuard.h"
#include "platform/core/Exception.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Timer.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

#include "TestSupport.h"

namespace {
struct Model {
    Lifetime lifetime;
};
} // namespace

TEST(RunLoop, ZeroDelayCallsRunOnLaterTurnsInOrder)
{
    QStringList order;
    Model a;
    Model b;
    for (int i = 0; i < 6; ++i) {
        // Alternating the owners shows that the order holds across the whole queue and not just
        // within one owner.
        const Model& owner = i % 2 == 0 ? a : b;
        RunLoop::performLater(owner.lifetime, QStringLiteral("k%1").arg(i), 0, [&order, i] {
            order << QString::number(i);
            // Call 0 runs while calls 1 to 5 and "main" are already queued, so "late" comes last
            // of the eight.
            if (i == 0) // made while running: after everything already queued
                RunLoop::performLater(nullptr, 0, [&order] { order << QStringLiteral("late"); });
        });
    }
    RunLoop::performOnMainThread([&order] { order << QStringLiteral("main"); });
    EXPECT_TRUE(order.isEmpty()) << "a delay of 0 s waits for the next turn";
    ASSERT_TRUE(ptest::waitUntil([&] { return order.size() == 8; }));
    EXPECT_EQ(order.join(QLatin1Char(',')).toStdString(), "0,1,2,3,4,5,main,late");
}

TEST(RunLoop, PendingCallsDieWithTheirOwner)
{
    auto captured = std::make_shared<int>(7);
    std::weak_ptr<int> watch = captured;
    bool ran = false;
    auto model = std::make_unique<Model>();
    RunLoop::performLater(model->lifetime, QStringLiteral("store"), 0,
                          [&ran, captured] { ran = *captured == 7; });
    // The queued call now holds the only reference, so the weak pointer tells when that call is
    // destroyed.
    captured.reset();

    auto* object = new QObject;
    bool objectCallRan = false;
    RunLoop::performLater(object, 0.01, [&objectCallRan] { objectCallRan = true; });

    // Copying a Model copies its Lifetime, and the copy must start with no pending calls, or it
    // could answer for or cancel those of the original.
    Model copy = *model; // a copy owns nothing of the original
    EXPECT_FALSE(RunLoop::isPending(copy.lifetime, QStringLiteral("store")));
    EXPECT_TRUE(RunLoop::isPending(model->lifetime, QStringLiteral("store")));

    model.reset();
    delete object;
    EXPECT_TRUE(watch.expired()) << "the call and what it holds go with the owner, not when it comes due";
    bool marker = false;
    // Comes due at 50 ms, well after the 0 and 10 ms of the two calls above. Once it has run,
    // either of them would have run too had it survived.
    RunLoop::performLater(nullptr, 0.05, [&marker] { marker = true; });
    ASSERT_TRUE(ptest::waitUntil([&] { return marker; }));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(objectCallRan);
}

TEST(RunLoop, CancelByOwnerAndKey)
{
    Model a;
    Model b;
    QStringList ran;
    auto add = [&ran](const Model& owner, const QString& key, const QString& label) {
        RunLoop::performLater(owner.lifetime, key, 0, [&ran, label] { ran << label; });
    };
    add(a, QStringLiteral("x"), QStringLiteral("a.x1"));
    add(a, QStringLiteral("y"), QStringLiteral("a.y"));
    // The same owner and key as a.x1: a second call does not replace the first, and one cancel
    // must take both.
    add(a, QStringLiteral("x"), QStringLiteral("a.x2"));
    add(b, QStringLiteral("x"), QStringLiteral("b.x"));
    add(b, QStringLiteral("z"), QStringLiteral("b.z"));
    Model c;
    add(c, QStringLiteral("w"), QStringLiteral("c.w"));

    // The key alone is not enough to match: b.x has the same key under another owner and must
    // still run.
    RunLoop::cancel(a.lifetime, QStringLiteral("x"));
    EXPECT_FALSE(RunLoop::isPending(a.lifetime, QStringLiteral("x")));
    EXPECT_TRUE(RunLoop::isPending(a.lifetime, QStringLiteral("y")));
    EXPECT_TRUE(RunLoop::isPending(b.lifetime, QStringLiteral("x")));
    RunLoop::cancelAll(c.lifetime);

    RunLoop::performLater(nullptr, 0.02, [&ran] { ran << QStringLiteral("end"); });
    ASSERT_TRUE(ptest::waitUntil([&] { return ran.contains(QStringLiteral("end")); }));
    EXPECT_EQ(ran.join(QLatin1Char(',')).toStdString(), "a.y,b.x,b.z,end");
}

TEST(RunLoop, NestedRunsKeepTimersAndDelayedCallsGoing)
{
    QStringList events;
    int ticks = 0;
    // Has no owner, so it runs until it is invalidated at the end of the test.
    auto ticker = Timer::schedule(0.005, true, nullptr, [&](Timer&) { ++ticks; });
    bool outerReturned = false;
    // Builds three levels: the test's wait runs this call, its nested run executes the inner call,
    // and that one runs the loop again. Timers and delayed calls have to be served at the deepest
    // level while the outer two are still on the stack.
    RunLoop::performLater(nullptr, 0, [&] {
        events << QStringLiteral("outer start");
        bool innerReturned = false;
        RunLoop::performLater(nullptr, 0.01, [&] {
            events << QStringLiteral("inner start");
            const int ticksBefore = ticks;
            // Queued from within the inner call, so only the nested run below can execute it
            // before "inner ticked" is recorded.
            RunLoop::performLater(nullptr, 0, [&] { events << QStringLiteral("innermost"); });
            // Nested twice, in short runs until the ticker ticked in here: a slow machine only
            // takes more of them.
            const QDeadlineTimer patience(ptest::kPatience);
            do {
                RunLoop::runFor(0.01);
            } while (ticks == ticksBefore && !patience.hasExpired());
            events << QString::fromLatin1(ticks > ticksBefore ? "inner ticked" : "inner stalled");
            innerReturned = true;
        });
        const QDeadlineTimer patience(ptest::kPatience);
        // Runs in slices of 30 ms and looks at the flag after each, so it ends soon after the
        // inner call returns and gives up once patience runs out.
        while (!innerReturned && !patience.hasExpired())
            RunLoop::runUntil(QDateTime::currentDateTimeUtc().addMSecs(30));
        events << QStringLiteral("outer end");
        outerReturned = true;
    });
    ASSERT_TRUE(ptest::waitUntil([&] { return outerReturned; }));
    // The ticker's handler refers to the local ticks, so it must stop before the test returns.
    ticker->invalidate();
    EXPECT_EQ(events.join(QLatin1Char(',')).toStdString(),
              "outer start,inner start,innermost,inner ticked,outer end");
}

TEST(RunLoop, ExceptionInACallIsReportedAndTheLoopGoesOn)
{
    QStringList reported;
    setUncaughtExceptionHandler([&reported](const PelluneException& e) { reported << e.name(); });
    bool next = false;
    RunLoop::performLater(nullptr, 0,
                          [] { throw PelluneException(QStringLiteral("BoomException"), QString()); });
    // Queued behind the throwing call, so it runs only if the exception did not end the loop.
    RunLoop::performLater(nullptr, 0, [&next] { next = true; });
    ASSERT_TRUE(ptest::waitUntil([&] { return next; }));
    EXPECT_EQ(reported, QStringList{QStringLiteral("BoomException")});
    // The handler refers to the local list and must not outlive it.
    setUncaughtExceptionHandler(nullptr);
}

TEST(RunLoop, PerformOnMainThreadFromAnotherThread)
{
    std::atomic<int> onMain{0};
    std::atomic<bool> waitedValueSeen{false};
    int value = 0;
    std::thread worker([&] {
        RunLoop::performOnMainThread([&] {
            if (RunLoop::isMainThread())
                ++onMain;
        });
        // With true, the worker blocks until the main thread has run the call. That also orders
        // the write to value before the read below, so value need not be atomic.
        RunLoop::performOnMainThread(
            [&] {
                if (RunLoop::isMainThread())
                    ++onMain;
                value = 42;
            },
            true);
        waitedValueSeen = value == 42; // waiting means the call has run
    });
    // Has to come before the join: the worker waits for the main loop to turn, and joining first
    // would leave both threads waiting for each other.
    ASSERT_TRUE(ptest::waitUntil([&] { return onMain == 2; }));
    worker.join();
    EXPECT_TRUE(waitedValueSeen);

    bool atOnce = false;
    // Queuing here and then blocking would never end, since the thread that waits is the one that
    // has to run the call.
    RunLoop::performOnMainThread([&] { atOnce = true; }, true);
    EXPECT_TRUE(atOnce) << "waiting on the main thread runs the call at once";
}

TEST(Timer, OneShotAndRepeatingTimers)
{
    Model owner;
    int oneShotCalls = 0;
    bool validInside = true;
    auto oneShot = Timer::schedule(0.01, false, owner.lifetime, [&](Timer& t) {
        ++oneShotCalls;
        // A one-shot timer is already invalid when its handler runs. The flag starts as true so
        // that a false can only come from here.
        validInside = t.isValid();
    });
    EXPECT_TRUE(oneShot->isValid());
    EXPECT_TRUE(oneShot->fireDate().isValid());

    int ticks = 0;
    // Held weakly so that the test does not keep the timer alive itself.
    std::weak_ptr<Timer> repeating = Timer::schedule(0.005, true, owner.lifetime, [&](Timer& t) {
        if (++ticks == 3)
            t.invalidate();
    });
    ASSERT_FALSE(repeating.expired()) << "the run loop keeps a valid timer";
    ASSERT_TRUE(ptest::waitUntil([&] { return ticks == 3 && oneShotCalls == 1; }));
    // Long enough for about eight more ticks of 5 ms, so a timer still running after its third
    // would show.
    ptest::spin(std::chrono::milliseconds(40));
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(repeating.expired()) << "an invalidated timer is let go";
    EXPECT_EQ(oneShotCalls, 1);
    EXPECT_FALSE(validInside);
    EXPECT_FALSE(oneShot->isValid());
    EXPECT_FALSE(oneShot->fireDate().isValid());
}

TEST(Timer, TimerDiesWithItsOwner)
{
    auto owner = std::make_unique<Model>();
    int ticks = 0;
    auto timer = Timer::schedule(0.005, true, owner->lifetime, [&](Timer&) { ++ticks; });
    // Waits for a first tick, so the owner ends while the timer is known to be running.
    ASSERT_TRUE(ptest::waitUntil([&] { return ticks >= 1; }));
    owner.reset();
    EXPECT_FALSE(timer->isValid());
    const int seen = ticks;
    ptest::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks, seen);
}

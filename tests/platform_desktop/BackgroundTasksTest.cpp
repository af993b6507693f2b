#include "platform/desktop/BackgroundTasks.h"
#include "platform/desktop/SleepMonitor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "DesktopTestBus.h"
#include "FakeLogind.h"
#include "TestSupport.h"

namespace {

// A monitor on the stand-in logind whose own delay lock has come.
struct Sleeper {
    explicit Sleeper(qulonglong delayUsec) : logind(delayUsec), tasks(monitor)
    {
        EXPECT_TRUE(ptest::waitUntil([&] {
            return monitor.holdsSleepLock() && monitor.inhibitDelayMax() == double(delayUsec) / 1e6;
        }));
    }
    FakeLogind logind;
    SleepMonitor monitor;
    BackgroundTasks tasks;
};

} // namespace

TEST(BackgroundTasksTest, TaskBegunAsTheMachineSleepsHoldsLogindUntilItEnds)
{
    ASSERT_FALSE(desktoptest::busAddress().isEmpty());
    Sleeper s(30000000);
    EXPECT_TRUE(std::isinf(s.tasks.timeRemaining())) << "awake: no limit";
    BackgroundTasks::Id id = BackgroundTasks::kInvalid;
    int expired = 0;
    s.monitor.observe([&] { id = s.tasks.begin([&] { ++expired; }); }, {});

    s.logind.emitPrepareForSleep(true);
    ASSERT_TRUE(ptest::waitUntil([&] { return s.monitor.isAsleep(); }));
    ASSERT_NE(id, BackgroundTasks::kInvalid);
    EXPECT_TRUE(s.tasks.isRunning(id));
    EXPECT_FALSE(s.monitor.holdsSleepLock()) << "the monitor's own copy is gone";
    EXPECT_TRUE(s.logind.isOpen(0)) << "the task's share keeps logind waiting";
    // A second before logind's 30 s run out.
    const double remaining = s.tasks.timeRemaining();
    EXPECT_LE(remaining, 29.0);
    EXPECT_GT(remaining, 25.0);

    s.tasks.end(id);
    EXPECT_FALSE(s.tasks.isRunning(id));
    EXPECT_TRUE(ptest::waitUntil([&] { return !s.logind.isOpen(0); }));
    s.tasks.end(id); // ending twice does nothing
    EXPECT_EQ(expired, 0);
}

TEST(BackgroundTasksTest, ExpiryComesBeforeLogindsLimitAndLetsTheLockGo)
{
    ASSERT_FALSE(desktoptest::busAddress().isEmpty());
    // The handler may end its task (as it should) or leave it: either way the lock goes.
    for (const bool handlerEnds : {true, false}) {
        SCOPED_TRACE(handlerEnds ? "handler ends the task" : "handler leaves the task");
        // 1.2 s: the task expires 0.2 s into the sleep.
        Sleeper s(1200000);
        BackgroundTasks::Id id = BackgroundTasks::kInvalid;
        int expired = 0;
        bool runningInHandler = false;
        // Begun while awake, the task's clock starts with the sleep.
        id = s.tasks.begin([&] {
            ++expired;
            runningInHandler = s.tasks.isRunning(id);
            if (handlerEnds)
                s.tasks.end(id);
        });
        ASSERT_NE(id, BackgroundTasks::kInvalid);
        s.logind.emitPrepareForSleep(true);
        ASSERT_TRUE(ptest::waitUntil([&] { return expired > 0; }));
        EXPECT_TRUE(runningInHandler);
        EXPECT_FALSE(s.tasks.isRunning(id));
        EXPECT_EQ(s.tasks.runningCount(), 0);
        EXPECT_TRUE(ptest::waitUntil([&] { return s.logind.openCount() == 0; }));
        EXPECT_EQ(expired, 1);
    }
}

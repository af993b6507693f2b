/*
 * Checks that MemoryMonitor passes on the level sent by the fake portal and nothing from another
 * sender, and that it stays idle on a connection that is not open.
 */
#include "platform/desktop/MemoryMonitor.h"

#include <gtest/gtest.h>

#include "DesktopTestBus.h"
#include "FakeMemoryPortal.h"
#include "TestSupport.h"

#include <vector>

TEST(MemoryMonitorTest, OnlyThePortalsWarningReachesTheCallback)
{
    ASSERT_FALSE(desktoptest::busAddress().isEmpty());
    FakeMemoryPortal portal;
    std::vector<int> levels;
    MemoryMonitor monitor([&](int level) { levels.push_back(level); });
    ASSERT_TRUE(monitor.isWatching());

    // Another program on the bus sending the portal's signal is not the portal.
    FakeMemoryPortal::emitFromImpostor(255);
    portal.emitLowMemoryWarning(50);
    ASSERT_TRUE(ptest::waitUntil([&] { return !levels.empty(); }));
    // Leaves time for a stray 255 to arrive late; the comparison with a single 50 would then fail.
    ptest::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(levels, std::vector<int>{50});
}

TEST(MemoryMonitorTest, WithoutASessionBusItLogsAndWatchesNothing)
{
    desktoptest::LogCapture log;
    // A name that was never connected gives a closed QDBusConnection. The callback fails the test
    // if it is called at all.
    MemoryMonitor monitor([](int) { FAIL(); }, QDBusConnection(QStringLiteral("no such bus")));
    EXPECT_FALSE(monitor.isWatching());
    EXPECT_TRUE(log.contains(QStringLiteral("memory warnings")));
}

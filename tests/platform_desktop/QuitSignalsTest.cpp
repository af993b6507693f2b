/*
 * Raises real signals in the test process and checks that they, like requestQuit(), lead to one
 * call of the quit callback. Signal handlers belong to the whole process, so each case installs
 * and removes its own inside an inner block.
 */
#include "platform/desktop/QuitSignals.h"

#include <gtest/gtest.h>

#include <csignal>

#include "DesktopTestBus.h"
#include "TestSupport.h"

TEST(QuitSignalsTest, TerminateInterruptAndQuitTakeTheOnePathOnce)
{
    struct Case {
        const char* label;
        int signal; // 0: the window's Quit
    };
    const Case cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"Quit", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        desktoptest::LogCapture log;
        int quits = 0;
        {
            QuitSignals quit([&] { ++quits; });
            ASSERT_TRUE(quit.isInstalled());
            QuitSignals second([] {});
            EXPECT_FALSE(second.isInstalled()) << "one owner of the handlers";
            if (c.signal != 0)
                ::raise(c.signal);
            else
                quit.requestQuit();
            ASSERT_TRUE(ptest::waitUntil([&] { return quits == 1; }));
            EXPECT_TRUE(quit.isQuitting());
            // Another signal while quitting does not start the path again.
            ::raise(SIGTERM);
            // The log line proves that the second signal was handled; without this wait the count
            // could still be 1 merely because it was read too early.
            ASSERT_TRUE(ptest::waitUntil([&] { return log.contains(QStringLiteral("already quitting")); }));
            EXPECT_EQ(quits, 1);
        }
        struct sigaction now {};
        ::sigaction(SIGTERM, nullptr, &now);
        // Read after the block, once the destructor has run. A null new action makes sigaction
        // only report the current one.
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "the earlier handler is back";
    }
}

/*
 * Checks how the client follows logind's sleep signal: SleepMonitor holds a delay lock while
 * awake, tells its observers of a coming sleep, lets the lock go and takes a new one after waking.
 * FakeLogind plays the service on a test bus, recording locks and sending PrepareForSleep with
 * true before a sleep and false after it. Signals and lock requests cross the bus asynchronously,
 * so the tests wait with the loop running before they check. Two further tests take away the bus
 * or the lock and expect background tasks to be refused with a log entry.
 */
#include "platform/desktop/SleepMonitor.h"
#include "platform/desktop/ApplicationBadge.h"
#include "platform/desktop/BackgroundTasks.h"
#include "platform/desktop/LocalNotifications.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QWidget>

#include "DesktopTestBus.h"
#include "FakeLogind.h"
#include "TestSupport.h"

using desktoptest::LogCapture;

namespace {
// Counts changes of state, not signals: a repeated signal must leave the numbers as they are.
struct Edges {
    int willSleep = 0;
    int didWake = 0;
};
} // namespace

TEST(SleepMonitorTest, SleepAndWakeFromLogindReachObserversAndRenewTheDelayLock)
{
    // Without a bus the waits below would only time out; this fails at once with the cause.
    ASSERT_FALSE(desktoptest::busAddress().isEmpty());
    FakeLogind logind;
    SleepMonitor monitor;
    Edges edges;
    monitor.observe([&] { ++edges.willSleep; }, [&] { ++edges.didWake; });
    ASSERT_TRUE(ptest::waitUntil([&] { return monitor.holdsSleepLock(); }));
    ASSERT_EQ(logind.locks().size(), 1u);
    const FakeLogind::Lock& lock = logind.locks()[0];
    // In logind a "delay" lock only postpones the sleep for a limited time, whereas a "block" lock
    // would prevent it.
    EXPECT_EQ(lock.what, QStringLiteral("sleep"));
    EXPECT_EQ(lock.mode, QStringLiteral("delay"));
    EXPECT_EQ(lock.who, QStringLiteral("Pellune IM"));
    EXPECT_EQ(monitor.state(), SleepMonitor::State::Active);

    // Another program sending logind's signal is not logind: it must not put the client to sleep.
    QDBusConnection impostor = desktoptest::connectTo(QStringLiteral("impostor"));
    // Path, interface and member are those of the real signal, so only the sender can tell the two
    // apart.
    QDBusMessage fake = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                   QStringLiteral("org.freedesktop.login1.Manager"),
                                                   QStringLiteral("PrepareForSleep"));
    fake << true;
    impostor.send(fake);
    // The bus has routed the impostor's signal once it answers this.
    desktoptest::callAndWait(impostor, QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                                      QStringLiteral("org.freedesktop.DBus"),
                                                                      QStringLiteral("GetId")));
    logind.emitPrepareForSleep(false); // would wake it, had the impostor put it to sleep
    logind.emitPrepareForSleep(true);
    logind.emitPrepareForSleep(true); // said twice, one edge
    ASSERT_TRUE(ptest::waitUntil([&] { return monitor.isAsleep(); }));
    EXPECT_EQ(monitor.state(), SleepMonitor::State::Background);
    EXPECT_FALSE(monitor.holdsSleepLock());
    // logind hands a lock out as a file descriptor and regards it as released once that is closed,
    // so the fake's view is checked besides the monitor's own.
    EXPECT_TRUE(ptest::waitUntil([&] { return !logind.isOpen(0); })) << "nothing pending: logind may go on";

    logind.emitPrepareForSleep(false);
    ASSERT_TRUE(ptest::waitUntil([&] { return !monitor.isAsleep(); }));
    // Had the impostor's signal counted, both numbers would be 2: one sleep and wake begun by it,
    // and one from logind.
    EXPECT_EQ(edges.willSleep, 1);
    EXPECT_EQ(edges.didWake, 1);
    ASSERT_TRUE(ptest::waitUntil([&] { return monitor.holdsSleepLock(); }))
        << "awake again, ready for the next sleep";
    // The released lock stays on the fake's record as number 0; the renewed one is number 1.
    EXPECT_EQ(logind.locks().size(), 2u);
    EXPECT_TRUE(logind.isOpen(1));
    QDBusConnection::disconnectFromBus(impostor.name());
}

TEST(SleepMonitorTest, AWakeSeenWhileTheSleepIsStillHandledKeepsTheLockForTheNextSleep)
{
    ASSERT_FALSE(desktoptest::busAddress().isEmpty());
    FakeLogind logind;
    SleepMonitor monitor;
    ASSERT_TRUE(ptest::waitUntil([&] { return monitor.holdsSleepLock(); }));
    // An observer that runs the loop for longer than logind waits: the machine slept and woke.
    bool handled = false;
    // The wake is sent and awaited inside the sleep callback, so it arrives while the monitor is
    // still in the middle of handling the sleep. When the callback returns, the monitor must not
    // go on to release the lock as if the machine were about to sleep.
    monitor.observe(
        [&] {
            logind.emitPrepareForSleep(false);
            EXPECT_TRUE(ptest::waitUntil([&] { return !monitor.isAsleep(); }));
            handled = true;
        },
        {});
    logind.emitPrepareForSleep(true);
    ASSERT_TRUE(ptest::waitUntil([&] { return handled; }));
    EXPECT_FALSE(monitor.isAsleep());
    // The lock still held serves the next sleep.
    EXPECT_TRUE(monitor.holdsSleepLock());
    // Exactly one: the wake neither took a second lock nor left the first one closed.
    EXPECT_EQ(logind.openCount(), 1);
}

TEST(SleepMonitorTest, WithoutBusesEveryPartLogsAndTheClientGoesOn)
{
    LogCapture log;
    // Nothing listens at this path, so the connection object exists but is not connected.
    const QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/pellune-bus"), QStringLiteral("no-bus"));
    ASSERT_FALSE(none.isConnected());

    SleepMonitor monitor(none);
    BackgroundTasks tasks(monitor);
    EXPECT_EQ(monitor.state(), SleepMonitor::State::Active);
    // No lock can be held without a bus, so the task is refused at once.
    EXPECT_EQ(tasks.begin([] {}), BackgroundTasks::kInvalid);
    EXPECT_TRUE(log.contains(QStringLiteral("no D-Bus connection for sleep and wake")));
    EXPECT_TRUE(log.contains(QStringLiteral("background task refused")));

    ApplicationBadge badge(none);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Pellune IM"));
    badge.setWindow(&window);
    LocalNotifications notifications(none);
    notifications.setBadge(&badge);
    LocalNotification n;
    n.alertBody = QStringLiteral("Message Sent");
    // The number goes from the notification to the badge and from there into the window title. It
    // must survive cancelAll(), which runs before the title is checked.
    n.applicationIconBadgeNumber = 2;
    notifications.presentNow(n);
    notifications.cancelAll();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("(2) Pellune IM")) << "the badge works without a bus";
    EXPECT_TRUE(log.contains(QStringLiteral("no D-Bus connection for desktop notifications")));
    EXPECT_TRUE(log.contains(QStringLiteral("no D-Bus connection for the launcher count")));
    QDBusConnection::disconnectFromBus(none.name());
}

TEST(SleepMonitorTest, RefusedLockMeansNoBackgroundTasksAndSaysSo)
{
    ASSERT_FALSE(desktoptest::busAddress().isEmpty());
    LogCapture log;
    FakeLogind logind;
    // Set before the monitor exists, because the monitor asks for its lock without being told to.
    logind.setRefusing(true);
    SleepMonitor monitor;
    BackgroundTasks tasks(monitor);
    ASSERT_TRUE(
        ptest::waitUntil([&] { return log.contains(QStringLiteral("logind refused a sleep delay lock")); }));
    // Without the delay lock nothing would hold the sleep back for a running task, so begin()
    // refuses.
    EXPECT_EQ(tasks.begin([] {}), BackgroundTasks::kInvalid);
}

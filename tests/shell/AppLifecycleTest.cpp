// Sleep, wake and quitting on their own: a session with nothing behind it for the send queue, an
// application object that records the tasks and notifications it was asked for.
#include "TestSupport.h"

#include "foundation/Log.h"
#include "model/InstantMessage.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "session/SendMessageQueue.h"
#include "session/Server.h"
#include "shell/AppLifecycle.h"
#include "shell/PelluneDelegate.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace {

// The machine is going to sleep; tasks are granted, and expire when the test says.
class SleepingApplication : public ApplicationObjectPort {
public:
    void logProcessInfo() override {}
    bool isInBackgroundState() const override { return true; }
    // Keeps the handler without running it, so a task expires only when a test calls expire. Ids
    // start at 1, which lets a lastTask of 0 mean that no task was ever asked for. A second task
    // would replace the first one's handler.
    TaskId beginBackgroundTask(std::function<void()> expirationHandler) override
    {
        expire = std::move(expirationHandler);
        return ++lastTask;
    }
    // Keeps every id, repeats included, so that a task given back twice shows up as two entries.
    void endBackgroundTask(TaskId task) override { ended.push_back(task); }
    int applicationIconBadgeNumber() const override { return 0; }
    void setApplicationIconBadgeNumber(int) override {}
    void setNetworkActivityIndicatorVisible(bool) override {}
    void presentLocalNotificationNow(const LocalNotification& notification) override
    {
        shown.push_back(notification);
    }
    void cancelAllLocalNotifications() override {}

    std::function<void()> expire;
    TaskId lastTask = 0;
    std::vector<TaskId> ended;
    std::vector<LocalNotification> shown;
};

class AppLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lowest level is set so that the expiry test finds its log line whatever level it was
        // written at.
        Log::setLevel(Log::Trace);
        User::resetForTesting();
        application = std::make_shared<SleepingApplication>();
        ApplicationObjectPort::install(application);
        // The timings are shared by the whole process. Small ones keep the drain and its waits
        // short, and TearDown sets the defaults again.
        AppLifecycle::setTimings({.drainStep = 0.02,
                                  .resultWait = 0.02,
                                  .detachWait = 0.02,
                                  .connectionCheck = 0.02,
                                  .pounceRemoval = 0.02});
    }
    void TearDown() override
    {
        // The server goes first, while the application port and the users are still in place.
        server.reset();
        ApplicationObjectPort::install(nullptr);
        AppLifecycle::setTimings({});
        User::resetForTesting();
    }

    // The hooks refer to the fixture, so a lifecycle using them must not outlive it. The server is
    // looked up at each call, so null is a valid answer before startServer and a server started
    // later is seen as well.
    AppLifecycle::Hooks hooks()
    {
        return {.server = [this] { return server.get(); },
                .badgeNumber = [] { return 0; },
                .saveState = [this] { ++saves; },
                .accountDisconnected = {}};
    }

    // A session that has never signed on: what is queued stays queued.
    void startServer() { server = std::make_unique<Server>(&serverDelegate.serverEvents()); }
    // Leaves one message pending from aim:alice to bob. With no session signed on it cannot go
    // out, which gives the lifecycle a reason to ask for a background task.
    void queueUnsendableMessage()
    {
        startServer();
        const auto alice = user().userAccountFromKey(QStringLiteral("aim:alice"));
        auto message =
            InstantMessage::initWithUserAccount(alice, QStringLiteral("bob"), QString(), true,
                                                QDateTime::currentDateTimeUtc(), QStringLiteral("hi"));
        message->setMessageID(1);
        server->sendMessageQueue().queueMessage(message);
    }

    std::shared_ptr<SleepingApplication> application;
    PelluneDelegate serverDelegate;
    std::unique_ptr<Server> server;
    int saves = 0;
};

} // namespace

TEST_F(AppLifecycleTest, NothingToSendDetachesAndSavesAtOnceAndWakingUndoesIt)
{
    for (const bool withServer : {false, true}) {
        SCOPED_TRACE(withServer ? "a session with an empty queue" : "no session yet");
        // Both passes share one fixture, so the save of the first must not count in the second.
        saves = 0;
        if (withServer)
            startServer();
        AppLifecycle lifecycle(hooks());
        // Starts active, so that the later check for inactive shows a real change.
        lifecycle.setActive(true);

        lifecycle.applicationDidEnterBackground();
        EXPECT_EQ(lifecycle.backgroundTask(), ApplicationObjectPort::kInvalidTask);
        EXPECT_EQ(application->lastTask, 0u) << "no task is taken for nothing";
        EXPECT_EQ(saves, 1);
        EXPECT_FALSE(lifecycle.isActive());
        EXPECT_TRUE(lifecycle.isTerminating());

        // Entering the background had already marked the application as terminating; becoming
        // active must take that back, or it would stay so after waking.
        lifecycle.applicationDidBecomeActive();
        EXPECT_TRUE(lifecycle.isActive());
        EXPECT_FALSE(lifecycle.isTerminating());
    }
}

TEST_F(AppLifecycleTest, WhatIsLeftWhenTheTaskExpiresIsToldAndTheTaskGivenBack)
{
    queueUnsendableMessage();
    ASSERT_EQ(server->sendMessageQueue().pendingMessagesCount(), 1);

    AppLifecycle lifecycle(hooks());
    lifecycle.setActive(true);
    lifecycle.applicationDidEnterBackground();
    // The first task granted has id 1, so the lifecycle holds the one it asked for.
    ASSERT_EQ(lifecycle.backgroundTask(), 1u);
    EXPECT_EQ(saves, 0) << "the session stays while the queue drains";

    // The drain runs its own loop: the expiry comes from inside it.
    QTimer::singleShot(150, [&] { application->expire(); });
    // The task id appears in the ended list only once the expiry has been handled, so this waits
    // for the effect of the timer and not for a fixed time.
    ASSERT_TRUE(ptest::waitUntil([&] { return !application->ended.empty(); }));
    // Runs what is still due before the checks, so that a late second save or notification would
    // be counted too.
    ptest::runDueCalls();

    EXPECT_EQ(application->ended, std::vector<ApplicationObjectPort::TaskId>{1});
    EXPECT_EQ(lifecycle.backgroundTask(), ApplicationObjectPort::kInvalidTask);
    // One message was left in the queue, and one notification tells of it.
    ASSERT_EQ(application->shown.size(), 1u);
    EXPECT_EQ(application->shown.front().alertBody, QStringLiteral("Unable to send message"));
    EXPECT_TRUE(application->shown.front().hasAction);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(lifecycle.isActive());
    EXPECT_TRUE(Log::logContent().contains(QLatin1String("ended background task")));
}

TEST_F(AppLifecycleTest, QuittingSavesOnceAndLeavesNoTaskHeld)
{
    queueUnsendableMessage();
    {
        // The inner block destroys the lifecycle before the last check, so a task given back again
        // on destruction would be seen there.
        AppLifecycle lifecycle(hooks());
        lifecycle.applicationDidEnterBackground();
        ASSERT_EQ(lifecycle.backgroundTask(), 1u);
        // Quits while the drain is still pending: the task must be given back and the state saved
        // within this call, without waiting for the queue.
        lifecycle.applicationWillTerminate();
        EXPECT_TRUE(lifecycle.isTerminating());
        EXPECT_EQ(lifecycle.backgroundTask(), ApplicationObjectPort::kInvalidTask);
        EXPECT_EQ(application->ended, std::vector<ApplicationObjectPort::TaskId>{1});
        EXPECT_EQ(saves, 1);
        // The drain that was to run finds its task gone and stops.
        ptest::runDueCalls();
        // Still 1 after the due calls have run, so the abandoned drain does not save a second
        // time.
        EXPECT_EQ(saves, 1);
    }
    EXPECT_EQ(application->ended.size(), 1u) << "nothing is given back twice";
}

TEST_F(AppLifecycleTest, TimingsNotAboveZeroTakeTheirDefaults)
{
    // Each field is judged by itself: 0 and -1 fall back to their defaults, while 0.5 and 0.1 are
    // kept although their neighbours were refused.
    AppLifecycle::setTimings(
        {.drainStep = 0.5, .resultWait = 0, .detachWait = -1, .connectionCheck = 0.1, .pounceRemoval = 0});
    const AppLifecycle::Timings& t = AppLifecycle::currentTimings();
    // A default-built set supplies the expected values, so the test holds even if the defaults
    // change.
    const AppLifecycle::Timings defaults;
    EXPECT_EQ(t.drainStep, 0.5);
    EXPECT_EQ(t.resultWait, defaults.resultWait);
    EXPECT_EQ(t.detachWait, defaults.detachWait);
    EXPECT_EQ(t.connectionCheck, 0.1);
    EXPECT_EQ(t.pounceRemoval, defaults.pounceRemoval);
}

#pragma once

// The client's own application object with its desktop services on a private D-Bus, logind and
// the notification server stood in for there, and the delegate against the relay simulator.

#include "DelegateTestSupport.h"
#include "DesktopTestBus.h"
#include "FakeLogind.h"
#include "FakeNotificationServer.h"
#include "LauncherListener.h"

#include "app/ApplicationObjectAdapter.h"
#include "app/PelluneApplication.h"
#include "platform/desktop/SleepMonitor.h"
#include "shell/ApplicationObjectPort.h"

#include <memory>

// Readable failures: texts print as UTF-8.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace ltest {

using namespace std::chrono_literals;

class LifecycleTest : public dtest::DelegateTest {
protected:
    static PelluneApplication* app() { return PelluneApplication::instance(); }

    // Short waits at the edges, so a test takes a moment; tests wait for what they check.
    static constexpr AppLifecycle::Timings kTimings{.drainStep = 0.05,
                                                    .resultWait = 0.05,
                                                    .detachWait = 0.2,
                                                    .connectionCheck = 0.05,
                                                    .pounceRemoval = 0.05};

    void SetUp() override
    {
        ASSERT_FALSE(desktoptest::busAddress().isEmpty());
        logind = std::make_unique<FakeLogind>(logindDelayUsec());
        notifications = std::make_unique<FakeNotificationServer>();
        launcher = std::make_unique<LauncherListener>();
        ApplicationObjectPort::install(std::make_shared<ApplicationObjectAdapter>());
        AppLifecycle::setTimings(kTimings);
        DelegateTest::SetUp();
    }

    void TearDown() override
    {
        DelegateTest::TearDown();
        app()->stopDesktopServices();
        ApplicationObjectPort::install(nullptr);
        AppLifecycle::setTimings({});
        Server::setUpkeepTimings({});
        launcher.reset();
        notifications.reset();
        logind.reset();
    }

    virtual qulonglong logindDelayUsec() const { return 5000000; }

    // Launched, signed on, and the sleep monitor holding its delay lock.
    void launchSignedOn()
    {
        seedAccounts({QStringLiteral("aim:alice")}, true);
        launch();
        ASSERT_TRUE(waitSignedOn(QStringLiteral("aim:alice")));
        ASSERT_TRUE(ptest::waitUntil(
            [] { return app()->sleepMonitor() && app()->sleepMonitor()->holdsSleepLock(); }));
    }

    void sleep()
    {
        logind->emitPrepareForSleep(true);
        ASSERT_TRUE(ptest::waitUntil([] { return app()->isInBackgroundState(); }));
    }
    void wake()
    {
        logind->emitPrepareForSleep(false);
        ASSERT_TRUE(ptest::waitUntil([] { return !app()->isInBackgroundState(); }));
    }

    // Every notification body the server was asked to show, in order.
    QStringList shownBodies() const
    {
        QStringList bodies;
        for (const auto& shown : notifications->shown())
            bodies << shown.body;
        return bodies;
    }
    const FakeNotificationServer::Shown* lastShown() const
    {
        return notifications->shown().empty() ? nullptr : &notifications->shown().back();
    }

    std::shared_ptr<BuddyAccount> contact(const QString& name)
    {
        return user().buddyAccountFromKey(QStringLiteral("aim:alice|") + name);
    }
    std::shared_ptr<Chat> chatWith(const QString& name)
    {
        return user().chatFromBuddyAccountAndCreateIfNotExists(contact(name));
    }
    SendMessageQueue& queue() { return delegate->server()->sendMessageQueue(); }
    // The background task ended and the session's state is saved.
    bool settled() const
    {
        return delegate->lifecycle().backgroundTask() == ApplicationObjectPort::kInvalidTask &&
               !delegate->isActive() && QFileInfo::exists(archivePath(QStringLiteral("pelluneIMNetwork")));
    }

    std::unique_ptr<FakeLogind> logind;
    std::unique_ptr<FakeNotificationServer> notifications;
    std::unique_ptr<LauncherListener> launcher;
};

} // namespace ltest

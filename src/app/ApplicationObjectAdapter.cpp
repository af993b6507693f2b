/*
 * Forwards the delegate's requests to the desktop services of the application object. Each method
 * goes through application(), which starts those services if they are not yet running, so even a
 * plain query can start them. With no application object or no such service, a method falls back
 * to an invalid task id, a locally kept badge number, a log line or doing nothing.
 */
#include "app/ApplicationObjectAdapter.h"

#include "app/PelluneApplication.h"
#include "foundation/Log.h"
#include "platform/desktop/ApplicationBadge.h"
#include "platform/desktop/BackgroundTasks.h"
#include "platform/desktop/LocalNotifications.h"

#include <algorithm>

namespace {
// The desktop services start with the delegate's first question, after its banner opened the
// run's log lines (and, in tests, after the test's own buses are up).
PelluneApplication* application()
{
    PelluneApplication* app = PelluneApplication::instance();
    if (app != nullptr)
        app->startDesktopServices();
    return app;
}
} // namespace

void ApplicationObjectAdapter::logProcessInfo()
{
    PelluneApplication::logProcessInfo();
    application();
}

bool ApplicationObjectAdapter::isInBackgroundState() const
{
    const PelluneApplication* app = application();
    return app != nullptr && app->isInBackgroundState();
}

ApplicationObjectPort::TaskId
ApplicationObjectAdapter::beginBackgroundTask(std::function<void()> expirationHandler)
{
    // The second application() call is cheap: startDesktopServices returns at once when the
    // services are already up.
    BackgroundTasks* tasks = application() ? application()->backgroundTasks() : nullptr;
    // Ids from the service are passed on unconverted, so both sides must use the same value for a
    // refused task.
    static_assert(BackgroundTasks::kInvalid == kInvalidTask);
    return tasks ? tasks->begin(std::move(expirationHandler)) : kInvalidTask;
}

void ApplicationObjectAdapter::endBackgroundTask(TaskId task)
{
    if (BackgroundTasks* tasks = application() ? application()->backgroundTasks() : nullptr)
        tasks->end(task);
}

int ApplicationObjectAdapter::applicationIconBadgeNumber() const
{
    const ApplicationBadge* badge = application() ? application()->badge() : nullptr;
    return badge ? badge->number() : badgeNumber_;
}

void ApplicationObjectAdapter::setApplicationIconBadgeNumber(int number)
{
    // The copy is kept even when a badge exists, so the getter has an answer whenever there is
    // none. It is clamped here, -3 becoming 0, while the badge receives the number as given.
    badgeNumber_ = std::max(0, number);
    if (ApplicationBadge* badge = application() ? application()->badge() : nullptr)
        badge->setNumber(number);
}

void ApplicationObjectAdapter::setNetworkActivityIndicatorVisible(bool visible)
{
    if (ApplicationBadge* badge = application() ? application()->badge() : nullptr)
        badge->setNetworkActivityIndicatorVisible(visible);
}

std::shared_ptr<ActivityIndicator> ApplicationObjectAdapter::networkActivityMark()
{
    ApplicationBadge* badge = application() ? application()->badge() : nullptr;
    return badge ? badge->activityMark() : nullptr;
}

void ApplicationObjectAdapter::setMainWindow(QWidget* window)
{
    if (ApplicationBadge* badge = application() ? application()->badge() : nullptr)
        badge->setWindow(window);
}

void ApplicationObjectAdapter::presentLocalNotificationNow(const LocalNotification& notification)
{
    if (LocalNotifications* notifications = application() ? application()->localNotifications() : nullptr) {
        notifications->presentNow(notification);
        return;
    }
    // Without the service the badge part of the notification is still applied. Zero or a negative
    // number leaves the current badge number unchanged.
    if (notification.applicationIconBadgeNumber > 0)
        setApplicationIconBadgeNumber(notification.applicationIconBadgeNumber);
    Log::info([&] {
        return QStringLiteral("notification (no notification service): %1").arg(notification.alertBody);
    });
}

void ApplicationObjectAdapter::cancelAllLocalNotifications()
{
    if (LocalNotifications* notifications = application() ? application()->localNotifications() : nullptr)
        notifications->cancelAll();
}

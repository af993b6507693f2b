#pragma once

#include "model/InstalledPort.h"
#include "platform/core/Notice.h"
#include "platform/desktop/LocalNotification.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class ActivityIndicator;
class QWidget;

// Posted by the application object when asked to fire a delete key (nothing asks it today).
inline constexpr Notice<> DeleteKeyNotification("PelluneNotificationDeleteKey");

// What the delegate asks of the application object, which sits above it: the process facts, the
// background state (the machine going to sleep), background tasks, the badge, the network
// activity mark and local notifications. The application installs it before the launch;
// without it nothing is logged of the process, the application counts as in the foreground,
// background tasks are refused, the badge number is only remembered and notifications are
// logged.
class ApplicationObjectPort : public InstalledPort<ApplicationObjectPort> {
public:
    using TaskId = quint64;
    static constexpr TaskId kInvalidTask = 0;

    virtual ~ApplicationObjectPort();

    virtual void logProcessInfo() = 0;
    virtual bool isInBackgroundState() const = 0;

    // kInvalidTask when no task can be had; the handler runs when the task's time is up.
    virtual TaskId beginBackgroundTask(std::function<void()> expirationHandler) = 0;
    virtual void endBackgroundTask(TaskId task) = 0;

    virtual int applicationIconBadgeNumber() const = 0;
    virtual void setApplicationIconBadgeNumber(int number) = 0;
    virtual void setNetworkActivityIndicatorVisible(bool visible) = 0;
    // The small spinner of network activity, for the window to place; none without one.
    virtual std::shared_ptr<ActivityIndicator> networkActivityMark() { return nullptr; }
    // The main window, once made: its title carries the badge.
    virtual void setMainWindow(QWidget* window) {}

    virtual void presentLocalNotificationNow(const LocalNotification& notification) = 0;
    virtual void cancelAllLocalNotifications() = 0;
};

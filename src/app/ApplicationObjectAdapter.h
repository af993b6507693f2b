#pragma once

#include "shell/ApplicationObjectPort.h"

// The application object as the delegate sees it: its desktop services, or their absence
// before they start.
class ApplicationObjectAdapter : public ApplicationObjectPort {
public:
    void logProcessInfo() override;
    bool isInBackgroundState() const override;
    TaskId beginBackgroundTask(std::function<void()> expirationHandler) override;
    void endBackgroundTask(TaskId task) override;
    int applicationIconBadgeNumber() const override;
    void setApplicationIconBadgeNumber(int number) override;
    void setNetworkActivityIndicatorVisible(bool visible) override;
    std::shared_ptr<ActivityIndicator> networkActivityMark() override;
    void setMainWindow(QWidget* window) override;
    void presentLocalNotificationNow(const LocalNotification& notification) override;
    void cancelAllLocalNotifications() override;

private:
    // Kept while there is no badge to carry it.
    int badgeNumber_ = 0;
};

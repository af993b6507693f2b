#pragma once

#include "platform/core/Lifetime.h"
#include "platform/desktop/InhibitLock.h"

#include <QPointer>
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>

class SleepMonitor;
class Timer;

// Work that may go on after the machine was told to sleep: each task holds a share of the sleep
// monitor's logind delay lock from begin() to end(). logind waits for it no longer than its delay
// limit, so a second before that runs out the task expires: its handler runs, and a task the
// handler did not end is ended after it. While the machine is awake a task has no time limit.
class BackgroundTasks {
public:
    using Id = quint64;
    using ExpirationHandler = std::function<void()>;
    static constexpr Id kInvalid = 0;
    // How long before logind's limit a task expires.
    static constexpr double kExpiryMarginSeconds = 1.0;

    // A task begun once the monitor is gone is refused.
    explicit BackgroundTasks(SleepMonitor& monitor);
    ~BackgroundTasks();
    BackgroundTasks(const BackgroundTasks&) = delete;
    BackgroundTasks& operator=(const BackgroundTasks&) = delete;

    // kInvalid when no delay lock can be had (no system bus, logind refused or has not answered).
    Id begin(ExpirationHandler expirationHandler);
    // Lets the task's lock go; unknown or ended ids are ignored.
    void end(Id id);
    bool isRunning(Id id) const { return tasks_.count(id) != 0; }
    int runningCount() const { return int(tasks_.size()); }
    // Seconds until running tasks expire (may be below 0 once due); infinity while awake.
    double timeRemaining() const;

private:
    struct Task {
        InhibitLock lock;
        ExpirationHandler handler;
    };

    void armExpiry();
    void expire();

    QPointer<SleepMonitor> monitor_;
    int observerToken_ = 0;
    std::map<Id, Task> tasks_;
    Id nextId_ = 1;
    std::shared_ptr<Timer> expiry_;
    Lifetime lifetime_;
};

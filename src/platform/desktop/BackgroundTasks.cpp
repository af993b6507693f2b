#include "platform/desktop/BackgroundTasks.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/Timer.h"
#include "platform/desktop/SleepMonitor.h"
#include "platform/desktop/StableVisit.h"

#include <algorithm>
#include <limits>

BackgroundTasks::BackgroundTasks(SleepMonitor& monitor) : monitor_(&monitor)
{
    observerToken_ = monitor.observe([this] { armExpiry(); },
                                     [this] {
                                         // Awake again: the tasks may take as long as they need.
                                         if (expiry_)
                                             expiry_->invalidate();
                                         expiry_.reset();
                                     });
}

BackgroundTasks::~BackgroundTasks()
{
    if (expiry_)
        expiry_->invalidate();
    if (monitor_)
        monitor_->unobserve(observerToken_);
}

BackgroundTasks::Id BackgroundTasks::begin(ExpirationHandler expirationHandler)
{
    InhibitLock lock = monitor_ ? monitor_->shareSleepLock() : InhibitLock();
    if (!lock.isValid()) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("background task refused: no sleep delay lock"));
        return kInvalid;
    }
    const Id id = nextId_++;
    tasks_[id] = Task{std::move(lock), std::move(expirationHandler)};
    if (monitor_->isAsleep())
        armExpiry();
    return id;
}

void BackgroundTasks::end(Id id)
{
    tasks_.erase(id);
    if (tasks_.empty() && expiry_) {
        expiry_->invalidate();
        expiry_.reset();
    }
}

double BackgroundTasks::timeRemaining() const
{
    if (!monitor_ || !monitor_->isAsleep())
        return std::numeric_limits<double>::infinity();
    const QDeadlineTimer deadline = monitor_->sleepDeadline();
    return double(deadline.deadlineNSecs() - QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs()) /
               1e9 -
           kExpiryMarginSeconds;
}

void BackgroundTasks::armExpiry()
{
    if (tasks_.empty() || (expiry_ && expiry_->isValid()))
        return;
    expiry_ = Timer::schedule(std::max(0.0, timeRemaining()), false, lifetime_, [this](Timer&) { expire(); });
}

void BackgroundTasks::expire()
{
    expiry_.reset();
    visitStable(tasks_, [this](Id id, Task& task) {
        platformLog(PlatformLogLevel::Info, QStringLiteral("background task %1 expired").arg(id));
        const ExpirationHandler handler = task.handler;
        if (handler)
            guarded("background task expiry", handler);
        // logind stops waiting anyway; holding on would only keep the lock past its use.
        end(id);
    });
}

#pragma once

#include "platform/core/Owner.h"

#include <QDateTime>
#include <QPointer>

#include <functional>
#include <memory>

class QTimer;

// A one-shot or repeating timer on the main run loop. The run loop keeps a scheduled timer alive
// until it is invalidated, so callers may hold it weakly. A one-shot timer is invalid by the time
// its callback runs (the callback may schedule the next one); a timer whose owner ends is
// invalidated. Callbacks run through guarded().
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    // Main thread only. A repeating interval below 0.1 ms is taken as 0.1 ms.
    static std::shared_ptr<Timer> schedule(double intervalSeconds, bool repeats, const Owner& owner,
                                           Callback callback);

    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool isValid() const { return valid_; }
    // Stops the timer for good and lets go of its callback.
    void invalidate();
    // When it fires next; an invalid date once the timer is invalid.
    QDateTime fireDate() const;
    double timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }

private:
    friend class RunLoop;

    Timer(double intervalSeconds, bool repeats, const Owner& owner, Callback callback);
    void fire();
    void dropQTimer();
    // The run loop is going away.
    void invalidated();

    double interval_;
    bool repeats_;
    Owner owner_;
    Callback callback_;
    bool valid_ = true;
    qint64 nextFireNs_ = 0;
    QPointer<QTimer> timer_;
};

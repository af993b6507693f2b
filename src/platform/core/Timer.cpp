/*
 * Runs a callback once or repeatedly by means of a QTimer that is a child of the run loop.
 * Scheduling clamps the interval, hands the object to the run loop, which shares ownership, and
 * starts the QTimer; each timeout leads to fire(), which runs the callback under guard.
 * Invalidation clears the callback, drops the QTimer and has the run loop let go. Nothing here
 * locks, so a scheduled timer belongs to the main thread.
 */
#include "platform/core/Timer.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/RunLoop.h"

#include <QTimer>

#include <cmath>
#include <limits>

namespace {
constexpr double kMinRepeatInterval = 0.0001;
constexpr double kMaxInterval = 1.0e9;
} // namespace

Timer::Timer(double intervalSeconds, bool repeats, const Owner& owner, Callback callback)
    : interval_(intervalSeconds), repeats_(repeats), owner_(owner), callback_(std::move(callback))
{
}

Timer::~Timer()
{
    dropQTimer();
}

void Timer::dropQTimer()
{
    // This may run while the QTimer is emitting; Qt deletes it once it has returned.
    if (timer_) {
        timer_->stop();
        timer_->disconnect();
        timer_->deleteLater();
        timer_.clear();
    }
}

std::shared_ptr<Timer> Timer::schedule(double intervalSeconds, bool repeats, const Owner& owner,
                                       Callback callback)
{
    if (!(intervalSeconds > 0)) // also NaN
        intervalSeconds = 0;
    if (repeats)
        intervalSeconds = std::max(intervalSeconds, kMinRepeatInterval);
    // The cap also catches infinity and keeps the later sums within 64 bits: 1e9 seconds are 1e18
    // ns.
    intervalSeconds = std::min(intervalSeconds, kMaxInterval);

    std::shared_ptr<Timer> timer(new Timer(intervalSeconds, repeats, owner, std::move(callback)));
    RunLoop* loop = RunLoop::isMainThread() ? RunLoop::instance() : nullptr;
    // The caller still gets an object, never null, but one that is already invalid and has no
    // QTimer.
    if (loop == nullptr || !owner.isAlive() || !timer->callback_) {
        if (loop == nullptr)
            platformLog(PlatformLogLevel::Error,
                        QStringLiteral("timer scheduled off the main thread; dropped"));
        timer->valid_ = false;
        timer->callback_ = nullptr;
        return timer;
    }
    owner.watchEnd();
    loop->adoptTimer(timer, owner.id());

    // Rounded up so that a short interval does not become 0: 0.1 ms gives 1 ms.
    const qint64 ms = static_cast<qint64>(std::ceil(intervalSeconds * 1000.0));
    auto* qtimer = new QTimer(loop);
    qtimer->setTimerType(Qt::PreciseTimer);
    qtimer->setSingleShot(!repeats);
    // Held weakly so that the connection does not keep the timer alive; the lock holds it while it
    // fires.
    std::weak_ptr<Timer> weak = timer;
    QObject::connect(qtimer, &QTimer::timeout, qtimer, [weak] {
        if (auto strong = weak.lock())
            strong->fire();
    });
    timer->timer_ = qtimer;
    timer->nextFireNs_ = RunLoop::nowNs() + ms * 1000000;
    qtimer->start(static_cast<int>(std::min<qint64>(ms, std::numeric_limits<int>::max())));
    return timer;
}

void Timer::fire()
{
    if (!valid_)
        return;
    auto self = shared_from_this(); // the run loop may let go of us during the callback
    if (!owner_.isAlive()) {
        invalidate();
        return;
    }
    // Moved out because the callback may invalidate the timer, which clears callback_ and would
    // destroy the function while it runs.
    Callback callback = std::move(callback_);
    if (repeats_) {
        nextFireNs_ = RunLoop::nowNs() + static_cast<qint64>(interval_ * 1e9);
    } else {
        invalidate();
    }
    guarded("timer", [&] { callback(*this); });
    // Only a timer that is still valid gets its callback back; otherwise it is freed on return.
    if (valid_ && !callback_)
        callback_ = std::move(callback);
}

void Timer::invalidate()
{
    if (!valid_)
        return;
    valid_ = false;
    callback_ = nullptr;
    dropQTimer();
    // Comes last: the run loop may hold the last reference, so no member may be touched
    // afterwards.
    if (RunLoop* loop = RunLoop::existing())
        loop->releaseTimer(this, owner_.id());
}

// Makes no call back into the run loop and leaves the QTimer to it, as its parent.
void Timer::invalidated()
{
    valid_ = false;
    callback_ = nullptr;
}

QDateTime Timer::fireDate() const
{
    if (!valid_)
        return QDateTime();
    // A timer that is overdue gives the present time, not one in the past.
    const qint64 remainingMs = (nextFireNs_ - RunLoop::nowNs()) / 1000000;
    return QDateTime::currentDateTime().addMSecs(std::max<qint64>(remainingMs, 0));
}

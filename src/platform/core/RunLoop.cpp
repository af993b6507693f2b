/*
 * Runs delayed calls on the main thread from a queue ordered by due time, then by sequence number.
 * schedule files a call in the queue and under its owner, arm starts a pump timer for the earliest
 * one, and dispatch takes it out, runs it and arms again. Cancelling, or the end of an owner,
 * clears both places. The object also holds the running timers, and the run functions spin a
 * nested event loop. The maps have no lock: performLater moves itself to the main thread, and
 * cancel does nothing elsewhere.
 */
#include "platform/core/RunLoop.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/Lifetime.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/Timer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <limits>

namespace {
RunLoop* g_instance = nullptr;

// Longest delay we keep exact; later calls are as good as never.
constexpr double kMaxDelaySeconds = 1.0e9;
} // namespace

// The application object is the parent, so it deletes the run loop with itself.
RunLoop::RunLoop() : QObject(QCoreApplication::instance())
{
    Lifetime::addEndHook(&RunLoop::ownerEnded);
}

RunLoop::~RunLoop()
{
    g_instance = nullptr;
    // Callbacks and timers may end owners while they are destroyed; nothing finds this object now.
    auto queue = std::move(queue_);
    auto timers = std::move(timers_);
    for (const auto& timer : timers)
        timer->invalidated();
}

RunLoop* RunLoop::existing()
{
    return g_instance;
}

// Without an application object the answer is null and performLater drops its call; a later use
// tries again.
RunLoop* RunLoop::instance()
{
    if (g_instance == nullptr) {
        if (QCoreApplication::instance() == nullptr) {
            platformLog(PlatformLogLevel::Error,
                        QStringLiteral("run loop used without an application object"));
            return nullptr;
        }
        g_instance = new RunLoop;
    }
    return g_instance;
}

bool RunLoop::isMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

qint64 RunLoop::nowNs()
{
    // A steady clock, so setting the system time does not move pending calls.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void RunLoop::performLater(const Owner& owner, const QString& key, double delaySeconds, Call call)
{
    // From another thread the whole request is passed on, so the delay counts from when the main
    // thread takes it up.
    if (!isMainThread()) {
        performOnMainThread([owner, key, delaySeconds, call = std::move(call)]() mutable {
            performLater(owner, key, delaySeconds, std::move(call));
        });
        return;
    }
    if (RunLoop* loop = instance())
        loop->schedule(owner, key, delaySeconds, std::move(call));
}

void RunLoop::performLater(const Owner& owner, double delaySeconds, Call call)
{
    performLater(owner, QString(), delaySeconds, std::move(call));
}

void RunLoop::schedule(const Owner& owner, const QString& key, double delaySeconds, Call call)
{
    if (!call || !owner.isAlive())
        return;
    if (!(delaySeconds > 0)) // also NaN
        delaySeconds = 0;
    // The cap keeps the product within 64 bits: 1e9 seconds are 1e18 ns, below the limit of about
    // 9.2e18.
    delaySeconds = std::min(delaySeconds, kMaxDelaySeconds);
    // The sequence number keeps calls due at the same nanosecond apart and in the order they were
    // scheduled.
    const Slot slot{nowNs() + static_cast<qint64>(delaySeconds * 1e9), nextSequence_++};
    owner.watchEnd();
    queue_.emplace(slot, Pending{owner, key, std::move(call)});
    // Calls of nobody share the null key, so cancelling with an empty Owner reaches them all
    // alike.
    slotsByOwner_[owner.id()].insert(slot);
    arm();
}

void RunLoop::cancel(const Owner& owner, const QString& key)
{
    RunLoop* loop = existing();
    if (loop == nullptr || !isMainThread())
        return;
    const auto found = loop->slotsByOwner_.constFind(owner.id());
    if (found == loop->slotsByOwner_.cend())
        return;
    // Slots are gathered first, because removeSlot erases from the set being walked.
    std::vector<Slot> matching;
    for (const Slot& slot : *found) {
        const auto entry = loop->queue_.find(slot);
        if (entry != loop->queue_.end() && entry->second.key == key)
            matching.push_back(slot);
    }
    // Destroying a call may end other owners; take them out first.
    std::vector<Call> dropped;
    for (const Slot& slot : matching) {
        dropped.push_back(std::move(loop->queue_[slot].call));
        loop->removeSlot(slot);
    }
    // The earliest call may be among those removed, so the pump is set for the next one or
    // stopped.
    loop->arm();
}

void RunLoop::cancelAll(const Owner& owner)
{
    RunLoop* loop = existing();
    if (loop != nullptr && isMainThread())
        loop->dropOwner(owner.id());
}

// False as soon as the call starts to run, since dispatch takes it out of the queue first.
bool RunLoop::isPending(const Owner& owner, const QString& key)
{
    RunLoop* loop = existing();
    if (loop == nullptr || !isMainThread() || !owner.isAlive())
        return false;
    const auto found = loop->slotsByOwner_.constFind(owner.id());
    if (found == loop->slotsByOwner_.cend())
        return false;
    for (const Slot& slot : *found) {
        const auto entry = loop->queue_.find(slot);
        if (entry != loop->queue_.end() && entry->second.key == key)
            return true;
    }
    return false;
}

// The slot must be the caller's own copy, not a reference into the queue: it is read again after
// the queue entry is erased.
void RunLoop::removeSlot(const Slot& slot)
{
    const auto entry = queue_.find(slot);
    if (entry == queue_.end())
        return;
    const void* id = entry->second.owner.id();
    queue_.erase(entry);
    auto owned = slotsByOwner_.find(id);
    if (owned != slotsByOwner_.end()) {
        owned->erase(slot);
        if (owned->empty())
            slotsByOwner_.erase(owned);
    }
}

void RunLoop::dropOwner(const void* id)
{
    // Destroyed on return, when both indexes are already consistent again, since destroying a call
    // may end further owners and come back here.
    std::vector<Call> dropped;
    const auto owned = slotsByOwner_.find(id);
    if (owned != slotsByOwner_.end()) {
        const std::set<Slot> ownedSlots = std::move(*owned);
        slotsByOwner_.erase(owned);
        for (const Slot& slot : ownedSlots) {
            const auto entry = queue_.find(slot);
            if (entry != queue_.end()) {
                dropped.push_back(std::move(entry->second.call));
                queue_.erase(entry);
            }
        }
        arm();
    }
    const auto ownedTimers = timersByOwner_.find(id);
    if (ownedTimers != timersByOwner_.end()) {
        const QSet<Timer*> timers = *ownedTimers;
        timersByOwner_.erase(ownedTimers);
        for (Timer* timer : timers) {
            // Invalidating one timer may release another of the set, so each pointer is looked up
            // by address before it is used.
            if (timers_.contains(timer))
                timer->invalidate();
        }
    }
}

void RunLoop::ownerEnded(const void* id)
{
    // Uses existing(), so the end of an owner never creates a run loop.
    if (RunLoop* loop = existing())
        loop->dropOwner(id);
}

// One pump timer is armed for the earliest call. A pump that is running a call cannot fire again
// until the call returns (Qt does not re-enter a timer), so a call that runs a nested loop leaves
// the next call to another pump.
void RunLoop::arm()
{
    if (queue_.empty()) {
        for (const auto& pump : pumps_) {
            if (!pump->busy)
                pump->timer->stop();
        }
        armed_ = nullptr;
        return;
    }
    const qint64 due = queue_.begin()->first.first;
    // Already waiting for this very time, so the timer need not be restarted.
    if (armed_ != nullptr && !armed_->busy && armed_->timer->isActive() && armedDue_ == due)
        return;
    Pump* idle = nullptr;
    for (const auto& pump : pumps_) {
        if (pump->busy)
            continue;
        // The first idle pump is taken and the other idle ones are stopped, which leaves a single
        // pump waiting for the queue.
        if (idle == nullptr)
            idle = pump.get();
        else
            pump->timer->stop();
    }
    // Every pump is inside a call, so a nested loop needs one more. Pumps are held by pointer, so
    // the address captured below stays valid as the list grows.
    if (idle == nullptr) {
        pumps_.push_back(std::make_unique<Pump>());
        idle = pumps_.back().get();
        idle->timer = new QTimer(this);
        idle->timer->setSingleShot(true);
        idle->timer->setTimerType(Qt::PreciseTimer);
        connect(idle->timer, &QTimer::timeout, this, [this, idle] { dispatch(idle); });
    }
    const qint64 waitNs = due - nowNs();
    // Rounded up: 1500000 ns become 2 ms. Rounding down would fire before the call is due, only to
    // arm again.
    const qint64 waitMs = waitNs <= 0 ? 0 : (waitNs + 999999) / 1000000;
    // A wait too long for an int is cut short; dispatch then finds nothing due and arms the rest.
    idle->timer->start(static_cast<int>(std::min<qint64>(waitMs, std::numeric_limits<int>::max())));
    armed_ = idle;
    armedDue_ = due;
}

void RunLoop::dispatch(Pump* pump)
{
    // The queue may have changed since the timer was set, or the wait was cut short.
    if (queue_.empty() || queue_.begin()->first.first > nowNs()) {
        arm();
        return;
    }
    const Slot slot = queue_.begin()->first;
    Pending pending = std::move(queue_.begin()->second);
    // Taken out before it runs, so the call can schedule itself again under the same key, and
    // cancelling that key leaves the running call alone.
    removeSlot(slot);
    // Marked busy before arming, so that the next call goes to another pump and can run inside a
    // nested loop.
    pump->busy = true;
    arm();
    if (pending.owner.isAlive())
        guarded("delayed call", pending.call);
    // What the call captured is destroyed while the pump still counts as busy, so anything
    // scheduled by that is given to another pump.
    pending = Pending();
    pump->busy = false;
    arm();
}

void RunLoop::performOnMainThread(Call call, bool waitUntilDone)
{
    if (!call)
        return;
    // Waiting on the main thread itself must run the call directly, as a blocking queued call
    // would deadlock there. Without waiting it goes through the queue and runs after the caller
    // returns to the event loop.
    if (isMainThread()) {
        if (waitUntilDone)
            guarded("main-thread call", call);
        else
            performLater(Owner(), QString(), 0, std::move(call));
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("main-thread call dropped: no application object"));
        return;
    }
    // The application object as context makes the call run on its thread. A waiting caller stays
    // blocked until that thread's event loop has run it.
    QMetaObject::invokeMethod(
        app, [call = std::move(call)] { guarded("main-thread call", call); },
        waitUntilDone ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void RunLoop::runUntil(QDeadlineTimer deadline)
{
    const qint64 remainingMs = deadline.remainingTime();
    // An expired deadline still handles the events already pending, once and without waiting.
    if (remainingMs == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    QEventLoop loop;
    QTimer stop;
    stop.setSingleShot(true);
    stop.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stop, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (remainingMs > 0) // forever otherwise: until the application quits
        stop.start(static_cast<int>(std::min<qint64>(remainingMs, std::numeric_limits<int>::max())));
    loop.exec(QEventLoop::AllEvents);
}

void RunLoop::runUntil(const QDateTime& date)
{
    // A past or invalid date becomes 0 and so a single pass; a plain -1 would mean waiting
    // forever.
    const qint64 ms = date.isValid() ? QDateTime::currentDateTimeUtc().msecsTo(date) : 0;
    runUntil(QDeadlineTimer(std::max<qint64>(ms, 0), Qt::PreciseTimer));
}

void RunLoop::runFor(double seconds)
{
    if (!(seconds > 0))
        seconds = 0;
    seconds = std::min(seconds, kMaxDelaySeconds);
    // Rounded up, so 0.0004 seconds wait 1 ms rather than becoming an expired deadline.
    runUntil(QDeadlineTimer(static_cast<qint64>(std::ceil(seconds * 1000.0)), Qt::PreciseTimer));
}

void RunLoop::adoptTimer(const std::shared_ptr<Timer>& timer, const void* ownerId)
{
    // This reference keeps the timer alive until releaseTimer. One without an owner is filed here
    // alone.
    timers_.insert(timer.get(), timer);
    if (ownerId != nullptr)
        timersByOwner_[ownerId].insert(timer.get());
}

void RunLoop::releaseTimer(Timer* timer, const void* ownerId)
{
    // The owner's entry may already be gone when dropOwner is what ends the timer.
    auto owned = timersByOwner_.find(ownerId);
    if (owned != timersByOwner_.end()) {
        owned->remove(timer);
        if (owned->isEmpty())
            timersByOwner_.erase(owned);
    }
    // The caller holds its own reference while it is firing.
    timers_.remove(timer);
}

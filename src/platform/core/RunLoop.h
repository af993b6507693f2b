#pragma once

#include "platform/core/Owner.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QTimer;
class Timer;

// The main thread's run loop: delayed calls, calls from other threads, and running the loop for a
// while without blocking sockets or timers. Every callback runs through guarded().
//
// Delayed calls run one per run-loop turn, in the order they come due; calls due at the same time
// run in the order they were made. A delay of 0 s means the next turn. Calls belong to an Owner
// and die with it; calls that share owner and key can be cancelled together. A call made on
// another thread is handed to the main thread; cancel() and isPending() answer on the main thread
// only.
class RunLoop : public QObject {
public:
    using Call = std::function<void()>;

    static void performLater(const Owner& owner, const QString& key, double delaySeconds, Call call);
    static void performLater(const Owner& owner, double delaySeconds, Call call);
    // Drops the owner's pending calls made with that key.
    static void cancel(const Owner& owner, const QString& key);
    // Drops every pending call of the owner.
    static void cancelAll(const Owner& owner);
    static bool isPending(const Owner& owner, const QString& key);

    // Runs the call on the main thread. From the main thread, waiting runs it at once and not
    // waiting queues it for the next turn; from another thread the caller blocks until it ran when
    // waitUntilDone is set.
    static void performOnMainThread(Call call, bool waitUntilDone = false);
    static bool isMainThread();

    // Runs the current thread's event loop until the time has come (nested calls are fine:
    // sockets, timers and delayed calls keep working). A time in the past handles what is pending.
    static void runUntil(QDeadlineTimer deadline);
    static void runUntil(const QDateTime& date);
    static void runFor(double seconds);

    ~RunLoop() override;

private:
    friend class Timer;

    struct Pending {
        Owner owner;
        QString key;
        Call call;
    };
    using Slot = std::pair<qint64, quint64>; // due (steady ns), sequence
    struct Pump {
        QTimer* timer = nullptr;
        bool busy = false;
    };

    RunLoop();
    static RunLoop* instance();
    static RunLoop* existing();
    static void ownerEnded(const void* id);
    static qint64 nowNs();

    void schedule(const Owner& owner, const QString& key, double delaySeconds, Call call);
    void removeSlot(const Slot& slot);
    void dropOwner(const void* id);
    void arm();
    void dispatch(Pump* pump);

    // Timers stay scheduled (and alive) while valid.
    void adoptTimer(const std::shared_ptr<Timer>& timer, const void* ownerId);
    void releaseTimer(Timer* timer, const void* ownerId);

    std::map<Slot, Pending> queue_;
    QHash<const void*, std::set<Slot>> slotsByOwner_;
    quint64 nextSequence_ = 0;
    std::vector<std::unique_ptr<Pump>> pumps_;
    Pump* armed_ = nullptr; // the idle pump started for the earliest call
    qint64 armedDue_ = 0;
    QHash<Timer*, std::shared_ptr<Timer>> timers_;
    QHash<const void*, QSet<Timer*>> timersByOwner_;
};

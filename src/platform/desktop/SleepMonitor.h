#pragma once

#include "platform/desktop/DesktopBus.h"
#include "platform/desktop/InhibitLock.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QObject>

#include <functional>
#include <map>

// The machine going to sleep and waking, from logind's PrepareForSleep on the system bus: the
// desktop's background and active edges. Hiding or unfocusing the window is not an edge.
//
// logind waits for delay locks only when one is held as the sleep begins, and takes no new lock
// for a sleep already under way. So while awake the monitor holds one delay lock of its own; as
// the sleep begins it tells its observers (who may take a share of the lock for a background
// task) and then lets its own copy go. Waking takes a new one. Without a system bus, or with a
// logind that refuses, this is logged and the client stays active.
class SleepMonitor : public QObject {
    Q_OBJECT
public:
    enum class State { Active, Background };
    using Callback = std::function<void()>;

    // logind's delay limit until its InhibitDelayMaxUSec property has been read.
    static constexpr double kDefaultDelaySeconds = 5.0;

    explicit SleepMonitor(QDBusConnection systemBus = DesktopBus::system(), QObject* parent = nullptr);
    ~SleepMonitor() override;

    State state() const { return asleep_ ? State::Background : State::Active; }
    bool isAsleep() const { return asleep_; }

    // Observers run in the order they were added, through guarded(). The answer is the token that
    // removes them.
    int observe(Callback willSleep, Callback didWake);
    void unobserve(int token);

    // A share of the delay lock: held until closed, it keeps logind waiting (up to its limit).
    // Invalid while the monitor holds none.
    InhibitLock shareSleepLock() const { return lock_.duplicate(); }
    bool holdsSleepLock() const { return lock_.isValid(); }

    // Seconds logind waits for delay locks once a sleep has begun.
    double inhibitDelayMax() const { return double(delayUsec_) / 1e6; }
    // When logind stops waiting in the sleep under way; never while awake.
    QDeadlineTimer sleepDeadline() const;

private Q_SLOTS:
    void onPrepareForSleep(bool start);

private:
    void takeSleepLock();
    void readDelayLimit();
    void notify(bool willSleep);

    QDBusConnection bus_;
    bool usable_ = false;
    bool asleep_ = false;
    bool lockRequested_ = false;
    InhibitLock lock_;
    qint64 delayUsec_ = qint64(kDefaultDelaySeconds * 1e6);
    QDeadlineTimer sleepStart_;
    std::map<int, std::pair<Callback, Callback>> observers_;
    int nextToken_ = 1;
};

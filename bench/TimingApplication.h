#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <functional>

namespace bench {

// Times every event the main thread's run loop delivers; nested deliveries count in their outer one.
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        // Other threads (a simulator's) deliver their own events meanwhile: they neither count nor
        // touch the main thread's depth (a busy simulator thread once hid every event of the main
        // one).
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (depth_ > 0)
            return deliver(receiver, event);
        QElapsedTimer timer;
        timer.start();
        const bool handled = deliver(receiver, event);
        const double ms = double(timer.nsecsElapsed()) / 1.0e6;
        // Events count from the first one after the moment, not the one that brought it.
        if (!counting_) {
            counting_ = startsAfter && startsAfter();
            return handled;
        }
        longestMs = std::max(longestMs, ms);
        return handled;
    }

    // Counting starts after the event in which this first holds, and starts again from zero.
    void countAfter(std::function<bool()> moment)
    {
        startsAfter = std::move(moment);
        counting_ = false;
        longestMs = 0;
    }
    void restart() { longestMs = 0; }
    // Counting starts with the next event.
    void countFromNow()
    {
        startsAfter = {};
        counting_ = true;
        longestMs = 0;
    }

    double longestMs = 0;

private:
    bool deliver(QObject* receiver, QEvent* event)
    {
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        return handled;
    }
    std::function<bool()> startsAfter;
    bool counting_ = false;
    int depth_ = 0;
};

} // namespace bench

#pragma once

#include <QElapsedTimer>
#include <QString>

// A stopwatch. The shared clock is started first thing at launch and times the start-up steps.
class Clock {
public:
    static Clock& instance();
    static Clock start();

    // Seconds since the clock was started.
    double elapsed() const;
    // A debug entry "Elapsed: %f, MSG: %@".
    void logElapsed(const QString& message) const;

private:
    Clock();
    QElapsedTimer timer_;
};

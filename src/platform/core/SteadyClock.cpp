/*
 * Gives seconds since a fixed reference date: the wall clock is read once and a monotonic elapsed
 * timer adds the rest, unless an installed function answers instead.
 */
#include "platform/core/SteadyClock.h"
#include "platform/core/Tunable.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimeZone>

namespace {

std::function<double()>& testNow()
{
    static std::function<double()> now;
    // Registered while the function is still empty, so a reset goes back to the real clock.
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(now);
    return now;
}

double realNow()
{
    static const double start = [] {
        const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
        return double(reference.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
    }();
    static const QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return start + double(since.nsecsElapsed()) / 1e9;
}

} // namespace

double SteadyClock::now()
{
    return testNow() ? testNow()() : realNow();
}

void SteadyClock::setForTests(std::function<double()> now)
{
    testNow() = std::move(now);
}

/*
 * Checks that the clock counts seconds from the start of 2001 in UTC, moves forward, and can be
 * replaced by a test.
 */
#include "platform/core/SteadyClock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

TEST(SteadyClockTest, ReadsSecondsSinceTheReferenceDateMovingOnlyForwardUntilATestSetsIt)
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    const double wall = double(reference.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
    const double first = SteadyClock::now();
    EXPECT_NEAR(first, wall, 5.0) << "a time of 0 is long ago";
    QTest::qWait(20);
    // Allows 5 ms less than the 20 ms waited.
    EXPECT_GE(SteadyClock::now() - first, 0.015);

    double now = 42.0;
    SteadyClock::setForTests([&now] { return now; });
    EXPECT_EQ(SteadyClock::now(), 42.0);
    now = 43.5;
    EXPECT_EQ(SteadyClock::now(), 43.5);
    // An empty function brings the real clock back.
    SteadyClock::setForTests({});
    EXPECT_GE(SteadyClock::now(), first);
}

/*
 * Checks the date helpers against wall-clock values in a fixed zone, so the results do not depend
 * on where the machine stands. The fixture switches the process to Berlin time before a test and
 * puts the environment back afterwards; local times are built only after that switch. The helpers
 * that describe a date relative to the present get "now" as an argument, which lets one table
 * cover edges such as midnight and clock changes. Expected texts are literals where the format is
 * fixed, and are otherwise composed from simpler helpers or the system locale, so those tests
 * check which form is chosen rather than how a locale spells it.
 */
#include "foundation/DateUtil.h"
#include "foundation/DateFormats.h"
#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>

#include <ctime>

namespace {

// Runs each test in a zone with daylight saving, whatever the machine's zone.
class DateUtilTest : public ::testing::Test {
protected:
    // Changes state of the whole process, so the old value is saved first and TearDown must run
    // before other tests rely on local time.
    void SetUp() override
    {
        // qgetenv gives empty bytes both for an unset variable and for one set to nothing; the
        // flag keeps the two apart for TearDown.
        hadTz_ = qEnvironmentVariableIsSet("TZ");
        oldTz_ = qgetenv("TZ");
        useZone("Europe/Berlin");
    }
    void TearDown() override
    {
        if (hadTz_)
            qputenv("TZ", oldTz_);
        else
            qunsetenv("TZ");
        // The C library caches the zone, so it has to read TZ again after the variable has been
        // put back.
        tzset();
    }
    // Setting the variable alone is not enough: tzset makes the C library take up the new zone.
    // Call it before building the local times that should be read in that zone. A test may call it
    // again midway, since TearDown restores the value saved in SetUp, not the last one used.
    static void useZone(const char* zone)
    {
        qputenv("TZ", zone);
        tzset();
    }
    // A local time in the current zone.
    static QDateTime at(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
    }
    // The full day name in the system locale, so the expected text follows the machine's language
    // instead of being fixed to English.
    static QString weekday(const QDateTime& d)
    {
        return QLocale::system().toString(d.date(), QStringLiteral("dddd"));
    }

private:
    bool hadTz_ = false;
    QByteArray oldTz_;
};

// Unlike the day names, this word is expected in English whatever the system locale is.
const QString kYesterday = QStringLiteral("Yesterday");

} // namespace

TEST_F(DateUtilTest, FormatsAreDerivedFromTheLocaleStyles)
{
    // Only the time patterns are spelled out here; the date patterns are compared with the
    // locale's own.
    struct Case {
        QLocale locale;
        QString minutes;
        QString seconds;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("h:mm AP"),
         QStringLiteral("h:mm:ss AP")},
        {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("HH:mm"), QStringLiteral("HH:mm:ss")},
        {QLocale::c(), QStringLiteral("HH:mm"), QStringLiteral("HH:mm:ss")},
    };
    for (const Case& c : cases) {
        // The locale is passed in, so the three cases do not depend on the system's settings. The
        // short and long date patterns must come through unchanged, while the time patterns are a
        // plain hour and minute form, with seconds added in the second one.
        const DateFormats f = DateFormats::forLocale(c.locale);
        EXPECT_EQ(f.timeMinutes, c.minutes) << c.locale.name().toStdString();
        EXPECT_EQ(f.timeSeconds, c.seconds) << c.locale.name().toStdString();
        EXPECT_EQ(f.dateShort, c.locale.dateFormat(QLocale::ShortFormat));
        EXPECT_EQ(f.dateLong, c.locale.dateFormat(QLocale::LongFormat));
    }
}

TEST_F(DateUtilTest, FixedStyleTexts)
{
    // The second is 59 because no other part of the time contains those digits: 15:04 and 3:04 PM
    // are both free of them. Finding "59" in the text therefore means that seconds are shown.
    const QDateTime d = at(2011, 3, 4, 15, 4, 59);
    const QString shortTime = stringFormattedAsTimeShort(d);
    const QString mediumTime = stringFormattedAsTimeMedium(d);
    EXPECT_FALSE(shortTime.contains(QStringLiteral("59"))) << shortTime.toStdString();
    EXPECT_TRUE(mediumTime.contains(QStringLiteral("59"))) << mediumTime.toStdString();
    EXPECT_FALSE(mediumTime.contains(QStringLiteral("CET"))) << "no time zone in the medium time";
    EXPECT_TRUE(stringFormattedAsDateLong(d).contains(QStringLiteral("2011")));

    // The combined forms are checked as compositions of the single ones. A short date is joined to
    // the time by a space, a long date by a comma and a space.
    EXPECT_EQ(stringFormattedAsDateShortTimeMinutes(d),
              stringFormattedAsDateShort(d) + QLatin1Char(' ') + shortTime);
    EXPECT_EQ(stringFormattedAsDateShortTimeSeconds(d),
              stringFormattedAsDateShort(d) + QLatin1Char(' ') + mediumTime);
    EXPECT_EQ(stringFormattedAsDateLongTimeShort(d),
              stringFormattedAsDateLong(d) + QStringLiteral(", ") + shortTime);

    // A time given in UTC is shown in the local zone.
    EXPECT_EQ(stringFormattedAsTimeShort(d.toUTC()), shortTime);
}

TEST_F(DateUtilTest, TimestampIsLocalWithMilliseconds)
{
    // The timestamp leaves out the year. In March Berlin is one hour ahead of UTC, so the same
    // instant given as 08:26:53.589 UTC must still read 09:26:53.589.
    const QDateTime d = at(2025, 3, 14, 9, 26, 53, 589);
    EXPECT_EQ(stringFormattedAsTimestamp(d), QStringLiteral("03-14 09:26:53.589"));
    EXPECT_EQ(stringFormattedAsTimestamp(d.toUTC()), QStringLiteral("03-14 09:26:53.589"));
    // Five milliseconds must be padded to "005". The fixed width is what lets timestamps within
    // one year be compared as text.
    EXPECT_EQ(stringFormattedAsTimestamp(at(2025, 7, 1, 0, 0, 0, 5)), QStringLiteral("07-01 00:00:00.005"));
}

// The form depends on calendar days between the date and now: the same day gives the time, the day
// before gives "Yesterday", two to six days back give the weekday, and seven days back or a coming
// day gives the short date. Yesterday also carries the time when it is only minutes ago.
TEST_F(DateUtilTest, ShortTimeOrDateBasedOnNow)
{
    struct Case {
        const char* what;
        QDateTime date;
        QDateTime now;
        QString expected;
    };
    const QDateTime now = at(2025, 6, 18, 10, 0);
    // Seen at 00:02 this is 7 minutes ago and keeps its time; seen at 00:30 it is 35 minutes ago
    // and becomes plain "Yesterday". The limit lies between those two.
    const QDateTime lateYesterday = at(2025, 6, 17, 23, 55);
    // Six calendar days back although more than six times 24 hours have passed, so it still gets a
    // weekday. The next value is one day further and is the first to get a date, as its weekday
    // name would be the same as today's.
    const QDateTime sixBack = at(2025, 6, 12, 9, 0);
    const QDateTime sevenBack = at(2025, 6, 11, 10, 0);
    const QDateTime tomorrow = at(2025, 6, 19, 8, 0);
    // From here to 31 March 00:30 only 35.5 hours pass, because an hour is skipped on the 30th.
    // Dividing by 24 hours would give one day and the text "Yesterday"; the calendar says two.
    const QDateTime dstSaturday = at(2025, 3, 29, 12, 0);
    // To 31 March 00:30 this is 155.5 hours, less than seven times 24, yet seven calendar days. It
    // must show the date and not "Monday", which is also the current weekday.
    const QDateTime dstWeekBack = at(2025, 3, 24, 12, 0);
    // Seven minutes before 00:02 on the day of the change. The clocks move only at 02:00, so the
    // short distance is unaffected and the time is kept.
    const QDateTime springEve = at(2025, 3, 29, 23, 55);
    // To 26 October 23:50 this is 25 hours and 20 minutes, since 02:00 to 03:00 runs twice. More
    // than 24 hours have passed, but only one date boundary.
    const QDateTime autumnEve = at(2025, 10, 25, 23, 30);
    const Case cases[] = {
        {"30 s ago", now.addSecs(-30), now, stringFormattedAsTimeShort(now.addSecs(-30))},
        {"later today", now.addSecs(3600), now, stringFormattedAsTimeShort(now.addSecs(3600))},
        {"yesterday 23:55 at 00:02", lateYesterday, at(2025, 6, 18, 0, 2),
         kYesterday + QStringLiteral(", ") + stringFormattedAsTimeShort(lateYesterday)},
        {"yesterday 23:55 at 00:30", lateYesterday, at(2025, 6, 18, 0, 30), kYesterday},
        {"yesterday morning", at(2025, 6, 17, 9, 0), now, kYesterday},
        {"six days back", sixBack, now, weekday(sixBack)},
        {"seven days back", sevenBack, now, stringFormattedAsDateShort(sevenBack)},
        {"tomorrow", tomorrow, now, stringFormattedAsDateShort(tomorrow)},
        // Across the spring change the night is an hour short: still two and seven calendar days.
        {"two days over spring change", dstSaturday, at(2025, 3, 31, 0, 30), weekday(dstSaturday)},
        {"a week over spring change", dstWeekBack, at(2025, 3, 31, 0, 30),
         stringFormattedAsDateShort(dstWeekBack)},
        {"minutes over spring change", springEve, at(2025, 3, 30, 0, 2),
         kYesterday + QStringLiteral(", ") + stringFormattedAsTimeShort(springEve)},
        // Across the autumn change the day is an hour long: still yesterday.
        {"yesterday over autumn change", autumnEve, at(2025, 10, 26, 23, 50), kYesterday},
    };
    // The label is printed on failure, as several cases share the same date and differ only in
    // now.
    for (const Case& c : cases)
        EXPECT_EQ(stringFormattedAsShortTimeOrDateBasedOnNow(c.date, c.now), c.expected) << c.what;
}

// Here the time follows for earlier days too, where the other helper would leave it out. The day
// part is chosen the same way: "Yesterday", a weekday at three days back, a short date at ten.
// Today has no day part, and the separator is a comma and a space.
TEST_F(DateUtilTest, ShortTimeBasedOnNowWithAtSign)
{
    const QDateTime now = at(2025, 6, 18, 10, 0);
    struct Case {
        QDateTime date;
        QString first;
    };
    const QDateTime y = at(2025, 6, 17, 8, 15);
    const QDateTime three = at(2025, 6, 15, 20, 0);
    const QDateTime ten = at(2025, 6, 8, 7, 0);
    const Case cases[] = {
        {y, kYesterday},
        {three, weekday(three)},
        {ten, stringFormattedAsDateShort(ten)},
    };
    EXPECT_EQ(stringFormattedAsShortTimeBasedOnNowWithAtSign(now.addSecs(-60), now),
              stringFormattedAsTimeShort(now.addSecs(-60)));
    for (const Case& c : cases)
        EXPECT_EQ(stringFormattedAsShortTimeBasedOnNowWithAtSign(c.date, now),
                  c.first + QStringLiteral(", ") + stringFormattedAsTimeShort(c.date));
}

// The time is in twelve-hour form whatever the system prefers, and the range marks the AM or PM
// text so that a caller can style it. In English "3:04 PM" has the range {4, 3}: it takes in the
// space before the marker and ends with the text.
TEST_F(DateUtilTest, TwelveHourTextAndMarkerRange)
{
    const QDateTime now = at(2025, 6, 18, 16, 0);
    const QLocale locale = QLocale::system();
    struct Case {
        QDateTime date;
        QString expected;
    };
    const QDateTime afternoon = at(2025, 6, 18, 15, 4);
    const QDateTime morning = at(2025, 6, 17, 9, 5);
    // Half past midnight covers the hour that twelve-hour form writes as 12, as in "12:30 AM".
    const QDateTime lastWeek = at(2025, 6, 1, 0, 30);
    const Case cases[] = {
        {afternoon, locale.toString(afternoon.time(), QStringLiteral("h:mm AP"))},
        {morning,
         kYesterday + QStringLiteral(", ") + locale.toString(morning.time(), QStringLiteral("h:mm AP"))},
        {lastWeek, stringFormattedAsDateShort(lastWeek) + QStringLiteral(", ") +
                       locale.toString(lastWeek.time(), QStringLiteral("h:mm AP"))},
    };
    for (const Case& c : cases) {
        // Starts with values no correct result has, so a range that is never written fails the
        // checks below.
        TextRange range{-1, -1};
        const QString text = stringFormattedAsShortTimeOrDateBasedOnNowWithAMPMRangeOut(c.date, &range, now);
        EXPECT_EQ(text, c.expected);
        // Noon itself counts as PM. The locale may give its marker in lower case, while the "AP"
        // pattern writes capitals, hence the conversion in the comparison.
        const QString marker = c.date.time().hour() < 12 ? locale.amText() : locale.pmText();
        EXPECT_EQ(text.mid(range.location, range.length), QLatin1Char(' ') + marker.toUpper());
        EXPECT_EQ(range.location + range.length, text.size());
    }
    // The range is optional: a null pointer must give the same text.
    EXPECT_EQ(stringFormattedAsShortTimeOrDateBasedOnNowWithAMPMRangeOut(afternoon, nullptr, now),
              cases[0].expected);
}

// Minutes round up only from 45 seconds past: 104.9 s is still 1 minute and 105 s is 2. Minutes
// run up to 100, reached at 99 × 60 + 45 = 5985 s, and hours take over at 6000 s. Likewise 86399 s
// reads as 24 hours, and one second more as 1 day. A date in the future counts as less than a
// minute old.
TEST_F(DateUtilTest, AgeText)
{
    const QDateTime now = at(2025, 6, 18, 10, 0);
    struct Case {
        double seconds;
        QString text;
        // Covers the number at the start of the text: two characters for "90 minutes", and three
        // for "< 1", where the sign and space belong to it.
        TextRange range;
    };
    const Case cases[] = {
        {59, QStringLiteral("< 1 minute"), {0, 3}},   {-300, QStringLiteral("< 1 minute"), {0, 3}},
        {60, QStringLiteral("1 minute"), {0, 1}},     {75, QStringLiteral("1 minute"), {0, 1}},
        {104.9, QStringLiteral("1 minute"), {0, 1}},  {105, QStringLiteral("2 minutes"), {0, 1}},
        {5400, QStringLiteral("90 minutes"), {0, 2}}, {5985, QStringLiteral("100 minutes"), {0, 3}},
        {6000, QStringLiteral("1 hour"), {0, 1}},     {7200, QStringLiteral("2 hours"), {0, 1}},
        {86399, QStringLiteral("24 hours"), {0, 2}},  {86400, QStringLiteral("1 day"), {0, 1}},
        {172800, QStringLiteral("2 days"), {0, 1}},   {86400.0 * 400, QStringLiteral("400 days"), {0, 3}},
    };
    for (const Case& c : cases) {
        TextRange range{-1, -1};
        // Works in milliseconds because whole seconds would lose the fraction in 104.9. A negative
        // age becomes a date after now.
        const QDateTime date = now.addMSecs(static_cast<qint64>(-c.seconds * 1000));
        EXPECT_EQ(stringWithNumberRangeOut(date, &range, now), c.text) << c.seconds;
        EXPECT_EQ(range, c.range) << c.seconds;
    }
}

TEST_F(DateUtilTest, SameDayAndDaysToDateCountLocalCalendarDays)
{
    // 00:30 and 23:30 in Berlin fall on different UTC days but the same local day.
    EXPECT_TRUE(isSameDay(at(2025, 6, 18, 0, 30), at(2025, 6, 18, 23, 30)));
    // An argument in UTC has to be moved to local time first: here it is 22:30 on the 17th in UTC.
    EXPECT_TRUE(isSameDay(at(2025, 6, 18, 0, 30).toUTC(), at(2025, 6, 18, 23, 30)));
    // One minute apart but on two days, so the distance in time must not decide.
    EXPECT_FALSE(isSameDay(at(2025, 6, 18, 23, 59), at(2025, 6, 19, 0, 0)));
    // The year counts as well as month and day.
    EXPECT_FALSE(isSameDay(at(2025, 6, 18, 12, 0), at(2024, 6, 18, 12, 0)));
    // An invalid date shares no day with a valid one; the helper must not fail on it.
    EXPECT_FALSE(isSameDay(at(2025, 6, 18, 12, 0), QDateTime()));

    struct Case {
        QDateTime from;
        QDateTime to;
        int days;
    };
    const Case cases[] = {
        {at(2025, 6, 18, 23, 59), at(2025, 6, 19, 0, 1), 1},
        {at(2025, 6, 18, 0, 0), at(2025, 6, 18, 23, 59), 0},
        {at(2025, 6, 19, 12, 0), at(2025, 6, 18, 12, 0), -1},
        {at(2025, 3, 29, 12, 0), at(2025, 3, 31, 0, 30), 2},
        {at(2025, 3, 24, 12, 0), at(2025, 3, 31, 0, 30), 7},
        {at(2025, 10, 25, 23, 30), at(2025, 10, 26, 23, 50), 1},
        {at(2024, 12, 31, 22, 0), at(2025, 1, 1, 1, 0), 1},
    };
    // The count is signed and ignores the time of day: 23:59 to 00:01 is 1, a whole day in the
    // other direction is -1, and the year boundary counts like any other night. The cases over
    // clock changes would be wrong if hours were divided by 24.
    for (const Case& c : cases)
        EXPECT_EQ(daysToDate(c.from, c.to), c.days) << c.from.toString(Qt::ISODate).toStdString() << " -> "
                                                    << c.to.toString(Qt::ISODate).toStdString();
}

TEST_F(DateUtilTest, MidnightIsTheStartOfTheLocalDay)
{
    const QDateTime springDay = at(2025, 3, 30, 15, 0);
    const QDateTime midnight = dateAsOfMidnight(springDay);
    // Midnight on 30 March is still winter time, one hour ahead of UTC, although the given
    // afternoon is already in summer time. Applying the afternoon's offset would give 22:00 UTC.
    EXPECT_EQ(midnight, QDateTime(QDate(2025, 3, 29), QTime(23, 0), Qt::UTC));
    // The day lost an hour at 02:00.
    EXPECT_EQ(midnight.secsTo(springDay), 14 * 3600);
    // The day is taken after conversion to local time, so the form in which the instant is given
    // makes no difference.
    EXPECT_EQ(dateAsOfMidnight(springDay.toUTC()), midnight);
    EXPECT_FALSE(dateAsOfMidnight(QDateTime()).isValid());

    // In Havana the clocks jump from 00:00 to 01:00: the day starts at 01:00.
    useZone("America/Havana");
    // A time of 00:00 does not exist on this date, so simply setting the clock to zero could give
    // an invalid date or fall on the day before.
    const QDateTime noDawn = dateAsOfMidnight(at(2025, 3, 9, 12, 0));
    ASSERT_TRUE(noDawn.isValid());
    EXPECT_EQ(noDawn.toLocalTime().date(), QDate(2025, 3, 9));
    // 01:00 summer time in Havana is four hours behind UTC, which makes the first moment of the
    // day 05:00 UTC.
    EXPECT_EQ(noDawn, QDateTime(QDate(2025, 3, 9), QTime(5, 0), Qt::UTC));
}

// The arguments are the later moment, the interval in seconds and the earlier moment. The interval
// must be exceeded: 301 seconds pass and exactly 300 do not. With no earlier moment it counts as
// past, and a moment before the earlier one does not.
TEST_F(DateUtilTest, TimeIntervalPast)
{
    const QDateTime past = at(2025, 6, 18, 10, 0);
    EXPECT_TRUE(isTimeInterval(past, 300, QDateTime()));
    EXPECT_TRUE(isTimeInterval(past.addSecs(301), 300, past));
    EXPECT_FALSE(isTimeInterval(past.addSecs(300), 300, past));
    EXPECT_FALSE(isTimeInterval(past.addSecs(-1000), 300, past));
}

TEST_F(DateUtilTest, NullDateAndEpochs)
{
    // This value is a valid QDateTime, so isValid() cannot tell it from a real date; code has to
    // compare with nullDate() instead.
    EXPECT_TRUE(nullDate().isValid());
    EXPECT_EQ(nullDate().toUTC(), QDateTime(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC));
    // The stand-in for "no date" sorts after every date the client meets.
    EXPECT_GT(nullDate(), QDateTime::currentDateTimeUtc().addYears(1000));
    // The conversion subtracts 978307200 seconds and keeps fractions, so a later half second
    // survives as 86400.5. Earlier inputs become negative instead of being clamped.
    EXPECT_DOUBLE_EQ(toReferenceInterval(978307200.0), 0.0);
    EXPECT_DOUBLE_EQ(toReferenceInterval(978307200.5 + 86400), 86400.5);
    EXPECT_DOUBLE_EQ(toReferenceInterval(0), -978307200.0);
}

TEST_F(DateUtilTest, RFC3339Writing)
{
    // The text is in UTC with a numeric offset and has no fraction. The 900 milliseconds are cut
    // off, not rounded up to second 08.
    EXPECT_EQ(stringFormattedAsRFC3339String(QDateTime(QDate(2011, 3, 4), QTime(5, 6, 7, 900), Qt::UTC)),
              QStringLiteral("2011-03-04T05:06:07+0000"));
    EXPECT_EQ(stringFormattedAsRFC3339String(at(2011, 3, 4, 6, 6, 7)),
              QStringLiteral("2011-03-04T05:06:07+0000"));
    // At 01:30 in summer UTC is two hours behind, so the written text falls on the previous day
    // and in the previous month.
    const QDateTime summer = at(2025, 7, 1, 1, 30);
    EXPECT_EQ(stringFormattedAsRFC3339String(summer), QStringLiteral("2025-06-30T23:30:00+0000"));
    // The round trip is exact only because this value has no milliseconds, which writing would
    // drop.
    EXPECT_EQ(dateFromRFC3339String(stringFormattedAsRFC3339String(summer)), summer);
}

TEST_F(DateUtilTest, RFC3339Reading)
{
    struct Case {
        QString text;
        QDateTime utc;
    };
    // The day is the last parameter with a default, as only one case leaves 4 March: 05:06:07 at
    // +05:30 is 23:36:07 UTC on the 3rd.
    const auto utc = [](int h, int mi, int s, int ms = 0, int day = 4) {
        return QDateTime(QDate(2011, 3, day), QTime(h, mi, s, ms), Qt::UTC);
    };
    // Accepted are offsets with or without a colon, lower-case letters and a missing zone, which
    // means UTC. A fraction may have one digit or six: .5 is 500 ms, and .123456 is cut to 123 ms.
    const Case cases[] = {
        {QStringLiteral("2011-03-04T05:06:07Z"), utc(5, 6, 7)},
        {QStringLiteral("2011-03-04T05:06:07.250+01:00"), utc(4, 6, 7, 250)},
        {QStringLiteral("2011-03-04T05:06:07"), utc(5, 6, 7)},
        {QStringLiteral("2011-03-04t05:06:07z"), utc(5, 6, 7)},
        {QStringLiteral("2011-03-04T05:06:07+05:30"), utc(23, 36, 7, 0, 3)},
        {QStringLiteral("2011-03-04T05:06:07-0800"), utc(13, 6, 7)},
        {QStringLiteral("2011-03-04T05:06:07.5Z"), utc(5, 6, 7, 500)},
        {QStringLiteral("2011-03-04T05:06:07.123456Z"), utc(5, 6, 7, 123)},
    };
    for (const Case& c : cases) {
        const QDateTime parsed = dateFromRFC3339String(c.text);
        EXPECT_TRUE(parsed.isValid()) << c.text.toStdString();
        // QDateTime compares instants, so this holds whichever time spec the parser returns.
        EXPECT_EQ(parsed, c.utc) << c.text.toStdString();
    }
}

TEST_F(DateUtilTest, RFC3339RejectsAndLogsOtherTexts)
{
    // The log is shared by the process. It is closed before its file is removed, so that the next
    // entry opens a new file holding only what this test causes, and the lowest level keeps
    // entries from being filtered.
    Log::shutdown();
    QFile::remove(Log::logFilePath());
    Log::setLevel(Log::Trace);
    // Each text breaks one rule: missing time or seconds, values outside the calendar or clock, an
    // offset of 25 hours, or something after the zone. A fraction without a zone is refused too,
    // although a text without both is read as UTC.
    const QString rejected[] = {
        QStringLiteral("2011-03-04"),
        QStringLiteral("2011-03-04T05:06"),
        QStringLiteral("2011-13-04T05:06:07Z"),
        QStringLiteral("2011-02-30T05:06:07Z"),
        QStringLiteral("2011-03-04T25:06:07Z"),
        QStringLiteral("2011-03-04T05:06:07+2500"),
        QStringLiteral("2011-03-04T05:06:07.250"),
        QStringLiteral("2011-03-04T05:06:07Z trailing"),
        QStringLiteral("not a date"),
    };
    for (const QString& text : rejected)
        EXPECT_FALSE(dateFromRFC3339String(text).isValid()) << text.toStdString();
    // Null and empty texts are both refused, but as "no date" rather than as a bad one, so they
    // leave no entry.
    EXPECT_FALSE(dateFromRFC3339String(QString()).isValid());
    EXPECT_FALSE(dateFromRFC3339String(QString(QLatin1String(""))).isValid());

    const QString log = Log::logContent();
    EXPECT_TRUE(
        log.contains(QStringLiteral("Could not parse RFC3339 date: \"2011-03-04\" Possibly invalid format.")))
        << log.toStdString();
    // Nine refused texts must give nine entries; the two empty inputs above would make it eleven.
    EXPECT_EQ(log.count(QStringLiteral("Could not parse RFC3339 date")), qsizetype(std::size(rejected)))
        << "the empty text is not logged";
    Log::shutdown();
}

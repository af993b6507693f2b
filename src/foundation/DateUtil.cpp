/*
 * Turns QDateTime values into display, log and RFC3339 texts, and does the day arithmetic the
 * display texts rest on. Display texts pass through timeText() or dateText(), which convert to
 * local time and apply a pattern in the locale of the shared DateFormats. The relative texts first
 * ask isSameDay() and daysToDate() how far the date lies from now, then choose between clock,
 * "Yesterday", weekday and short date. The log stamp bypasses that shared state, and the RFC3339
 * pair works in UTC.
 */
#include "foundation/DateUtil.h"

#include <cstdio>
#include <ctime>

#include "foundation/DateFormats.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Util.h"

#include <QRegularExpression>

namespace {

const DateFormats& formats()
{
    // shared() builds its formats once, on first use, so a later change of the system locale does
    // not reach these texts.
    return DateFormats::shared();
}

QString timeText(const QDateTime& date, const QString& format)
{
    return formats().locale.toString(date.toLocalTime().time(), format);
}

QString dateText(const QDateTime& date, const QString& format)
{
    return formats().locale.toString(date.toLocalTime().date(), format);
}

QString yesterday()
{
    return Util::localizedString(QStringLiteral("label.yesterday"), QStringLiteral("Yesterday"));
}

// What stands for a day before today: "Yesterday", the weekday within the week, else the date.
QString pastDayText(const QDateTime& date, const QDateTime& now)
{
    // Positive for a past day. A future date gives a negative count and a missing one gives 0, so
    // both fall through to the short date.
    const int days = daysToDate(date, now);
    if (days == 1)
        return yesterday();
    // Stops at 6 because seven days back has the same weekday name as today.
    if (days >= 2 && days <= 6)
        return dateText(date, QStringLiteral("dddd"));
    return stringFormattedAsDateShort(date);
}

QString joined(const QString& first, const QString& second)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the first text would
    // stay as it is.
    return QStringLiteral("%1, %2").arg(first, second);
}

} // namespace

QString stringFormattedAsTimeShort(const QDateTime& date)
{
    return timeText(date, formats().timeMinutes);
}

QString stringFormattedAsTimeMedium(const QDateTime& date)
{
    return timeText(date, formats().timeSeconds);
}

QString stringFormattedAsDateShort(const QDateTime& date)
{
    return dateText(date, formats().dateShort);
}

QString stringFormattedAsDateLong(const QDateTime& date)
{
    return dateText(date, formats().dateLong);
}

QString stringFormattedAsDateShortTimeMinutes(const QDateTime& date)
{
    return QStringLiteral("%1 %2").arg(stringFormattedAsDateShort(date), stringFormattedAsTimeShort(date));
}

QString stringFormattedAsDateShortTimeSeconds(const QDateTime& date)
{
    return QStringLiteral("%1 %2").arg(stringFormattedAsDateShort(date), stringFormattedAsTimeMedium(date));
}

QString stringFormattedAsDateLongTimeShort(const QDateTime& date)
{
    return joined(stringFormattedAsDateLong(date), stringFormattedAsTimeShort(date));
}

QString stringFormattedAsTimestamp(const QDateTime& date)
{
    // Formatted from the C library's local time: the log's exit hook runs after Qt's locale and
    // time-zone data have been torn down, and must still write a full stamp.
    const qint64 msecs = date.toMSecsSinceEpoch();
    // Rounds down, where plain division would round towards zero. For -1 ms this gives second -1,
    // and the next line then gives 999 ms instead of -1.
    const std::time_t seconds = static_cast<std::time_t>(msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000);
    const int millis = static_cast<int>(msecs - static_cast<qint64>(seconds) * 1000);
    std::tm local{};
    // localtime_r fills the caller's own struct, while localtime would hand every thread the same
    // static buffer.
    localtime_r(&seconds, &local);
    char text[32];
    // tm_mon counts from 0, hence the + 1.
    std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d:%02d.%03d", local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec, millis);
    return QString::fromLatin1(text);
}

QString stringFormattedAsShortTimeOrDateBasedOnNow(const QDateTime& date, const QDateTime& now)
{
    if (isSameDay(date, now))
        return stringFormattedAsTimeShort(date);
    // Just after midnight the time still tells which evening it was.
    if (daysToDate(date, now) == 1 && date.msecsTo(now) < 720 * 1000)
        return joined(yesterday(), stringFormattedAsTimeShort(date));
    // Reached for yesterday once 12 minutes have passed, for older days and for future days.
    return pastDayText(date, now);
}

QString stringFormattedAsShortTimeBasedOnNowWithAtSign(const QDateTime& date, const QDateTime& now)
{
    if (isSameDay(date, now))
        return stringFormattedAsTimeShort(date);
    return joined(pastDayText(date, now), stringFormattedAsTimeShort(date));
}

QString stringFormattedAsShortTimeOrDateBasedOnNowWithAMPMRangeOut(const QDateTime& date, TextRange* rangeOut,
                                                                   const QDateTime& now)
{
    // The AP in the pattern forces a 12-hour clock even where the locale's own short time uses 24
    // hours.
    const QString clock = timeText(date, QStringLiteral("h:mm AP"));
    const QString text = isSameDay(date, now) ? clock : joined(pastDayText(date, now), clock);
    // The marker ends the text in both forms, so the range is counted back from the end. "3:04 PM"
    // has 7 characters and a marker length of 3 with its space, which gives start 4, length 3.
    if (rangeOut != nullptr) {
        // The marker is two letters in most locales; measure it so the range fits the others too.
        const qsizetype markerLength = timeText(date, QStringLiteral("AP")).size() + 1;
        *rangeOut = TextRange{text.size() - markerLength, markerLength};
    }
    return text;
}

QString stringWithNumberRangeOut(const QDateTime& date, TextRange* rangeOut, const QDateTime& now)
{
    // Negative when the date lies after now, so a future date also reads "< 1 minute".
    const double s = static_cast<double>(date.msecsTo(now)) / 1000.0;
    if (s < 60) {
        // Covers "< 1", the sign included.
        if (rangeOut != nullptr)
            *rangeOut = TextRange{0, 3};
        return QStringLiteral("< 1 minute");
    }
    qint64 n = 0;
    QString text;
    // Stays -1 unless localizedCount() reports where the number stands.
    qsizetype at = -1;
    if (s < 6000) {
        // Minutes run up to 100 and step up 15 seconds early: 104 s gives 119 / 60 = 1, 105 s
        // gives 120 / 60 = 2. The cast comes before the division, so the division drops the
        // remainder.
        n = static_cast<qint64>(s + 15) / 60;
        text = localizedCount("format.age.minutes", n, "%n minute", "%n minutes", &at);
    } else if (s < 86400) {
        // Hours step up 15 minutes early: 6,300 s gives 7,200 / 3600 = 2. From 23 h 45 min the
        // text is "24 hours", as the days only start at 86,400 s.
        n = static_cast<qint64>(s + 900) / 3600;
        text = localizedCount("format.age.hours", n, "%n hour", "%n hours", &at);
    } else {
        // Days are not rounded up: 47 hours is still 1 day.
        n = static_cast<qint64>(s) / 86400;
        text = localizedCount("format.age.days", n, "%n day", "%n days", &at);
    }
    // The length is that of the plain decimal digits of n. Without a known position the range is
    // empty.
    if (rangeOut != nullptr)
        *rangeOut = at >= 0 ? TextRange{at, QString::number(n).size()} : TextRange{0, 0};
    return text;
}

bool isSameDay(const QDateTime& date, const QDateTime& other)
{
    // Without this check two missing dates would compare as equal.
    if (!date.isValid() || !other.isValid())
        return false;
    return date.toLocalTime().date() == other.toLocalTime().date();
}

int daysToDate(const QDateTime& date, const QDateTime& other)
{
    if (!date.isValid() || !other.isValid())
        return 0;
    // Only the calendar days count: from 23:59 to 00:01 the next morning is 1.
    return static_cast<int>(date.toLocalTime().date().daysTo(other.toLocalTime().date()));
}

QDateTime dateAsOfMidnight(const QDateTime& date)
{
    if (!date.isValid())
        return QDateTime();
    return date.toLocalTime().date().startOfDay();
}

bool isTimeInterval(const QDateTime& date, double seconds, const QDateTime& past)
{
    if (!past.isValid())
        return true;
    return static_cast<double>(past.msecsTo(date)) / 1000.0 > seconds;
}

const QDateTime& nullDate()
{
    // Built on first use and kept until the program ends, so callers may hold the reference.
    static const QDateTime date(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

double toReferenceInterval(double secondsSince1970)
{
    // The constant is 11,323 days of 86,400 seconds: the 31 years from 1970 to 2001 with their 8
    // leap days.
    return secondsSince1970 - 978307200.0;
}

QString stringFormattedAsRFC3339String(const QDateTime& date)
{
    if (!date.isValid())
        return QString();
    // The quotes keep the T literal. The zone is fixed text, which is right only because the value
    // was converted to UTC first; milliseconds are dropped.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QStringLiteral("+0000");
}

namespace {

QDateTime parseRFC3339(const QString& text)
{
    // Date and time, then an optional fraction and an optional "+hhmm" zone; the caller has
    // already turned "Z" into "-0000" and "+hh:mm" into "+hhmm".
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:(\\.\\d+)?([+-])(\\d{2})(\\d{2}))?$"));
    // Groups 1 to 6 are the date and time, 7 the fraction with its dot, 8 the zone's sign, 9 and
    // 10 its hours and minutes.
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return QDateTime();
    const bool hasZone = m.capturedLength(8) > 0;
    // A fraction only comes with a zone.
    if (m.capturedLength(7) > 0 && !hasZone)
        return QDateTime();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int msecs = 0;
    // Pads or cuts the digits to exactly three: ".5" becomes "500", ".12" becomes "120" and
    // ".123456" becomes "123", cut and not rounded.
    if (m.capturedLength(7) > 0)
        msecs = (m.captured(7).mid(1) + QStringLiteral("00")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msecs);
    // The pattern checks digits only; ranges are checked here, so month 13, 30 February and second
    // 60 are refused.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    QDateTime result(date, time, Qt::UTC);
    if (hasZone) {
        const int hours = m.captured(9).toInt();
        const int minutes = m.captured(10).toInt();
        if (hours > 23 || minutes > 59)
            return QDateTime();
        const int offset = (hours * 3600 + minutes * 60) * (m.captured(8) == QLatin1String("-") ? -1 : 1);
        // The text holds the zone's own clock time, so the offset is taken off to reach UTC:
        // 05:06:07+0200 has offset 7200 and becomes 03:06:07.
        result = result.addSecs(-offset);
    }
    return result;
}

} // namespace

QDateTime dateFromRFC3339String(const QString& text)
{
    if (text.isEmpty())
        return QDateTime();
    // Lets a lower-case "t" or "z" match the pattern too.
    QString normal = text.toUpper();
    normal.replace(QLatin1Char('Z'), QStringLiteral("-0000"));
    // The first 20 characters are the date, the time and the zone's sign, so the clock's own
    // colons stay and only the one in "+02:00" goes.
    if (normal.size() > 20)
        normal = normal.left(20) + normal.mid(20).remove(QLatin1Char(':'));
    const QDateTime date = parseRFC3339(normal);
    if (!date.isValid())
        Log::error([&] {
            // Quotes the text as received, not the normalised form. An empty text returned earlier
            // and is not logged.
            return QStringLiteral("Could not parse RFC3339 date: \"%1\" Possibly invalid format.").arg(text);
        });
    return date;
}

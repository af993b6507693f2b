#pragma once

#include "platform/core/TextRange.h"

#include <QDateTime>
#include <QString>

// Date texts, day arithmetic and time-stamp conversions. Texts and days follow the device's
// locale and time zone (local time); an invalid QDateTime stands for "no date". Functions that
// depend on the current time take it as `now`, so callers and tests can fix it.

QString stringFormattedAsTimeShort(const QDateTime& date);
QString stringFormattedAsTimeMedium(const QDateTime& date);
QString stringFormattedAsDateShort(const QDateTime& date);
QString stringFormattedAsDateLong(const QDateTime& date);
// Short date, a space, short time.
QString stringFormattedAsDateShortTimeMinutes(const QDateTime& date);
// Short date, a space, time with seconds.
QString stringFormattedAsDateShortTimeSeconds(const QDateTime& date);
// Long date, a comma and a space, short time.
QString stringFormattedAsDateLongTimeShort(const QDateTime& date);
// "MM-dd HH:mm:ss.zzz", the log's time stamp. Safe to call from any thread.
QString stringFormattedAsTimestamp(const QDateTime& date);

// Today: the short time. Yesterday: "Yesterday" (with ", " and the short time while less than
// 12 minutes have passed). Two to six days back: the weekday. Otherwise the short date.
QString stringFormattedAsShortTimeOrDateBasedOnNow(const QDateTime& date,
                                                   const QDateTime& now = QDateTime::currentDateTime());
// Today: the short time. Otherwise "Yesterday", the weekday or the short date, ", " and the time.
QString stringFormattedAsShortTimeBasedOnNowWithAtSign(const QDateTime& date,
                                                       const QDateTime& now = QDateTime::currentDateTime());
// As above with a 12-hour time ("3:04 PM"); rangeOut (when given) receives the range of the
// space and day-half marker at the end.
QString stringFormattedAsShortTimeOrDateBasedOnNowWithAMPMRangeOut(
    const QDateTime& date, TextRange* rangeOut, const QDateTime& now = QDateTime::currentDateTime());
// The age of the date: "< 1 minute", "5 minutes", "2 hours", "3 days"; rangeOut (when given)
// receives the range of the number.
QString stringWithNumberRangeOut(const QDateTime& date, TextRange* rangeOut,
                                 const QDateTime& now = QDateTime::currentDateTime());

// Whether both fall on the same local calendar day; false when either is missing.
bool isSameDay(const QDateTime& date, const QDateTime& other);
// Local calendar days from the date's day to the other's day (negative when the other is
// earlier). Counts days, not 86,400-second steps, so daylight-saving changes do not shift it.
int daysToDate(const QDateTime& date, const QDateTime& other);
// The start of the date's local day (the first valid moment when midnight is skipped).
QDateTime dateAsOfMidnight(const QDateTime& date);
// True when past is missing or the date lies more than the given seconds after it.
bool isTimeInterval(const QDateTime& date, double seconds, const QDateTime& past);

// The shared stand-in for "no date" where a date must be present: 4001-01-01 00:00 UTC.
const QDateTime& nullDate();

// Seconds since 1970-01-01 UTC to seconds since 2001-01-01 UTC.
double toReferenceInterval(double secondsSince1970);

// "2011-03-04T05:06:07+0000", always in UTC.
QString stringFormattedAsRFC3339String(const QDateTime& date);
// Reads "yyyy-MM-ddTHH:mm:ss" with an optional fraction and a zone ("Z", "+hhmm", "+hh:mm");
// without a zone the time is UTC. An invalid QDateTime (logged) when the text does not match.
QDateTime dateFromRFC3339String(const QString& text);

#include "store/StoreTime.h"

#include <sqlite3.h>

#include <cmath>

namespace {
// Far beyond any real time, and well inside what QDateTime holds.
constexpr double kLargestSeconds = 1e11;
} // namespace

double StoreTime::sixDecimals(double seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    const double scaled = std::round(seconds * 1e6);
    return std::isfinite(scaled) ? scaled / 1e6 : seconds;
}

double StoreTime::toStored(const QDateTime& time)
{
    if (!time.isValid())
        return 0;
    return sixDecimals(double(time.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime StoreTime::fromStored(sqlite3_stmt* row, int column)
{
    if (sqlite3_column_type(row, column) == SQLITE_NULL)
        return QDateTime();
    const double seconds = std::trunc(sqlite3_column_double(row, column));
    if (seconds == 0 || !std::isfinite(seconds) || std::fabs(seconds) > kLargestSeconds)
        return QDateTime();
    // UTC costs no time-zone lookup per row; every display converts to local time anyway.
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
}

double StoreTime::absoluteTime(sqlite3_stmt* row, int column)
{
    if (sqlite3_column_type(row, column) == SQLITE_NULL)
        return 0;
    const double seconds = sqlite3_column_double(row, column);
    return std::isfinite(seconds) && std::fabs(seconds) <= kLargestSeconds ? seconds : 0;
}

#pragma once

#include <QDateTime>

struct sqlite3_stmt;

// How times are kept in the store. Message and room-event times are seconds since 1970 with six
// decimals (0 for none) and read back to the whole second; chat times are seconds since 2001,
// written with six decimals and read back in full.
class StoreTime {
public:
    // The value rounded to six decimals, as the stored form has always had it.
    static double sixDecimals(double seconds);
    // Seconds since 1970 with six decimals; 0 for no time.
    static double toStored(const QDateTime& time);
    // The stored seconds cut toward zero to a whole second; 0, NULL and values no date can hold
    // read as no time.
    static QDateTime fromStored(sqlite3_stmt* row, int column);
    // A chat time column; NULL and values no double should hold read as 0.
    static double absoluteTime(sqlite3_stmt* row, int column);
};

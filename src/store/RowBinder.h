#pragma once

#include <QString>

#include <cstdint>

struct sqlite3_stmt;

// Binds a row's values to a prepared statement's parameters in order, each as itself: a record
// written many times a second binds without wrapping every value first. A null text or byte
// array binds NULL.
// The first failure stops the binding; done() logs it, or a count that does not match.
class RowBinder {
public:
    explicit RowBinder(sqlite3_stmt* statement) : statement_(statement) {}

    RowBinder& integer(std::int64_t value);
    RowBinder& real(double value);
    RowBinder& text(const QString& value);
    RowBinder& blob(const QByteArray& value);
    RowBinder& null();
    // Whether every parameter got its value.
    bool done() const;

private:
    sqlite3_stmt* statement_;
    int index_ = 1;
    int failure_ = 0;
};

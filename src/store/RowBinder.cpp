/*
 * Feeds values to a prepared statement one parameter after another, in calls that can be chained.
 * The calls share a running index and the first SQLite error, and once an error is set the later
 * ones do nothing. A chain therefore needs no check between its calls, but done() has to be asked
 * before the statement is stepped.
 */
#include "store/RowBinder.h"

#include "foundation/Log.h"

#include <QStringEncoder>

#include <sqlite3.h>

RowBinder& RowBinder::integer(std::int64_t value)
{
    if (failure_ == SQLITE_OK)
        failure_ = sqlite3_bind_int64(statement_, index_++, value);
    return *this;
}

RowBinder& RowBinder::real(double value)
{
    if (failure_ == SQLITE_OK)
        failure_ = sqlite3_bind_double(statement_, index_++, value);
    return *this;
}

RowBinder& RowBinder::null()
{
    if (failure_ == SQLITE_OK)
        failure_ = sqlite3_bind_null(statement_, index_++);
    return *this;
}

RowBinder& RowBinder::blob(const QByteArray& value)
{
    if (failure_ != SQLITE_OK)
        return *this;
    // null() moves the index on itself. An empty array that is not null goes on and binds a blob
    // of zero bytes.
    if (value.isNull())
        return null();
    failure_ = sqlite3_bind_blob64(statement_, index_++, value.constData(), sqlite3_uint64(value.size()),
                                   SQLITE_TRANSIENT);
    return *this;
}

RowBinder& RowBinder::text(const QString& value)
{
    if (failure_ != SQLITE_OK)
        return *this;
    if (value.isNull())
        return null();
    // Encoded straight into memory the statement takes over: no copy of a copy per value.
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The extra byte keeps the size above zero: sqlite3_malloc64 answers null for a size of zero,
    // which would be taken for lack of memory below.
    char* utf8 =
        static_cast<char*>(sqlite3_malloc64(sqlite3_uint64(encoder.requiredSpace(value.size())) + 1));
    if (utf8 == nullptr) {
        failure_ = SQLITE_NOMEM;
        return *this;
    }
    const char* end = encoder.appendToBuffer(utf8, value);
    if (encoder.hasError()) {
        // Half a surrogate pair: written as it always was, with the conversion's own stand-in.
        sqlite3_free(utf8);
        const QByteArray converted = value.toUtf8();
        failure_ = sqlite3_bind_text64(statement_, index_++, converted.constData(),
                                       sqlite3_uint64(converted.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        return *this;
    }
    // The statement frees it, a failed bind included.
    failure_ = sqlite3_bind_text64(statement_, index_++, utf8, sqlite3_uint64(end - utf8), &sqlite3_free,
                                   SQLITE_UTF8);
    return *this;
}

bool RowBinder::done() const
{
    if (failure_ != SQLITE_OK) {
        Log::error([&] {
            return QStringLiteral("bind [%1,%2]")
                .arg(QString::number(failure_), QString::fromUtf8(sqlite3_errstr(failure_)));
        });
        return false;
    }
    // The index starts at 1 and moves on with each value, so index_ - 1 values were given. With
    // three placeholders and two values it ends at 3, and 2 against 3 answers false.
    const int expected = sqlite3_bind_parameter_count(statement_);
    if (index_ - 1 != expected) {
        Log::error([&] {
            return QStringLiteral("bind [%1,%2 placeholders for %3 values]")
                .arg(QString::number(SQLITE_RANGE), QString::number(expected), QString::number(index_ - 1));
        });
        return false;
    }
    return true;
}

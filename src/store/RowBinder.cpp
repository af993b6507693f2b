#include "store/RowBinder.h"

#include "foundation/Log.h"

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
    const QByteArray utf8 = value.toUtf8();
    failure_ = sqlite3_bind_text64(statement_, index_++, utf8.constData(), sqlite3_uint64(utf8.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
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

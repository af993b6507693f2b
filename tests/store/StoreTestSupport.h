#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

// Direct SQLite access for tests, apart from the store's own code, so a fault in the store
// cannot hide in the check.
namespace storetest {

class RawDb {
public:
    explicit RawDb(const QString& path)
    {
        if (sqlite3_open(QFile::encodeName(path).constData(), &db_) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path.toStdString();
    }
    ~RawDb() { sqlite3_close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void exec(const char* sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK)
            ADD_FAILURE() << "exec failed: " << (error ? error : "?") << "\n" << sql;
        sqlite3_free(error);
    }

    // Every row of a query, columns joined by '|', NULL shown as "NULL".
    QStringList rows(const char* sql)
    {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "prepare failed: " << sqlite3_errmsg(db_) << "\n" << sql;
            return out;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cols;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                if (sqlite3_column_type(st, i) == SQLITE_NULL)
                    cols << QStringLiteral("NULL");
                else
                    cols << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            }
            out << cols.join(QLatin1Char('|'));
        }
        sqlite3_finalize(st);
        return out;
    }

    QString one(const char* sql)
    {
        const QStringList r = rows(sql);
        return r.isEmpty() ? QString() : r.first();
    }

    // "name type pk" per column, in table order.
    QStringList columns(const QString& table)
    {
        const QByteArray sql =
            "SELECT name || ' ' || type || ' ' || pk FROM pragma_table_info('" + table.toUtf8() + "')";
        return rows(sql.constData());
    }

    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

using ptest::readFile;
using ptest::writeFile;

// Counts the statements a connection runs.
class StatementCounter {
public:
    // With a table, only the statements naming it count: a signed-on session keeps its own
    // bookkeeping in the store at moments a test does not choose.
    explicit StatementCounter(sqlite3* db, const QString& table = QString())
        : db_(db), table_(table.isEmpty() ? QRegularExpression()
                                          : QRegularExpression(QStringLiteral("\\b%1\\b").arg(table)))
    {
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementCounter::onTrace, this);
    }
    ~StatementCounter() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    int count() const { return int(texts_.size()); }
    // What ran, so a failure can say which statement it did not expect.
    QString texts() const { return texts_.join(QStringLiteral("; ")); }

private:
    static int onTrace(unsigned, void* self, void*, void* sql)
    {
        auto* counter = static_cast<StatementCounter*>(self);
        const QString text = QString::fromUtf8(static_cast<const char*>(sql));
        if (counter->table_.pattern().isEmpty() || counter->table_.match(text).hasMatch())
            counter->texts_.append(text);
        return 0;
    }
    sqlite3* db_;
    QRegularExpression table_;
    QStringList texts_;
};

} // namespace storetest

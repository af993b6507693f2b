#include "store/SQL.h"

#include "foundation/Log.h"
#include "platform/core/CorruptFile.h"
#include "platform/core/Exception.h"
#include "store/RecordBatch.h"
#include "store/SqliteColumn.h"

#include <sqlite3.h>

namespace {

struct SharedStore {
    std::unique_ptr<Persistence> persistence;
    int generation = 0;
};

SharedStore& shared()
{
    static SharedStore s;
    return s;
}

} // namespace

Persistence* SQL::persistence()
{
    SharedStore& s = shared();
    if (!s.persistence) {
        const auto open = [&s] {
            try {
                s.persistence = std::make_unique<Persistence>();
                ++s.generation;
                return true;
            } catch (const PelluneException& e) {
                Log::error([&] { return e.reason(); });
                return false;
            }
        };
        // A file that is no database (or a damaged one) is moved aside intact and a fresh store
        // takes its place: without one, every message from now on would be lost.
        const QString path = Persistence::databasePath();
        if (!open() && Persistence::isDamagedDatabase(path) &&
            !CorruptFile::setAside(path, QStringLiteral("database")).isEmpty())
            open();
    }
    return s.persistence.get();
}

void SQL::setPersistence(std::unique_ptr<Persistence> persistence)
{
    SharedStore& s = shared();
    RecordBatch::reset();
    s.persistence = std::move(persistence);
    ++s.generation;
}

int SQL::generation()
{
    return shared().generation;
}

QString SQL::toSQL(const QString& text)
{
    QString quoted = text;
    return quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
}

QString SQL::quoteSQLNullable(const QString& text)
{
    if (text.isNull())
        return QStringLiteral("NULL");
    return QLatin1Char('\'') + toSQL(text) + QLatin1Char('\'');
}

Statement SQL::query(const QString& sql, const QVariantList& args)
{
    Persistence* p = persistence();
    return p != nullptr ? p->query(sql, args) : Statement();
}

int SQL::queryLong(const QString& sql, const QVariantList& args, bool* ok)
{
    if (Persistence* p = persistence())
        return p->queryLong(sql, args, ok);
    if (ok != nullptr)
        *ok = false;
    return 0;
}

bool SQL::update(const QString& sql, const QVariantList& args)
{
    Persistence* p = persistence();
    return p != nullptr && p->update(sql, args);
}

Statement SQL::prepared(const StatementText& sql)
{
    Persistence* p = persistence();
    return p != nullptr ? p->prepared(sql) : Statement();
}

bool SQL::run(const Statement& statement)
{
    Persistence* p = persistence();
    return p != nullptr && p->run(statement);
}

bool SQL::store(const QString& key, const QString& value)
{
    // One statement replaces the row, so a failure keeps the old value.
    if (value.isNull())
        return deleteKey(key);
    return update(QStringLiteral("INSERT OR REPLACE INTO Variables (Key,Value) VALUES (?,?)"), {key, value});
}

QString SQL::retrieve(const QString& key)
{
    Statement statement = query(QStringLiteral("SELECT Value FROM Variables WHERE Key=?"), {key});
    if (!statement)
        return QString();
    const int rc = sqlite3_step(statement.get());
    if (rc == SQLITE_ROW)
        return sqlite3_column_string(statement.get(), 0);
    if (rc != SQLITE_DONE)
        Log::error([&] {
            return QStringLiteral("read statement error, key=%1, error=%2").arg(key, QString::number(rc));
        });
    return QString();
}

bool SQL::deleteKey(const QString& key)
{
    return update(QStringLiteral("DELETE FROM Variables WHERE Key=?"), {key});
}

void SQL::close()
{
    if (Persistence* p = shared().persistence.get()) {
        RecordBatch::flush();
        p->close();
    }
}

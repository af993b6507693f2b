/*
 * Holds what the mappers have in common: the registry by domain name, the SELECT template, the
 * choice of write statement and the id sequences. A select joins the mapper's texts into one query
 * and turns each row into a record through load(). Registry and sequences are process-wide and
 * take no lock here, so calls must not overlap on different threads.
 */
#include "store/Persist.h"

#include "foundation/Log.h"
#include "foundation/IntMap.h"
#include "store/SQL.h"

#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace {

QHash<QString, std::shared_ptr<Persist>>& registry()
{
    // Built on the first call, so registering a mapper does not depend on the order in which other
    // statics are set up.
    static QHash<QString, std::shared_ptr<Persist>> mappers;
    return mappers;
}

struct Sequences {
    IntMap counters;
    // The store generation each table's counter was last read from; missing when never read.
    QHash<QString, int> seededFrom;
};

Sequences& sequences()
{
    static Sequences s;
    return s;
}

} // namespace

Persist::Persist(QString name) : name_(std::move(name)) {}

Persist::~Persist() = default;

QString Persist::tableName() const
{
    return name_;
}

QString Persist::idColumn() const
{
    return tableName() + QStringLiteral("ID");
}

QString Persist::condition() const
{
    return QString();
}

std::shared_ptr<Domain> Persist::selectByID(int id)
{
    // Two rows are enough to tell "exactly one" from "more than one".
    const DomainList rows = select(idColumn() + QStringLiteral("=?"), {id}, QString(), 2);
    return rows.size() == 1 ? rows.first() : nullptr;
}

DomainList Persist::select(const QString& filter, const QVariantList& args, const QString& order, int limit)
{
    QString sql = selectSQL();
    const QString own = condition();
    // The filter's brackets keep an OR inside it from reaching rows of another mapper. The
    // mapper's own condition gets none, so it has to bracket any OR itself.
    if (!own.isEmpty() && !filter.isEmpty())
        sql += QStringLiteral(" WHERE ") + own + QStringLiteral(" AND (") + filter + QLatin1Char(')');
    else if (!own.isEmpty())
        sql += QStringLiteral(" WHERE ") + own;
    else if (!filter.isEmpty())
        sql += QStringLiteral(" WHERE ") + filter;
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order;
    if (limit > 0)
        sql += QStringLiteral(" LIMIT ") + QString::number(limit);

    DomainList records;
    Statement statement = SQL::query(sql, args);
    if (!statement)
        return records;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        std::shared_ptr<Domain> record = load(statement.get());
        if (!record)
            continue;
        // Marks the record as matching its row, so storing it unchanged writes nothing.
        record->read();
        records.append(std::move(record));
    }
    // The loop also ends on an error. The records read until then are still returned, and only the
    // log tells that the list may be incomplete.
    if (rc != SQLITE_DONE)
        Log::error([&] {
            return QStringLiteral("select:step [%1,%2]")
                .arg(QString::number(rc),
                     QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(statement.get()))));
        });
    return records;
}

bool Persist::store(const Domain& record)
{
    // The record is const here, so its status stays as it was; the caller moves it on after a
    // successful write.
    switch (record.status()) {
    case Domain::StatusCreated:
        return insert(record);
    case Domain::StatusEdited:
        return update(record);
    case Domain::StatusRemoved:
        return remove(record);
    default:
        return true;
    }
}

int Persist::getID()
{
    const QString table = tableName();
    Sequences& s = sequences();
    // Keyed by table and not by domain name, so that mappers of one table draw from one counter.
    IntObj& counter = s.counters.get(table);
    SQL::persistence(); // opening the store starts a new generation
    const int generation = SQL::generation();
    const auto seeded = s.seededFrom.constFind(table);
    if (seeded == s.seededFrom.constEnd() || *seeded != generation) {
        bool ok = false;
        // An empty table has no MAX and reads as 0, which makes the first id 1.
        const int largest =
            SQL::queryLong(QStringLiteral("SELECT MAX(%1) FROM %2").arg(idColumn(), table), {}, &ok);
        // On a failed read the table is not marked as seeded, so the next call tries again. If ids
        // up to 3 went out meanwhile and the first successful read finds 2, the counter stays at 3
        // and the next id is 4.
        if (ok) {
            // Ids handed out while the store could not be read are not given out again.
            counter.value = seeded == s.seededFrom.constEnd() ? std::max(counter.value, largest) : largest;
            s.seededFrom.insert(table, generation);
        }
    }
    return ++counter.value;
}

std::shared_ptr<Persist> Persist::persist(const QString& name)
{
    return registry().value(name);
}

void Persist::registerPersist(std::shared_ptr<Persist> persist)
{
    if (!persist)
        return;
    // Copied before the pointer is moved into the registry.
    const QString name = persist->name();
    registry().insert(name, std::move(persist));
}

bool Persist::execute(const QString& sql, const QVariantList& args)
{
    return SQL::update(sql, args);
}

bool Persist::removeRow(int id)
{
    // SQL takes placeholders for values but not for table or column names, so the names are
    // written into the text and only the id is bound.
    return execute(QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(tableName(), idColumn()), {id});
}

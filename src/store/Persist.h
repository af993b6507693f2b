#pragma once

#include "model/Domain.h"

#include <QString>
#include <QVariantList>

#include <memory>

struct sqlite3_stmt;

// The base of the mappers: one per record kind, turning records into rows and rows into
// records. A mapper names its SELECT text (columns and table) and its own row condition, loads
// a record from a row, and writes with bound arguments; selection follows one template here.
class Persist {
public:
    explicit Persist(QString name);
    virtual ~Persist();
    Persist(const Persist&) = delete;
    Persist& operator=(const Persist&) = delete;

    // The domain name served; also the table unless tableName() is overridden.
    const QString& name() const { return name_; }
    virtual QString tableName() const;
    // The id column; the table name and "ID" unless overridden.
    virtual QString idColumn() const;

    // A new record of the mapper's kind with the next id of its table (status still new).
    virtual std::shared_ptr<Domain> create() = 0;
    // The record whose id column equals `id`, only when exactly one row matches.
    virtual std::shared_ptr<Domain> selectByID(int id);
    // The records of the matching rows in row order. `filter` is an SQL condition whose values
    // come as `?` placeholders bound to `args`; it is added to the mapper's own condition. An
    // empty order or a limit of 0 or less adds nothing.
    DomainList select(const QString& filter, const QVariantList& args = {}, const QString& order = {},
                      int limit = 0);

    // Each answers whether its statement ran.
    virtual bool insert(const Domain& record) = 0;
    virtual bool update(const Domain& record) = 0;
    virtual bool remove(const Domain& record) = 0;
    // A new record filled from the current row.
    virtual std::shared_ptr<Domain> load(sqlite3_stmt* row) = 0;

    // Writes by the record's status: created inserts, edited updates, removed deletes; new and
    // read write nothing. Answers false only when a statement failed.
    bool store(const Domain& record);

    // The next id of the mapper's table. The table's largest id is read once per store; mappers
    // that share a table share the sequence, and ids are not reused within the process.
    int getID();

    // The mapper for a domain name, or null.
    static std::shared_ptr<Persist> persist(const QString& name);
    // Enters the mapper under its name, replacing one registered before under that name.
    static void registerPersist(std::shared_ptr<Persist> persist);

protected:
    // The fixed start of the SELECT: "SELECT <columns> FROM <table>", columns in load() order.
    virtual QString selectSQL() const = 0;
    // The rows this mapper owns in a shared table, or empty for all rows.
    virtual QString condition() const;

    static bool execute(const QString& sql, const QVariantList& args);
    // "DELETE FROM <table> WHERE <idColumn>=?" with the given id.
    bool removeRow(int id);

private:
    QString name_;
};

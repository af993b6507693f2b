#pragma once

#include "store/Persistence.h"

#include <QString>
#include <QVariantList>

#include <memory>

// The entry point of the local store. The store opens on first use; while it cannot be opened
// (the file is not a database, say) every operation logs and answers as a failed statement,
// and the next use tries again.
class SQL {
public:
    // The shared store, opened and upgraded on first call; null while it cannot be opened.
    static Persistence* persistence();
    // Replaces the shared store, closing the old one.
    static void setPersistence(std::unique_ptr<Persistence> persistence);
    // Grows each time a store is installed; id sequences seeded from an older store start over.
    static int generation();

    // For SQL text built from the program's own constants; outside values are bound instead.
    static QString toSQL(const QString& text);
    static QString quoteSQLNullable(const QString& text);

    static Statement query(const QString& sql, const QVariantList& args = {});
    static int queryLong(const QString& sql, const QVariantList& args = {}, bool* ok = nullptr);
    static bool update(const QString& sql, const QVariantList& args = {});
    // See Persistence::prepared and run: for statements run so often that their values are bound
    // in place.
    static Statement prepared(const StatementText& sql);
    static bool run(const Statement& statement);

    // The Variables table. An absent (null) value deletes the variable.
    static bool store(const QString& key, const QString& value);
    static QString retrieve(const QString& key);
    static bool deleteKey(const QString& key);

    // Closes the connection for good: later statements fail and are logged.
    static void close();
};

#pragma once

#include "platform/core/Lifetime.h"

#include <QString>
#include <QVariantList>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;
class StatementCache;
class StatementText;

struct StatementFinalizer {
    // Set for a statement the connection keeps for reuse: it goes back there instead.
    std::weak_ptr<StatementCache> cache;
    void operator()(sqlite3_stmt* statement) const noexcept;
};

// A prepared statement; finalized (or handed back for reuse) when it goes out of scope. Empty
// when preparing failed.
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// The one connection to the local store. Statements take outside values only as bound
// arguments: `?` placeholders in the text, values in `args` (null QString or invalid QVariant
// binds NULL; integers, booleans, doubles, texts and byte arrays bind as themselves).
class Persistence {
public:
    static constexpr int kSchemaVersion = 13;

    // Opens "PelluneIM.sql" in the documents folder.
    Persistence();
    // Opens the file (created when missing) and brings its schema up to date. Raises
    // PelluneException when the file cannot be opened, is not a readable database, its version
    // cannot be read or an upgrade step fails; the file keeps the last version it completed.
    explicit Persistence(const QString& path);
    ~Persistence();
    Persistence(const Persistence&) = delete;
    Persistence& operator=(const Persistence&) = delete;

    static QString databasePath();
    // Whether SQLite finds the file to be no database or a damaged one (not merely locked or
    // out of reach).
    static bool isDamagedDatabase(const QString& path);

    // Absent after close().
    sqlite3* connection() const { return connection_; }
    // Whether the store keeps a write-ahead log: a commit that skips the sync of the disk is then
    // still there after the client crashes, and the next synced write puts it on disk with its own.
    bool hasWriteAheadLog() const { return writeAheadLog_; }
    // The file may only be read (the user made it read-only): what is stored shows, nothing new
    // is written.
    bool isReadOnly() const { return readOnly_; }
    const QString& path() const { return path_; }

    void checkDatabaseSchema();

    // One statement, prepared and bound for the caller to step. Statements of one text are
    // prepared once and reused.
    Statement query(const QString& sql, const QVariantList& args = {});
    // The first column of the first row as a 32-bit integer; 0 for no row or a failure, which
    // `ok` tells apart when given.
    int queryLong(const QString& sql, const QVariantList& args = {}, bool* ok = nullptr);
    // Without arguments the text may hold several statements, run in turn up to the first that
    // fails; with arguments it is one statement. Answers whether everything ran.
    bool update(const QString& sql, const QVariantList& args = {});
    // One statement of a text the caller keeps, prepared once and reused, left for the caller to
    // bind whole (see RowBinder) and run.
    Statement prepared(const StatementText& sql);
    // Steps a statement that changes rows; a failure is logged as update's are.
    bool run(const Statement& statement);
    void close();

    // Pages of the write-ahead log past which it is copied into the file once the store has been
    // idle a moment, and past which it is copied at the commit itself.
    static void setLogLimits(int idlePages, int mostPages);

private:
    Statement prepare(const QString& sql, const QVariantList& args, const char* failureTag);
    Statement prepareText(const StatementText& sql, const char* failureTag);
    bool bind(sqlite3_stmt* statement, const QVariantList& args);
    void logFailure(const char* tag, int code);
    int readVersion();
    // A step in a transaction of its own, or in the one a new file's steps share.
    void runStep(int step, bool ownTransaction);
    void beginStep(int step);
    // Rolls the transaction back and raises the failure of the step.
    [[noreturn]] void failStep(int step);
    void addIndexes();
    void useWriteAheadLog();
    static int logCommitted(void* self, sqlite3* db, const char* name, int pages);
    void checkpointAfter(double seconds);
    void checkpoint(double retry);

    sqlite3* connection_ = nullptr;
    bool writeAheadLog_ = false;
    bool readOnly_ = false;
    std::shared_ptr<StatementCache> statements_;
    QString path_;
    Lifetime lifetime_;
};

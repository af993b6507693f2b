#include "store/Persistence.h"

#include "foundation/Log.h"
#include "foundation/Util.h"
#include "platform/core/Exception.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Tunable.h"
#include "store/MessagePersist.h"
#include "store/RowBinder.h"
#include "store/StatementCache.h"
#include "store/StatementText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <sys/stat.h>

#include <array>
#include <limits>
#include <vector>

namespace {

const QString kFileName = QStringLiteral("PelluneIM.sql");
const QString kFailureName = QStringLiteral("NSInternalInconsistencyException");

struct AddedColumn {
    const char* table;
    const char* name;
    const char* type;
};

// Step N brings a file of version N-1 to version N: it adds its columns, then runs its statements.
// Each runs in its own transaction. Earlier clients ran the statements one by one without one, so
// a file can hold part of a step while still at the version before it: a column already there
// counts as added, tables and indexes are made only when missing, and the value updates only fill
// what is still empty.
struct UpgradeStep {
    std::vector<AddedColumn> columns;
    const char* statements;
};

const std::array<UpgradeStep, Persistence::kSchemaVersion>& upgradeSteps()
{
    static const std::array<UpgradeStep, Persistence::kSchemaVersion> steps = {{
        // 1
        {{},
         "CREATE TABLE IF NOT EXISTS Version (Version INTEGER);"
         "CREATE TABLE IF NOT EXISTS Chat (ChatID INTEGER PRIMARY KEY, BuddyAccountKey TEXT, Active INTEGER);"
         "CREATE TABLE IF NOT EXISTS Message (MessageID INTEGER PRIMARY KEY, ChatID INTEGER, MessageNo TEXT, "
         "Username TEXT, Outgoing INTEGER, ServerTime REAL, LocalTime REAL, Message TEXT);"
         "CREATE TABLE IF NOT EXISTS Variables (Key TEXT PRIMARY KEY, Value TEXT);"
         "INSERT INTO Version (Version) VALUES (1);"},
        // 2
        {{{"Message", "ErrorCode", "INTEGER"},
          {"Message", "ErrorMessage", "INTEGER"},
          {"Message", "AutoReply", "INTEGER"},
          {"Message", "Offline", "INTEGER"},
          {"Chat", "LastResource", "TEXT"}},
         "UPDATE Version SET Version=2;"},
        // 3
        {{{"Chat", "ReadMessagesCount", "INTEGER"}}, "UPDATE Version SET Version=3;"},
        // 4: every stored outgoing message counts as confirmed
        {{{"Message", "OutgoingState", "INTEGER"}},
         "UPDATE Message SET OutgoingState=2 WHERE Outgoing<>0 AND OutgoingState IS NULL;"
         "UPDATE Version SET Version=4;"},
        // 5
        {{{"Message", "ParseState", "INTEGER"}},
         "UPDATE Message SET ParseState=0 WHERE ParseState IS NULL;"
         "UPDATE Version SET Version=5;"},
        // 6
        {{{"Message", "IsFile", "INTEGER"},
          {"Message", "FileTransferToken", "TEXT"},
          {"Message", "FileName", "TEXT"},
          {"Message", "FileLength", "INTEGER"},
          {"Message", "FileCompletedLength", "INTEGER"},
          {"Message", "FileTransferState", "INTEGER"},
          {"Message", "FilePath", "TEXT"}},
         "UPDATE Version SET Version=6;"},
        // 7
        {{{"Message", "IsLink", "INTEGER"}, {"Message", "LinkURL", "TEXT"}}, "UPDATE Version SET Version=7;"},
        // 8
        {{{"Chat", "RoomKey", "TEXT"}},
         "CREATE TABLE IF NOT EXISTS ChatRoomEvent (ChatRoomEventID INTEGER PRIMARY KEY, ChatID INTEGER, "
         "EventType TEXT, UserNames TEXT, ServerTime REAL, LocalTime REAL);"
         "UPDATE Version SET Version=8;"},
        // 9: counted from the messages, which hold the truth even where a cut-short step left values
        {{{"Chat", "MessageCount", "INTEGER"},
          {"Chat", "LastMessageTime", "REAL"},
          {"Chat", "CreateTime", "REAL"}},
         "UPDATE CHAT SET "
         "MessageCount=(SELECT COUNT(*) FROM Message WHERE Message.ChatID=CHAT.ChatID), "
         "LastMessageTime=(SELECT MAX(LocalTime) FROM Message WHERE Message.ChatID=CHAT.ChatID), "
         "CreateTime=(SELECT MIN(LocalTime) FROM Message WHERE Message.ChatID=CHAT.ChatID) "
         "WHERE Active<>0;"
         "UPDATE Version SET Version=9;"},
        // 10
        {{{"Chat", "FirstMessageID", "INTEGER"}, {"Chat", "LastMessageID", "INTEGER"}},
         "UPDATE CHAT SET "
         "FirstMessageID=(SELECT MIN(MessageID) FROM Message WHERE Message.ChatID=CHAT.ChatID), "
         "LastMessageID=(SELECT MAX(MessageID) FROM Message WHERE Message.ChatID=CHAT.ChatID) "
         "WHERE Active<>0;"
         "UPDATE Version SET Version=10;"},
        // 11: chat times move from 1970 to 2001 as their origin (times already moved stay)
        {{},
         "UPDATE CHAT SET LastMessageTime="
         "(SELECT MAX(LocalTime) FROM Message WHERE Message.ChatID=CHAT.ChatID)-978307200 "
         "WHERE Active<>0 AND LastMessageTime>900000000;"
         "UPDATE CHAT SET CreateTime="
         "(SELECT MIN(LocalTime) FROM Message WHERE Message.ChatID=CHAT.ChatID)-978307200 "
         "WHERE Active<>0 AND CreateTime>900000000;"
         "UPDATE CHAT SET CreateTime="
         "(SELECT MIN(LocalTime) FROM Message WHERE Message.ChatID=CHAT.ChatID)-978307200 "
         "WHERE Active<>0 AND CreateTime<-900000000;"
         "UPDATE Version SET Version=11;"},
        // 12
        {{{"Chat", "Subject", "TEXT"}, {"Chat", "IsThread", "INTEGER"}}, "UPDATE Version SET Version=12;"},
        // 13
        {{{"Message", "ServerThreadID", "TEXT"}}, "UPDATE Version SET Version=13;"},
    }};
    return steps;
}

QString errorText(sqlite3* db, int code)
{
    return db != nullptr ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
}

bool onlySeparators(const char* from, const char* to)
{
    for (const char* c = from; c < to; ++c) {
        if (*c != ';' && *c != ' ' && *c != '\t' && *c != '\n' && *c != '\r')
            return false;
    }
    return true;
}

[[noreturn]] void raiseOpenFailure(const QString& message)
{
    throw PelluneException(kFailureName,
                           QStringLiteral("Failed to open database with message '%1'.").arg(message));
}

} // namespace

void StatementFinalizer::operator()(sqlite3_stmt* statement) const noexcept
{
    if (const auto kept = cache.lock())
        kept->giveBack(statement);
    else
        sqlite3_finalize(statement);
}

Persistence::Persistence() : Persistence(databasePath()) {}

Persistence::Persistence(const QString& path) : path_(path)
{
    // SQLite tallies every allocation under a process-wide lock unless told so before its first
    // use; nothing here reads the tally. Later, the call changes nothing.
    [[maybe_unused]] static const int untallied = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3* db = nullptr;
    // The main thread's alone (the chat log job opens its own): no lock taken per call.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = errorText(db, rc);
        sqlite3_close(db);
        raiseOpenFailure(message);
    }
    connection_ = db;
    // A write that meets another connection's lock waits for it instead of failing.
    sqlite3_busy_timeout(db, 5000);
    // The store holds the user's messages: readable by the owner only (SQLite gives its journal
    // files the database file's permissions). The owner's own bits stay as they are: a file the
    // user made read-only is not made writable behind their back.
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        ::chmod(native.constData(), st.st_mode & 0700);
    readOnly_ = sqlite3_db_readonly(db, "main") == 1;
    if (readOnly_)
        Log::error(
            [&] { return QStringLiteral("database %1 may only be read: nothing new is stored").arg(path); });
    statements_ = std::make_shared<StatementCache>();
    try {
        checkDatabaseSchema();
    } catch (...) {
        close();
        throw;
    }
    useWriteAheadLog();
}

// The chat log job reads the store over a connection of its own on another thread; with a
// write-ahead log its reads and the client's writes never wait for each other. A file system that
// cannot take it keeps the rollback journal, where a write waits for a read batch at most.
void Persistence::useWriteAheadLog()
{
    const Statement mode = query(QStringLiteral("PRAGMA journal_mode=WAL"));
    const bool wal = mode && sqlite3_step(mode.get()) == SQLITE_ROW &&
                     QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0)))
                             .compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    if (!wal)
        Log::error(QStringLiteral("database keeps its rollback journal"));
    // Every commit syncs the disk unless the record batch says otherwise for its own.
    writeAheadLog_ = wal && update(QStringLiteral("PRAGMA synchronous=FULL"));
    // In place of SQLite's own checkpoint, which copies the log into the file inside whichever
    // commit crosses its threshold: in a flood, that is the main thread between two messages.
    if (writeAheadLog_)
        sqlite3_wal_hook(connection_, &Persistence::logCommitted, this);
}

namespace {

const QString kCheckpointKey = QStringLiteral("checkpoint");
// After this long without a commit the store counts as idle.
constexpr double kIdleSeconds = 0.5;

struct LogLimits {
    int idlePages = 1000; // SQLite's own threshold
    // About 12 MB: a flood without pause grows the log no further, and copying it takes a turn
    // of its own well below the longest a turn may take.
    int mostPages = 3000;
};

LogLimits& logLimits()
{
    static LogLimits limits;
    [[maybe_unused]] static const bool tracked =
        TunableRegistry::track(limits.idlePages) && TunableRegistry::track(limits.mostPages);
    return limits;
}

} // namespace

void Persistence::setLogLimits(int idlePages, int mostPages)
{
    logLimits() = {idlePages, mostPages};
}

int Persistence::logCommitted(void* self, sqlite3*, const char*, int pages)
{
    auto* persistence = static_cast<Persistence*>(self);
    const LogLimits& limits = logLimits();
    // Never inside the commit: it may be in the middle of a flood's turn.
    if (pages >= limits.mostPages)
        persistence->checkpointAfter(0);
    else if (pages >= limits.idlePages)
        persistence->checkpointAfter(kIdleSeconds); // every commit puts it off again
    return SQLITE_OK;
}

void Persistence::checkpointAfter(double seconds)
{
    RunLoop::cancel(lifetime_, kCheckpointKey);
    RunLoop::performLater(lifetime_, kCheckpointKey, seconds, [this, seconds] { checkpoint(seconds); });
}

// Passive: it neither waits for the chat log job's reads nor holds up a write; what a read still
// needs stays in the log for the next one.
void Persistence::checkpoint(double retry)
{
    if (connection_ == nullptr)
        return;
    // Not inside a transaction (the record batch keeps one open until the next turn).
    if (sqlite3_get_autocommit(connection_) == 0) {
        checkpointAfter(retry);
        return;
    }
    int logged = 0;
    int copied = 0;
    const int rc =
        sqlite3_wal_checkpoint_v2(connection_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        logFailure("checkpoint", rc);
    else
        Log::debug([&] {
            return QStringLiteral("checkpoint: %1 of %2 pages")
                .arg(QString::number(copied), QString::number(logged));
        });
}

Persistence::~Persistence()
{
    close();
}

QString Persistence::databasePath()
{
    return QDir(Util::docPath()).filePath(kFileName);
}

bool Persistence::isDamagedDatabase(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

void Persistence::checkDatabaseSchema()
{
    const int version = readVersion();
    Log::info([&] { return QStringLiteral("database version is %1").arg(version); });
    // A new file holds nothing a failed step could lose: its steps share one transaction, one
    // write to disk instead of one for each step.
    const bool fresh = version <= 0;
    if (fresh)
        beginStep(1);
    for (int step = 1; step <= kSchemaVersion; ++step) {
        if (version <= step - 1)
            runStep(step, !fresh);
    }
    addIndexes();
    if (fresh && !update(QStringLiteral("COMMIT;")))
        failStep(kSchemaVersion);
}

// Indexes change no stored data and no version; a file whose index cannot be made (read-only,
// say) still works, only slower.
void Persistence::addIndexes()
{
    // A chat's page is its newest messages below an id: without this the lookup reads the table.
    update(QStringLiteral("CREATE INDEX IF NOT EXISTS MessageChatIndex ON Message (ChatID, MessageID)"));
    // A room's events are counted for each of its messages when its participants are worked out.
    update(QStringLiteral("CREATE INDEX IF NOT EXISTS ChatRoomEventChatIndex ON ChatRoomEvent (ChatID)"));
    // The start looks for outgoing messages a crash left unsettled: few rows among all the history.
    update(QStringLiteral("CREATE INDEX IF NOT EXISTS MessageUnsettledIndex ON Message (MessageID) WHERE ") +
           MessagePersist::unsettledOutgoingCondition());
}

// Reading the catalogue first proves the file is a database at all: SQLite opens any file and
// only its first read finds out. A failure here must not look like a new, empty store.
int Persistence::readVersion()
{
    bool ok = false;
    const int tables = queryLong(QStringLiteral("SELECT count(*) FROM sqlite_master "
                                                "WHERE type='table' AND name='Version' COLLATE NOCASE"),
                                 {}, &ok);
    if (!ok)
        raiseOpenFailure(errorText(connection_, SQLITE_ERROR));
    if (tables == 0)
        return 0;
    // MAX tolerates the duplicate version rows that earlier clients could leave behind.
    const int version = queryLong(QStringLiteral("SELECT MAX(Version) FROM Version"), {}, &ok);
    if (!ok)
        raiseOpenFailure(errorText(connection_, SQLITE_ERROR));
    return version;
}

void Persistence::beginStep(int step)
{
    if (!update(QStringLiteral("BEGIN IMMEDIATE;")))
        failStep(step);
}

// A step is all or nothing, so an interrupted or failed upgrade leaves the previous version.
void Persistence::runStep(int step, bool ownTransaction)
{
    const UpgradeStep& upgrade = upgradeSteps()[static_cast<size_t>(step - 1)];
    if (ownTransaction)
        beginStep(step);
    bool ok = true;
    for (const AddedColumn& column : upgrade.columns) {
        if (!ok)
            break;
        const QString table = QLatin1String(column.table);
        const QString name = QLatin1String(column.name);
        const int present = queryLong(QStringLiteral("SELECT count(*) FROM pragma_table_info(?) "
                                                     "WHERE name=? COLLATE NOCASE"),
                                      {table, name}, &ok);
        if (!ok)
            break;
        if (present > 0) {
            Log::info([&] {
                return QStringLiteral("database upgrade %1: %2.%3 is there already")
                    .arg(QString::number(step), table, name);
            });
            continue;
        }
        ok = update(
            QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3;").arg(table, name, QLatin1String(column.type)));
    }
    if (ok)
        ok = update(QString::fromLatin1(upgrade.statements) +
                    (ownTransaction ? QStringLiteral("COMMIT;") : QString()));
    if (!ok)
        failStep(step);
}

void Persistence::failStep(int step)
{
    const QString message = errorText(connection_, SQLITE_ERROR);
    if (connection_ != nullptr && sqlite3_get_autocommit(connection_) == 0)
        sqlite3_exec(connection_, "ROLLBACK;", nullptr, nullptr, nullptr);
    throw PelluneException(kFailureName,
                           QStringLiteral("Failed to upgrade database to version %1 with message '%2'.")
                               .arg(QString::number(step), message));
}

void Persistence::logFailure(const char* tag, int code)
{
    Log::error([&] {
        return QStringLiteral("%1 [%2,%3]")
            .arg(QLatin1String(tag), QString::number(code), errorText(connection_, code));
    });
}

Statement Persistence::prepare(const QString& sql, const QVariantList& args, const char* failureTag)
{
    Log::debug(sql);
    Statement statement = prepareText(StatementText(sql.toUtf8()), failureTag);
    if (!statement || !bind(statement.get(), args))
        return {};
    return statement;
}

Statement Persistence::prepared(const StatementText& sql)
{
    if (Log::isDebugEnabled())
        Log::writeUtf8(sql.text(), Log::Debug);
    return prepareText(sql, "update:exec");
}

Statement Persistence::prepareText(const StatementText& sql, const char* failureTag)
{
    if (connection_ == nullptr) {
        Log::error([&] {
            return QStringLiteral("%1 [%2,database is closed]")
                .arg(QLatin1String(failureTag), QString::number(SQLITE_MISUSE));
        });
        return {};
    }
    if (sqlite3_stmt* reused = statements_ ? statements_->take(sql) : nullptr)
        return Statement(reused, StatementFinalizer{statements_});
    const QByteArray& text = sql.text();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(connection_, text.constData(), int(text.size()),
                                      SQLITE_PREPARE_PERSISTENT, &raw, &tail);
    Statement statement(raw);
    if (rc != SQLITE_OK || !statement) {
        // An empty text prepares to no statement at all; that is a failure too.
        logFailure(failureTag, rc != SQLITE_OK ? rc : SQLITE_MISUSE);
        return {};
    }
    if (!onlySeparators(tail, text.constData() + text.size())) {
        Log::error([&] {
            return QStringLiteral("%1 [%2,more than one statement]")
                .arg(QLatin1String(failureTag), QString::number(SQLITE_MISUSE));
        });
        return {};
    }
    if (statements_) {
        statements_->adopt(statement.release(), sql);
        statement = Statement(raw, StatementFinalizer{statements_});
    }
    return statement;
}

bool Persistence::run(const Statement& statement)
{
    if (!statement)
        return false;
    const int rc = sqlite3_step(statement.get());
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        logFailure("update:exec", rc);
        return false;
    }
    return true;
}

bool Persistence::bind(sqlite3_stmt* statement, const QVariantList& args)
{
    if (sqlite3_bind_parameter_count(statement) != args.size()) {
        Log::error([&] {
            return QStringLiteral("bind [%1,%2 placeholders for %3 values]")
                .arg(QString::number(SQLITE_RANGE), QString::number(sqlite3_bind_parameter_count(statement)),
                     QString::number(args.size()));
        });
        return false;
    }
    RowBinder row(statement);
    for (int i = 0; i < args.size(); ++i) {
        const QVariant& value = args[i];
        switch (value.metaType().id()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            row.null();
            break;
        // The common kinds are read in place: a converting read costs more than the bind itself.
        case QMetaType::Int:
            row.integer(*static_cast<const int*>(value.constData()));
            break;
        case QMetaType::LongLong:
            row.integer(*static_cast<const qlonglong*>(value.constData()));
            break;
        case QMetaType::Bool:
            row.integer(*static_cast<const bool*>(value.constData()) ? 1 : 0);
            break;
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::Long:
            row.integer(value.toLongLong());
            break;
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong v = value.toULongLong();
            if (v > qulonglong(std::numeric_limits<sqlite3_int64>::max())) {
                logFailure("bind", SQLITE_RANGE);
                return false;
            }
            row.integer(sqlite3_int64(v));
            break;
        }
        case QMetaType::Double:
            row.real(*static_cast<const double*>(value.constData()));
            break;
        case QMetaType::Float:
            row.real(value.toDouble());
            break;
        case QMetaType::QString:
            row.text(*static_cast<const QString*>(value.constData()));
            break;
        case QMetaType::QByteArray:
            row.blob(value.toByteArray());
            break;
        default:
            // Dates and other types have no one stored form; the mapper converts them.
            Log::error([&] {
                return QStringLiteral("bind [%1,unsupported value type %2 at %3]")
                    .arg(QString::number(SQLITE_MISMATCH), QLatin1String(value.metaType().name()),
                         QString::number(i + 1));
            });
            return false;
        }
    }
    return row.done();
}

Statement Persistence::query(const QString& sql, const QVariantList& args)
{
    return prepare(sql, args, "------");
}

int Persistence::queryLong(const QString& sql, const QVariantList& args, bool* ok)
{
    if (ok != nullptr)
        *ok = false;
    Statement statement = prepare(sql, args, "query:prepare");
    if (!statement)
        return 0;
    const int rc = sqlite3_step(statement.get());
    if (rc == SQLITE_ROW) {
        if (ok != nullptr)
            *ok = true;
        return sqlite3_column_int(statement.get(), 0);
    }
    if (rc != SQLITE_DONE) {
        logFailure("query:step", rc);
        return 0;
    }
    if (ok != nullptr)
        *ok = true;
    return 0;
}

bool Persistence::update(const QString& sql, const QVariantList& args)
{
    if (!args.isEmpty()) {
        if (!run(prepare(sql, args, "update:exec")))
            return false;
        Log::debug([&] { return QStringLiteral("update success, [0, %1]").arg(sql); });
        return true;
    }
    Log::debug(sql);
    if (connection_ == nullptr) {
        Log::error([&] {
            return QStringLiteral("update:exec [%1,database is closed]").arg(QString::number(SQLITE_MISUSE));
        });
        return false;
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(connection_, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        Log::error([&] {
            return QStringLiteral("update:exec [%1,%2]")
                .arg(QString::number(rc),
                     error != nullptr ? QString::fromUtf8(error) : errorText(connection_, rc));
        });
        sqlite3_free(error);
        return false;
    }
    Log::debug([&] { return QStringLiteral("update success, [%1, %2]").arg(QString::number(rc), sql); });
    return true;
}

void Persistence::close()
{
    if (connection_ == nullptr)
        return;
    RunLoop::cancel(lifetime_, kCheckpointKey);
    // Statements still out are finalized by their owners; close_v2 copes with them.
    statements_.reset();
    sqlite3_close_v2(connection_);
    connection_ = nullptr;
}

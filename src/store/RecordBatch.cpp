#include "store/RecordBatch.h"

#include "foundation/Log.h"
#include "model/ErrorAlertPort.h"
#include "platform/core/Lifetime.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Tunable.h"
#include "store/Persist.h"
#include "store/SQL.h"

#include <QList>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>

namespace {

const QString kCommitKey = QStringLiteral("commit");
const QString kRetryKey = QStringLiteral("retry");
constexpr double kLongestRetry = 60;
// A flood commits every so many records: until then they cannot leave a chat's window in memory.
// Each commit writes every page it touched to the log again, so a turn's flood (about a thousand
// records) goes in one commit or two rather than in many small ones.
constexpr qsizetype kLargestTransaction = 1024;

struct Written {
    std::shared_ptr<Domain> record;
    std::int32_t before;
};

struct State {
    Lifetime lifetime;
    bool open = false;        // a transaction of ours is open
    bool rolledBack = false;  // SQLite rolled it back (on its own after a full disk, say)
    bool failing = false;     // the disk refused a write; retries are timed
    bool told = false;        // the user knows
    bool unsynced = false;    // our commits skip the sync of the disk
    int failure = SQLITE_OK;  // what the last failure was
    double firstRetry = 2;
    double nextRetry = 2;
    QList<Written> written;   // in the open transaction, with the status each had before
    QSet<const Domain*> writtenSet;
    QList<std::shared_ptr<Domain>> unsaved;
    QSet<const Domain*> unsavedSet;
    // To be written at the turn's end; a record dropped before then takes its write with it.
    QList<std::weak_ptr<Domain>> later;
    QSet<const Domain*> laterSet;
    // Waiting for what is kept in memory to be on disk.
    QList<std::pair<Owner, std::function<void()>>> waiting;
};

State& state()
{
    static auto* s = new State();
    [[maybe_unused]] static const bool tracked =
        TunableRegistry::track(s->firstRetry) && TunableRegistry::track(s->nextRetry);
    return *s;
}

void onRollback(void*)
{
    state().rolledBack = true;
}

sqlite3* connection()
{
    Persistence* p = SQL::persistence();
    return p != nullptr ? p->connection() : nullptr;
}

// Where the store keeps a write-ahead log, a batch's commit skips the sync of the disk: a crash of
// the client loses none of it, only a power cut could. Every other write syncs, and a sync puts
// the log on disk whole, the batches before it included; so whatever is told to the outside
// world after a write of its own (a sent message, the stanza a listen acknowledges) is on disk
// with everything before it.
void syncCommits(sqlite3* db, bool sync)
{
    State& s = state();
    if (s.unsynced != sync)
        return;
    Persistence* p = SQL::persistence();
    if (!sync && (p == nullptr || !p->hasWriteAheadLog()))
        return;
    // Refused inside a transaction; the next try comes at the next transaction's edge.
    if (sqlite3_exec(db, sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", nullptr, nullptr,
                     nullptr) == SQLITE_OK)
        s.unsynced = !sync;
}

// Failures of the disk or the file, not of the record: the same write succeeds once there is room.
bool isDiskFailure(int code)
{
    switch (code & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM:
    case SQLITE_PROTOCOL:
        return true;
    default:
        return false;
    }
}

// Those waiting ask again on the next turn; they may find more to wait for.
void wakeWaiting()
{
    for (auto& [owner, call] : std::exchange(state().waiting, {}))
        RunLoop::performLater(owner, 0, std::move(call));
}

void keep(const std::shared_ptr<Domain>& record)
{
    State& s = state();
    if (!s.unsavedSet.contains(record.get())) {
        s.unsavedSet.insert(record.get());
        s.unsaved.append(record);
    }
}

void tellOnce()
{
    State& s = state();
    if (s.told)
        return;
    s.told = true;
    const bool full = (s.failure & 0xff) == SQLITE_FULL;
    Log::error([&] {
        return QStringLiteral("store cannot write (%1, %2): records kept in memory until it can")
            .arg(QString::number(s.failure), QString::fromUtf8(sqlite3_errstr(s.failure)));
    });
    // A store the user made read-only was told of when it opened: waiting for writing to work
    // again would promise too much.
    if (Persistence* p = SQL::persistence(); p != nullptr && p->isReadOnly())
        return;
    const QString message =
        full ? QStringLiteral("The disk is full. New messages are kept and saved as soon as there is room "
                              "again; quitting before then loses them.")
             : QStringLiteral("Messages cannot be written to disk. They are kept and saved as soon as "
                              "writing works again; quitting before then loses them.");
    // Not from inside a write: the alert comes up on the next turn.
    RunLoop::performLater(s.lifetime, 0, [message] {
        if (ErrorAlertPort* alerts = ErrorAlertPort::current())
            alerts->showError(QStringLiteral("Messages Not Saved"), message);
    });
}

void scheduleRetry()
{
    State& s = state();
    if (RunLoop::isPending(s.lifetime, kRetryKey))
        return;
    const double delay = s.nextRetry;
    s.nextRetry = std::min(s.nextRetry * 2, kLongestRetry);
    RunLoop::performLater(s.lifetime, kRetryKey, delay, [] { RecordBatch::flush(); });
}

void enterFailing(int code)
{
    State& s = state();
    s.failing = true;
    s.failure = code;
    tellOnce();
    scheduleRetry();
}

// Back to dirty: what the transaction held is not on disk.
void restore(const Written& w)
{
    const std::int32_t now = w.record->status();
    if (now == Domain::StatusRead)
        w.record->setStatus(w.before);
    else if (now == Domain::StatusEdited && w.before == Domain::StatusCreated)
        w.record->setStatus(Domain::StatusCreated);
}

void failTransaction(int code)
{
    State& s = state();
    RunLoop::cancel(s.lifetime, kCommitKey);
    if (sqlite3* db = connection(); db != nullptr) {
        if (sqlite3_get_autocommit(db) == 0)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        syncCommits(db, true);
    }
    s.open = false;
    const QList<Written> written = std::exchange(s.written, {});
    s.writtenSet.clear();
    for (const Written& w : written) {
        restore(w);
        keep(w.record);
    }
    enterFailing(code);
}

int logExecFailure(int code)
{
    Log::error([&] {
        return QStringLiteral("update:exec [%1,%2]")
            .arg(QString::number(code), QString::fromUtf8(sqlite3_errstr(code)));
    });
    return code;
}

void scheduleCommit()
{
    State& s = state();
    if (!RunLoop::isPending(s.lifetime, kCommitKey))
        RunLoop::performLater(s.lifetime, kCommitKey, 0, [] {
            if (!state().failing)
                RecordBatch::flush();
        });
}

// Opens our transaction unless one is open already (ours, or a caller's own BEGIN, which then
// decides).
bool begin(sqlite3* db)
{
    State& s = state();
    if (s.open || sqlite3_get_autocommit(db) == 0)
        return true;
    sqlite3_rollback_hook(db, &onRollback, nullptr);
    s.rolledBack = false;
    syncCommits(db, false);
    const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        failTransaction(logExecFailure(sqlite3_extended_errcode(db)));
        return false;
    }
    s.open = true;
    scheduleCommit();
    return true;
}

bool commit(sqlite3* db);

// One record's statement. A failure of the record alone (a constraint, say) leaves it as it was,
// for its next store to try; a failure of the disk undoes the transaction and keeps it all.
bool writeOne(const std::shared_ptr<Domain>& record, Persist& mapper, sqlite3* db)
{
    State& s = state();
    const std::int32_t before = record->status();
    if (mapper.store(*record) && !(s.open && s.rolledBack)) {
        record->read();
        if (s.open) {
            s.written.append({record, before});
            s.writtenSet.insert(record.get());
            if (s.written.size() >= kLargestTransaction && commit(db))
                begin(db);
        }
        return true;
    }
    const int code = db != nullptr ? sqlite3_extended_errcode(db) : SQLITE_CANTOPEN;
    if (isDiskFailure(code) || (s.open && s.rolledBack)) {
        if (s.open)
            failTransaction(code);
        else
            enterFailing(code);
        keep(record);
    }
    return false;
}

// No store could be opened: kept for when one can. A store closed for good writes nothing; the
// statement fails and is logged as any other.
bool writeWithoutConnection(const std::shared_ptr<Domain>& record, Persist& mapper)
{
    if (SQL::persistence() == nullptr) {
        keep(record);
        enterFailing(SQLITE_CANTOPEN);
        return false;
    }
    if (!mapper.store(*record))
        return false;
    record->read();
    return true;
}

bool commit(sqlite3* db)
{
    State& s = state();
    if (!s.open)
        return true;
    RunLoop::cancel(s.lifetime, kCommitKey);
    int rc = SQLITE_OK;
    // A caller may have committed or rolled back our transaction itself.
    if (sqlite3_get_autocommit(db) == 0)
        rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK || s.rolledBack) {
        failTransaction(logExecFailure(rc != SQLITE_OK ? sqlite3_extended_errcode(db) : SQLITE_IOERR));
        return false;
    }
    s.open = false;
    s.written.clear();
    s.writtenSet.clear();
    syncCommits(db, true);
    return true;
}

} // namespace

bool RecordBatch::write(const std::shared_ptr<Domain>& record, Persist& mapper)
{
    // While the disk refuses, the retry writes everything in order.
    if (state().failing) {
        keep(record);
        return false;
    }
    sqlite3* db = connection();
    if (db == nullptr)
        return writeWithoutConnection(record, mapper);
    if (!begin(db)) {
        keep(record);
        return false;
    }
    return writeOne(record, mapper, db);
}

void RecordBatch::writeLater(const std::shared_ptr<Domain>& record)
{
    if (!record)
        return;
    State& s = state();
    if (s.failing) {
        keep(record);
        return;
    }
    if (!s.laterSet.contains(record.get())) {
        s.laterSet.insert(record.get());
        s.later.append(record);
    }
    scheduleCommit();
}

bool RecordBatch::writeNow(const std::shared_ptr<Domain>& record, Persist& mapper)
{
    State& s = state();
    sqlite3* db = connection();
    if (db == nullptr)
        return writeWithoutConnection(record, mapper);
    // Alone and synced, after the turn's batch: what the user does survives a power cut too.
    if (!s.failing && (s.open || !s.later.isEmpty()))
        flush();
    syncCommits(db, true);
    const bool wasFailing = s.failing;
    if (!writeOne(record, mapper, db))
        return false;
    if (s.open)
        return flush();
    // There is room again: the records kept in memory need not wait for their timed retry.
    if (wasFailing)
        RunLoop::performLater(s.lifetime, kRetryKey, 0, [] { RecordBatch::flush(); });
    return true;
}

bool RecordBatch::flush()
{
    State& s = state();
    RunLoop::cancel(s.lifetime, kRetryKey);
    sqlite3* db = connection();
    if (db == nullptr) {
        if ((!s.unsaved.isEmpty() || s.failing) && SQL::persistence() == nullptr)
            enterFailing(SQLITE_CANTOPEN);
        return s.unsaved.isEmpty() && !s.failing;
    }
    const bool wasFailing = s.failing;
    const int count = int(s.unsaved.size());
    // The records kept first, in their order, then those of the turn still alive.
    QList<std::shared_ptr<Domain>> records = std::exchange(s.unsaved, {});
    const QSet<const Domain*> kept = std::exchange(s.unsavedSet, {});
    for (const std::weak_ptr<Domain>& weak : std::exchange(s.later, {})) {
        if (auto record = weak.lock(); record && !kept.contains(record.get()))
            records.append(std::move(record));
    }
    s.laterSet.clear();
    records.removeIf([](const std::shared_ptr<Domain>& r) {
        return r->status() == Domain::StatusRead || r->status() == Domain::StatusNew;
    });
    if (!records.isEmpty()) {
        s.failing = false;
        // One write alone needs no transaction of its own.
        if (!(records.size() == 1 && !s.open && !wasFailing) && !begin(db)) {
            for (const auto& record : records)
                keep(record);
            return false;
        }
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (s.failing) {
                // The rest stay as they were, after those the transaction gave back.
                for (qsizetype j = i; j < records.size(); ++j)
                    keep(records[j]);
                return false;
            }
            const std::shared_ptr<Domain>& record = records[i];
            if (const std::shared_ptr<Persist> mapper = Persist::persist(record->domain()))
                writeOne(record, *mapper, db);
            else
                record->read();
        }
        if (s.failing)
            return false;
    }
    if (!commit(db))
        return false;
    if (wasFailing || s.told) {
        Log::info([&] {
            return QStringLiteral("store writes again: %1 records kept in memory are saved")
                .arg(QString::number(count));
        });
        s.told = false;
    }
    s.failing = false;
    s.nextRetry = s.firstRetry;
    if (!s.unsaved.isEmpty())
        return false;
    wakeWaiting();
    return true;
}

bool RecordBatch::isOnDisk(const Domain* record)
{
    const State& s = state();
    return !s.writtenSet.contains(record);
}

int RecordBatch::unsavedCount()
{
    return int(state().unsaved.size());
}

bool RecordBatch::whenOnDisk(const Owner& owner, std::function<void()> call)
{
    State& s = state();
    if (!s.failing && s.unsaved.isEmpty() && flush())
        return true;
    s.waiting.append({owner, std::move(call)});
    return false;
}

void RecordBatch::refused()
{
    sqlite3* db = connection();
    enterFailing(db != nullptr ? sqlite3_extended_errcode(db) : SQLITE_CANTOPEN);
}

void RecordBatch::reset()
{
    State& s = state();
    if (s.open && !s.failing) {
        if (sqlite3* db = connection())
            commit(db);
    }
    RunLoop::cancel(s.lifetime, kCommitKey);
    RunLoop::cancel(s.lifetime, kRetryKey);
    s.open = false;
    s.rolledBack = false;
    s.failing = false;
    s.told = false;
    // A new connection syncs every commit.
    s.unsynced = false;
    s.written.clear();
    s.writtenSet.clear();
    s.unsaved.clear();
    s.unsavedSet.clear();
    s.later.clear();
    s.laterSet.clear();
    s.nextRetry = s.firstRetry;
    // The new store decides.
    wakeWaiting();
}

void RecordBatch::setRetryDelay(double seconds)
{
    State& s = state();
    s.firstRetry = seconds;
    s.nextRetry = seconds;
}

// The record framework against bare sqlite3 doing the same work, each statement prepared once as
// a bare program would: inserting message rows, and loading a page of messages by a bound filter
// with order and limit. Each ratio is bare time over ours, with its limit.
#include "BenchRatio.h"
#include "foundation/Log.h"
#include "model/Domain.h"
#include "model/DomainPort.h"
#include "store/Persist.h"
#include "store/Persistence.h"
#include "store/SQL.h"
#include "store/StoreDomainPort.h"
#include "store/SqliteColumn.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Rows written per iteration by both insert benchmarks. They must share this count, because a
// reported time covers a whole batch and the ratio compares those times directly.
constexpr int kBatch = 100;
constexpr int kPage = 50;
// The seed spreads ids 1 to 10000 over ten chats by id % 10, so each chat has 1000 rows, well
// above the 50 a page needs.
constexpr int kSeedRows = 10000;
// Bare time over ours, near what the record framework reaches (a page about as fast as bare, a row
// stored at about a third of a bare prepared insert's speed), with room for noise.
constexpr double kSelectLimit = 0.4;
// These ratios are floors: at 0.15 a batch through the framework may take up to about 6.7 times
// the bare one, and at 0.4 a page may take up to 2.5 times.
constexpr double kInsertLimit = 0.15;
constexpr int kRepetitions = 7;

// The name returned by domain() must equal the one given to the mapper's constructor and passed to
// DomainPort::create and DomainPort::select.
class BenchMessage : public Domain {
public:
    QString domain() const override { return QStringLiteral("benchmessage"); }
    int messageID = 0;
    int chatID = 0;
    QString username;
    bool outgoing = false;
    double localTime = 0;
    QString text;
};

class BenchMessagePersist : public Persist {
public:
    BenchMessagePersist() : Persist(QStringLiteral("benchmessage")) {}
    QString tableName() const override { return QStringLiteral("message"); }
    std::shared_ptr<Domain> create() override
    {
        // The record takes its id here, before it is stored, so insert can bind messageID like any
        // other column.
        auto m = std::make_shared<BenchMessage>();
        m->messageID = getID();
        return m;
    }
    bool insert(const Domain& record) override
    {
        // The cast is unchecked: it relies on this mapper being handed only records of its own
        // domain.
        const auto& m = static_cast<const BenchMessage&>(record);
        return execute(
            QStringLiteral("INSERT INTO Message (MessageID,ChatID,Username,Outgoing,LocalTime,Message) "
                           "VALUES (?,?,?,?,?,?)"),
            {m.messageID, m.chatID, m.username, m.outgoing, m.localTime, m.text});
    }
    // The benchmarks only store newly created records, so no row is ever rewritten.
    bool update(const Domain&) override { return false; }
    bool remove(const Domain& record) override
    {
        return removeRow(static_cast<const BenchMessage&>(record).messageID);
    }
    std::shared_ptr<Domain> load(sqlite3_stmt* row) override
    {
        // Columns are read by position, so indexes 0 to 5 must follow the column order in
        // selectSQL. Reordering one without the other would put values in the wrong fields.
        auto m = std::make_shared<BenchMessage>();
        m->messageID = sqlite3_column_int(row, 0);
        m->chatID = sqlite3_column_int(row, 1);
        m->username = sqlite3_column_string(row, 2);
        m->outgoing = sqlite3_column_int(row, 3) != 0;
        m->localTime = sqlite3_column_double(row, 4);
        m->text = sqlite3_column_string(row, 5);
        return m;
    }

protected:
    QString selectSQL() const override
    {
        return QStringLiteral("SELECT MessageID,ChatID,Username,Outgoing,LocalTime,Message FROM Message");
    }
};

struct RawMessage {
    int messageID;
    int chatID;
    QString username;
    bool outgoing;
    double localTime;
    QString text;
};

// Both sides work on this one connection, so the bare statements meet the same database and
// settings as the framework. A persistence must be set before the first call.
sqlite3* db()
{
    return SQL::persistence()->connection();
}

// Hands out ids for the bare inserts. The table's maximum is read once, on the first call, and
// counted up in memory after that, so the query does not weigh on each row. After the seed the
// first id is at least 10001. Rows stored by other means after that first call are not noticed.
int rawNextID()
{
    static int next = 0;
    if (next == 0)
        next = SQL::queryLong(QStringLiteral("SELECT MAX(MessageID) FROM Message"));
    return ++next;
}

const QString kText = QStringLiteral("Are we still on for lunch at noon? I can bring the slides.");

void BM_MapperInsert(benchmark::State& state)
{
    for (auto _ : state) {
        // One transaction around the batch makes 100 rows share a single commit; otherwise the
        // cost of committing each row would swamp the difference being measured.
        sqlite3_exec(db(), "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < kBatch; ++i) {
            auto m =
                std::static_pointer_cast<BenchMessage>(DomainPort::create(QStringLiteral("benchmessage")));
            m->chatID = i % 10;
            m->username = QStringLiteral("ann");
            m->localTime = 1700000000.25 + i;
            m->text = kText;
            DomainPort::store(m);
        }
        sqlite3_exec(db(), "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_RawInsert(benchmark::State& state)
{
    // As a bare program writes rows: one statement prepared once, bound, run and reset per row.
    const QByteArray sql = "INSERT INTO Message (MessageID,ChatID,Username,Outgoing,LocalTime,Message) "
                           "VALUES (?,?,?,?,?,?)";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db(), sql.constData(), int(sql.size()), &st, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db(), "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < kBatch; ++i) {
            // The conversion to UTF-8 stays inside the loop, so the bare side also pays for
            // turning QString text into bytes on every row.
            const QByteArray user = QStringLiteral("ann").toUtf8();
            const QByteArray text = kText.toUtf8();
            sqlite3_bind_int64(st, 1, rawNextID());
            sqlite3_bind_int64(st, 2, i % 10);
            sqlite3_bind_text(st, 3, user.constData(), int(user.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 4, 0);
            sqlite3_bind_double(st, 5, 1700000000.25 + i);
            sqlite3_bind_text(st, 6, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_step(st);
            // A stepped statement must be reset before it can be bound again; without this the
            // next row's binds would fail.
            sqlite3_reset(st);
        }
        sqlite3_exec(db(), "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_MapperSelectPage(benchmark::State& state)
{
    for (auto _ : state) {
        // The values bind to the question marks in order. Chat 3 holds ids 3, 13, up to 9993, so
        // the newest 50 below 10000 run from 9993 down to 9503. Rows the bare insert adds have
        // higher ids and stay out of the page.
        DomainList page =
            DomainPort::select(QStringLiteral("benchmessage"), QStringLiteral("ChatID=? AND MessageID<?"),
                               {3, kSeedRows}, QStringLiteral("MessageID DESC"), kPage);
        benchmark::DoNotOptimize(page);
        if (page.size() != kPage)
            state.SkipWithError("short page");
    }
    state.SetItemsProcessed(state.iterations() * kPage);
}

void BM_RawSelectPage(benchmark::State& state)
{
    // The literal limit must equal kPage, or the size check below reports a short page.
    const QByteArray sql = "SELECT MessageID,ChatID,Username,Outgoing,LocalTime,Message FROM Message "
                           "WHERE ChatID=? AND MessageID<? ORDER BY MessageID DESC LIMIT 50";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db(), sql.constData(), int(sql.size()), &st, nullptr);
    for (auto _ : state) {
        std::vector<RawMessage> page;
        sqlite3_bind_int64(st, 1, 3);
        sqlite3_bind_int64(st, 2, kSeedRows);
        while (sqlite3_step(st) == SQLITE_ROW) {
            page.push_back({sqlite3_column_int(st, 0), sqlite3_column_int(st, 1),
                            sqlite3_column_string(st, 2), sqlite3_column_int(st, 3) != 0,
                            sqlite3_column_double(st, 4), sqlite3_column_string(st, 5)});
        }
        // Rewinds the finished query so the next iteration can bind and run it again without
        // preparing it anew.
        sqlite3_reset(st);
        benchmark::DoNotOptimize(page);
        if (page.size() != kPage)
            state.SkipWithError("short page");
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * kPage);
}

BENCHMARK(BM_MapperSelectPage);
BENCHMARK(BM_RawSelectPage);
BENCHMARK(BM_MapperInsert);
BENCHMARK(BM_RawInsert);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("PELLUNE_DOCUMENTS_DIR", home.path().toUtf8());
    // Statement texts are logged at debug level only; measure the store as it runs for users.
    Log::setLevel(Log::Error);

    SQL::setPersistence(std::make_unique<Persistence>(home.filePath(QStringLiteral("PelluneIM.sql"))));
    // The model reaches the mappers through the store's DomainPort, as in the client.
    StoreDomainPort::install();
    // The mapper has to be registered before the benchmarks run, since they reach it only by its
    // domain name.
    Persist::registerPersist(std::make_shared<BenchMessagePersist>());
    sqlite3_exec(db(), "BEGIN", nullptr, nullptr, nullptr);
    for (int id = 1; id <= kSeedRows; ++id) {
        SQL::update(
            QStringLiteral("INSERT INTO Message (MessageID,ChatID,Username,Outgoing,LocalTime,Message) "
                           "VALUES (?,?,?,?,?,?)"),
            {id, id % 10, QStringLiteral("ann"), id % 2, 1700000000.0 + id, kText});
    }
    sqlite3_exec(db(), "COMMIT", nullptr, nullptr, nullptr);

    const int rc = bench::runWithRatios(argc, argv,
                                        {{"BM_MapperSelectPage", "BM_RawSelectPage", kSelectLimit},
                                         {"BM_MapperInsert", "BM_RawInsert", kInsertLimit}},
                                        nullptr, kRepetitions);
    // Drops the store while its directory still exists: home is destroyed, and its files removed,
    // only when main returns.
    SQL::setPersistence(nullptr);
    return rc;
}

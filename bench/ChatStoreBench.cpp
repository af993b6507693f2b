// The chat store against bare sqlite3 in the same run. Two stores of 200 messages a chat, one of
// 1,000,000 messages over 5,000 chats and one of 10,000 over 50: opening a chat's newest page of
// 50 must cost nearly the same in both (the lookup uses an index, never a scan) and stay close to
// the same query run bare. Storing messages through the record port is compared with a bare
// prepared insert of the same rows.
#include "BenchRatio.h"

#include "model/Chat.h"
#include "model/DomainPort.h"
#include "model/InstantMessage.h"
#include "model/Service.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "store/Persistence.h"
#include "store/SQL.h"
#include "store/SqliteColumn.h"
#include "store/StoreDomainPort.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPage = 50;
constexpr int kPerChat = 200;
constexpr int kInsertBatch = 1000;
// The wall-time pairs wait for the disk, whose syncs vary far more than the processor does.
constexpr int kRepetitions = 5;
const int kChats[2] = {50, 5000};

QString gHome;
QString gOpenPath;

const char* kInsertSQL =
    "INSERT INTO Message (MessageID,ChatID,MessageNo,Username,Outgoing,ServerTime,"
    "LocalTime,ErrorCode,ErrorMessage,AutoReply,Offline,Message,OutgoingState,ParseState,"
    "IsFile,FileTransferToken,FileName,FileLength,FileCompletedLength,FileTransferState,"
    "FilePath,IsLink,LinkURL,ServerThreadID) "
    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char* kPageSQL = "SELECT MessageID,ChatID,MessageNo,Username,Outgoing,ServerTime,LocalTime,ErrorCode,"
                       "ErrorMessage,AutoReply,Offline,Message,OutgoingState,ParseState,IsFile,"
                       "FileTransferToken,FileName,FileLength,FileCompletedLength,FileTransferState,FilePath,"
                       "IsLink,LinkURL,ServerThreadID FROM Message WHERE ChatID=? AND MessageID<? ORDER BY "
                       "MessageID DESC LIMIT 50";

const QString kText = QStringLiteral("Are we still on for lunch at noon? I can bring the slides along.");

// What one row holds, as a bare program would keep it.
struct Row {
    int messageID = 0;
    int chatID = 0;
    QString serverMessageId;
    QString username;
    bool outgoing = false;
    double serverTime = 0;
    double localTime = 0;
    int errorCode = 0;
    QString errorMessage;
    bool autoReply = false;
    bool offline = false;
    QString text;
    int outgoingState = 0;
    int parseState = 0;
    bool isFile = false;
    QString token, fileName;
    qint64 length = 0, completed = 0;
    int fileState = 0;
    QString path;
    bool isLink = false;
    QString link, threadId;
};

Row sampleRow(int id, int chatID)
{
    Row r;
    r.messageID = id;
    r.chatID = chatID;
    r.serverMessageId = QStringLiteral("s%1").arg(id);
    r.username = QStringLiteral("ann.smith");
    r.outgoing = id % 2 == 0;
    r.serverTime = 1700000000.0 + id;
    r.localTime = 1700000000.5 + id;
    r.text = kText;
    r.outgoingState = r.outgoing ? 2 : 0;
    r.parseState = 1;
    return r;
}

void bindText(sqlite3_stmt* st, int index, const QString& text)
{
    if (text.isNull()) {
        sqlite3_bind_null(st, index);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void bindRow(sqlite3_stmt* st, const Row& r)
{
    sqlite3_bind_int64(st, 1, r.messageID);
    sqlite3_bind_int64(st, 2, r.chatID);
    bindText(st, 3, r.serverMessageId);
    bindText(st, 4, r.username);
    sqlite3_bind_int64(st, 5, r.outgoing);
    sqlite3_bind_double(st, 6, r.serverTime);
    sqlite3_bind_double(st, 7, r.localTime);
    sqlite3_bind_int64(st, 8, r.errorCode);
    bindText(st, 9, r.errorMessage);
    sqlite3_bind_int64(st, 10, r.autoReply);
    sqlite3_bind_int64(st, 11, r.offline);
    bindText(st, 12, r.text);
    sqlite3_bind_int64(st, 13, r.outgoingState);
    sqlite3_bind_int64(st, 14, r.parseState);
    sqlite3_bind_int64(st, 15, r.isFile);
    bindText(st, 16, r.token);
    bindText(st, 17, r.fileName);
    sqlite3_bind_int64(st, 18, r.length);
    sqlite3_bind_int64(st, 19, r.completed);
    sqlite3_bind_int64(st, 20, r.fileState);
    bindText(st, 21, r.path);
    sqlite3_bind_int64(st, 22, r.isLink);
    bindText(st, 23, r.link);
    bindText(st, 24, r.threadId);
}

Row readRow(sqlite3_stmt* st)
{
    Row r;
    r.messageID = sqlite3_column_int(st, 0);
    r.chatID = sqlite3_column_int(st, 1);
    r.serverMessageId = sqlite3_column_string(st, 2);
    r.username = sqlite3_column_string(st, 3);
    r.outgoing = sqlite3_column_int(st, 4) != 0;
    r.serverTime = sqlite3_column_double(st, 5);
    r.localTime = sqlite3_column_double(st, 6);
    r.errorCode = sqlite3_column_int(st, 7);
    r.errorMessage = sqlite3_column_string(st, 8);
    r.autoReply = sqlite3_column_int(st, 9) != 0;
    r.offline = sqlite3_column_int(st, 10) != 0;
    r.text = sqlite3_column_string(st, 11);
    r.outgoingState = sqlite3_column_int(st, 12);
    r.parseState = sqlite3_column_int(st, 13);
    r.isFile = sqlite3_column_int(st, 14) != 0;
    r.token = sqlite3_column_string(st, 15);
    r.fileName = sqlite3_column_string(st, 16);
    r.length = sqlite3_column_int64(st, 17);
    r.completed = sqlite3_column_int64(st, 18);
    r.fileState = sqlite3_column_int(st, 19);
    r.path = sqlite3_column_string(st, 20);
    r.isLink = sqlite3_column_int(st, 21) != 0;
    r.link = sqlite3_column_string(st, 22);
    r.threadId = sqlite3_column_string(st, 23);
    return r;
}

QString storePath(int which)
{
    return gHome + QStringLiteral("/store%1.sql").arg(which);
}

sqlite3* db()
{
    return SQL::persistence()->connection();
}

// Makes the store of that size the shared one.
void openStore(const QString& path)
{
    if (gOpenPath == path)
        return;
    SQL::setPersistence(std::make_unique<Persistence>(path));
    gOpenPath = path;
}

// Fills a store of `chats` chats, each with kPerChat messages spread over the table, in one
// transaction of bare prepared inserts.
void buildStore(int which)
{
    const int chats = kChats[which];
    SQL::setPersistence(std::make_unique<Persistence>(storePath(which)));
    sqlite3_exec(db(), "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db(), kInsertSQL, -1, &st, nullptr);
    const int total = chats * kPerChat;
    for (int id = 1; id <= total; ++id) {
        bindRow(st, sampleRow(id, (id - 1) % chats + 1));
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db(), "COMMIT", nullptr, nullptr, nullptr);
    SQL::setPersistence(nullptr);
    gOpenPath.clear();
}

// A chat of the store as the registry has it after launch: its count known, no window.
void BM_OpenChatPage(benchmark::State& state)
{
    const int which = int(state.range(0));
    openStore(storePath(which));
    int next = 0;
    for (auto _ : state) {
        auto chat = std::make_shared<Chat>();
        chat->setChatID(next++ % kChats[which] + 1);
        chat->lazyLoadWithMessageCount(kPerChat);
        chat->loadMessagesBeforeWithCount(kPage);
        if (chat->loadedMessages().size() != kPage)
            state.SkipWithError("short page");
        benchmark::DoNotOptimize(chat);
    }
    state.SetItemsProcessed(state.iterations() * kPage);
}

// The same query, prepared once and run bare, its rows read into plain values.
void BM_RawPage(benchmark::State& state)
{
    const int which = int(state.range(0));
    openStore(storePath(which));
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db(), kPageSQL, -1, &st, nullptr);
    int next = 0;
    for (auto _ : state) {
        const int chatID = next++ % kChats[which] + 1;
        std::vector<Row> page;
        page.reserve(kPage);
        sqlite3_bind_int64(st, 1, chatID);
        sqlite3_bind_int64(st, 2, 2147483647);
        while (sqlite3_step(st) == SQLITE_ROW)
            page.push_back(readRow(st));
        sqlite3_reset(st);
        if (page.size() != kPage)
            state.SkipWithError("short page");
        benchmark::DoNotOptimize(page);
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * kPage);
}

int gNextID = 100000000;

void BM_StoreMessages(benchmark::State& state)
{
    openStore(storePath(2));
    std::vector<std::shared_ptr<InstantMessage>> messages;
    for (int i = 0; i < kInsertBatch; ++i) {
        const Row r = sampleRow(i + 1, i % 10 + 1);
        auto m = std::make_shared<InstantMessage>();
        m->setChatID(r.chatID);
        m->setServerMessageId(r.serverMessageId);
        m->setBuddyUsername(r.username);
        m->setOutgoing(r.outgoing);
        m->setServerTime(QDateTime::fromMSecsSinceEpoch(qint64(r.serverTime * 1000), Qt::UTC));
        m->setLocalTime(QDateTime::fromMSecsSinceEpoch(qint64(r.localTime * 1000), Qt::UTC));
        m->setText(r.text);
        messages.push_back(std::move(m));
    }
    for (auto _ : state) {
        sqlite3_exec(db(), "BEGIN", nullptr, nullptr, nullptr);
        for (const auto& m : messages) {
            m->setMessageID(++gNextID);
            m->create();
            DomainPort::store(m);
        }
        sqlite3_exec(db(), "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kInsertBatch);
}

void BM_RawInsertMessages(benchmark::State& state)
{
    openStore(storePath(2));
    std::vector<Row> rows;
    for (int i = 0; i < kInsertBatch; ++i)
        rows.push_back(sampleRow(i + 1, i % 10 + 1));
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db(), kInsertSQL, -1, &st, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db(), "BEGIN", nullptr, nullptr, nullptr);
        for (Row& r : rows) {
            r.messageID = ++gNextID;
            bindRow(st, r);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_exec(db(), "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * kInsertBatch);
}

// Incoming messages as the client stores them: each added to its chat, which writes it into the
// run-loop turn's transaction; the turn's end commits it with the chat's row. Turns of 50 messages
// stand for a flood of several thousand a second, turns of 1,000 for one long read of the socket.
// The 1,000 are one listen answer: before the next listen acknowledges them, the session records
// the stanza it has taken, a write that syncs the disk with every commit before it. Against a
// bare prepared insert of the same rows in one transaction (the argument is only there to pair
// them), both in wall time, the disk's sync included.
void BM_IncomingMessages(benchmark::State& state)
{
    const int turn = int(state.range(0));
    openStore(storePath(2));
    auto account = std::make_shared<UserAccount>(ServiceJabber, QStringLiteral("me@example.org"));
    auto chat = std::static_pointer_cast<Chat>(DomainPort::create(QStringLiteral("chat")));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        for (int i = 0; i < kInsertBatch; ++i) {
            auto m = InstantMessage::initWithUserAccount(account, QStringLiteral("ann.smith"), QString(),
                                                         false, now, kText);
            m->setChatID(chat->chatID());
            m->setServerMessageId(QStringLiteral("s%1").arg(i));
            chat->addMessage(m);
            if (i % turn == turn - 1)
                DomainPort::flush();
        }
        SQL::store(QStringLiteral("handledStanza"), QStringLiteral("bench %1").arg(++gNextID));
    }
    if (DomainPort::unsavedCount() != 0)
        state.SkipWithError("records left unsaved");
    state.SetItemsProcessed(state.iterations() * kInsertBatch);
}

BENCHMARK(BM_OpenChatPage)->Arg(0)->Arg(1);
BENCHMARK(BM_RawPage)->Arg(0)->Arg(1);
BENCHMARK(BM_StoreMessages)->Arg(0);
BENCHMARK(BM_RawInsertMessages)->Arg(0);
BENCHMARK(BM_IncomingMessages)->Arg(50)->Arg(1000)->UseRealTime();
BENCHMARK(BM_RawInsertMessages)->Name("BM_RawInsertMessagesWall")->Arg(50)->Arg(1000)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    gHome = home.path();
    qputenv("PELLUNE_DOCUMENTS_DIR", home.path().toUtf8());
    Log::setLevel(Log::Silent);
    StoreDomainPort::install();
    buildStore(0);
    buildStore(1);

    std::map<std::string, double> times;
    bench::runWithRatios(argc, argv,
                         {{"BM_OpenChatPage", "BM_RawPage", 1.0 / 1.5},
                          {"BM_StoreMessages", "BM_RawInsertMessages", 0.5},
                          {"BM_IncomingMessages", "BM_RawInsertMessagesWall", 0.5, true}},
                         &times, kRepetitions);
    const auto incoming = times.find("BM_IncomingMessages/50/real_time");
    if (incoming != times.end() && incoming->second > 0) {
        // Per iteration of kInsertBatch messages, in nanoseconds.
        const double perSecond = kInsertBatch / (incoming->second * 1e-9);
        std::printf("incoming messages stored: %.0f a second (target >= 5000)%s\n", perSecond,
                    perSecond >= 5000 ? "" : "  BELOW TARGET");
    }
    const auto small = times.find("BM_OpenChatPage/0");
    const auto large = times.find("BM_OpenChatPage/1");
    if (small != times.end() && large != times.end() && small->second > 0) {
        const double growth = large->second / small->second;
        bench::figures().atMost("page of 50: 1,000,000 messages / 10,000 messages", growth, 2.0);
    } else {
        bench::figures().notMeasured("page of 50: 1,000,000 messages / 10,000 messages");
    }
    std::fflush(stdout);
    SQL::setPersistence(nullptr);
    User::resetForTesting();
    return bench::figures().exitCode();
}

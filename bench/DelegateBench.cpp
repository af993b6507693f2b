// The application delegate against the bare libraries in the same run.
// - An incoming message through the server-event hub into a chat that holds 100 stored messages
//   and into one that holds 100,000: the cost per message must stay within 1.3x (nothing reads or
//   scans the chat's history), and is compared with a bare prepared insert of the same row. Each
//   side commits every message on its own; the hub's commit also writes the chat's row.
// - The launch to the end of the delayed load with 5,000 and with 10,000 archived contacts and 200
//   saved chats: the time may grow at most 2.2x, and is compared with decoding the contact archive
//   bare. The 0.25 s pause before the delayed load is left out: its steps run one after the other.
#include "BenchRatio.h"

#include "model/BuddyAccount.h"
#include "model/DomainPort.h"
#include "model/InstantMessage.h"
#include "model/ModelArchive.h"
#include "model/Resource.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/KeyedUnarchiver.h"
#include "platform/core/Paths.h"
#include "session/SessionArchive.h"
#include "shell/PelluneDelegate.h"
#include "store/Persistence.h"
#include "store/SQL.h"
#include "store/StoreDomainPort.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

const int kStored[2] = {100, 100000};
const int kContacts[2] = {5000, 10000};
constexpr int kSavedChats = 200;
constexpr int kAccounts = 5;
const QString kText = QStringLiteral("Are we still on for lunch at noon? I can bring the slides along.");

QString gHome;
std::map<std::string, QString> gFolders;

// Points the documents folder (archives and store) at the named folder.
void useFolder(const std::string& name)
{
    const QString path = gHome + QLatin1Char('/') + QString::fromStdString(name);
    QDir().mkpath(path);
    qputenv("PELLUNE_DOCUMENTS_DIR", path.toUtf8());
    Paths::reset();
    SQL::setPersistence(nullptr);
    User::resetForTesting();
    gFolders[name] = path;
}

sqlite3* db()
{
    return SQL::persistence()->connection();
}

// Makes the store fast and steady for both sizes alike: the cost measured is ours, not the disk's.
void relaxStore()
{
    sqlite3_exec(db(), "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
}

void exec(const char* sql)
{
    sqlite3_exec(db(), sql, nullptr, nullptr, nullptr);
}

void insertChat(int chatID, const QString& key, int messages)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db(),
                       "INSERT INTO Chat (ChatID,BuddyAccountKey,Active,ReadMessagesCount,MessageCount,"
                       "LastMessageTime,CreateTime,FirstMessageID,LastMessageID) VALUES (?,?,1,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    const QByteArray utf8 = key.toUtf8();
    sqlite3_bind_int(st, 1, chatID);
    sqlite3_bind_text(st, 2, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 3, messages);
    sqlite3_bind_int(st, 4, messages);
    sqlite3_bind_double(st, 5, 700000000.0 + chatID);
    sqlite3_bind_double(st, 6, 600000000.0 + chatID);
    sqlite3_bind_int(st, 7, messages > 0 ? 1 : 0);
    sqlite3_bind_int(st, 8, messages);
    sqlite3_step(st);
    sqlite3_finalize(st);
}

sqlite3_stmt* prepareMessageInsert()
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        db(),
        "INSERT INTO Message (MessageID,ChatID,MessageNo,Username,Outgoing,ServerTime,LocalTime,"
        "Message,OutgoingState,ParseState) VALUES (?,?,?,?,0,?,?,?,0,1)",
        -1, &st, nullptr);
    return st;
}

void bindMessage(sqlite3_stmt* st, int id, int chatID)
{
    static const QByteArray text = kText.toUtf8();
    const QByteArray serverId = "s" + QByteArray::number(id);
    sqlite3_bind_int(st, 1, id);
    sqlite3_bind_int(st, 2, chatID);
    sqlite3_bind_text(st, 3, serverId.constData(), int(serverId.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, "bob", 3, SQLITE_STATIC);
    sqlite3_bind_double(st, 5, 1700000000.0 + id);
    sqlite3_bind_double(st, 6, 1700000000.0 + id);
    sqlite3_bind_text(st, 7, text.constData(), int(text.size()), SQLITE_STATIC);
}

// The accounts and contacts archived by the delegate's own saves.
void writeArchives(int contacts)
{
    PelluneDelegate writer;
    writer.loadUserAccounts();
    writer.loadBuddyAccounts();
    QList<std::shared_ptr<UserAccount>> accounts;
    for (int a = 0; a < kAccounts; ++a)
        accounts.append(user().userAccountFromKey(QStringLiteral("aim:owner%1").arg(a)));
    for (int c = 0; c < contacts; ++c) {
        auto state =
            std::make_shared<BuddyAccount>(accounts.at(c % kAccounts), QStringLiteral("buddy%1").arg(c));
        state->addGroup(QStringLiteral("Group %1").arg(c % 40));
        state->setNickname(QStringLiteral("Buddy Number %1").arg(c));
        if (c % 3 == 0)
            state->addResource(QStringLiteral("desk"), 4);
        user().updateBuddyAccountForKey(state->key(), state);
    }
    writer.saveBL();
}

void buildLaunchFolder(int which)
{
    useFolder("launch" + std::to_string(which));
    writeArchives(kContacts[which]);
    SQL::persistence();
    exec("BEGIN");
    for (int chat = 1; chat <= kSavedChats; ++chat) {
        const int contact = chat * 7;
        insertChat(chat, QStringLiteral("aim:owner%1|buddy%2").arg(contact % kAccounts).arg(contact), 0);
    }
    exec("COMMIT");
    SQL::setPersistence(nullptr);
}

void buildHubFolder(int which)
{
    useFolder("hub" + std::to_string(which));
    {
        PelluneDelegate writer;
        writer.loadUserAccounts();
        writer.loadBuddyAccounts();
        auto alice = user().userAccountFromKey(QStringLiteral("aim:alice"));
        auto bob = std::make_shared<BuddyAccount>(alice, QStringLiteral("bob"));
        user().updateBuddyAccountForKey(bob->key(), bob);
        writer.saveBL();
    }
    SQL::persistence();
    exec("BEGIN");
    insertChat(1, QStringLiteral("aim:alice|bob"), kStored[which]);
    sqlite3_stmt* st = prepareMessageInsert();
    for (int id = 1; id <= kStored[which]; ++id) {
        bindMessage(st, id, 1);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec("COMMIT");
    SQL::setPersistence(nullptr);
}

// The delegate of a hub folder, its accounts, contacts and chats loaded.
std::unique_ptr<PelluneDelegate> gHub;
int gHubWhich = -1;

void openHub(int which)
{
    if (gHubWhich == which)
        return;
    gHub.reset();
    useFolder("hub" + std::to_string(which));
    relaxStore();
    gHub = std::make_unique<PelluneDelegate>();
    gHub->loadUserAccounts();
    gHub->loadBuddyAccounts();
    gHub->loadSavedChats();
    QCoreApplication::processEvents();
    gHubWhich = which;
}

void BM_HubMessage(benchmark::State& state)
{
    const int which = int(state.range(0));
    openHub(which);
    const auto alice = user().existingUserAccountFromKey(QStringLiteral("aim:alice"));
    for (auto _ : state) {
        auto message = InstantMessage::initWithUserAccount(alice, QStringLiteral("bob"), QString(), false,
                                                           QDateTime::currentDateTimeUtc(), kText);
        gHub->serverEvents().messageReceived(message);
        // The deferred stores of the chat row run on the next turn; then each message is committed
        // on its own, as the bare insert's are: how many a turn's commit happened to hold made the
        // figure swing five times either way.
        QCoreApplication::processEvents();
        DomainPort::flush();
    }
    state.SetItemsProcessed(state.iterations());
}

int gNextID = 50000000;

void BM_RawMessageInsert(benchmark::State& state)
{
    openHub(int(state.range(0)));
    sqlite3_stmt* st = prepareMessageInsert();
    for (auto _ : state) {
        bindMessage(st, ++gNextID, 1);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations());
}

void BM_LaunchToLoaded(benchmark::State& state)
{
    gHub.reset();
    gHubWhich = -1;
    const int which = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        useFolder("launch" + std::to_string(which));
        auto delegate = std::make_unique<PelluneDelegate>();
        state.ResumeTiming();
        delegate->applicationDidFinishLaunching();
        delegate->loadBuddyAccounts();
        delegate->loadSavedChats();
        delegate->initializeConnectionAndLoginAccounts();
        const bool loaded = delegate->isLoaded() && user().buddyAccountCount() == kContacts[which] &&
                            user().viewableChatCount() == kSavedChats;
        state.PauseTiming();
        if (!loaded) {
            state.SkipWithError("not loaded");
            break;
        }
        delegate.reset();
        state.ResumeTiming();
    }
}

// The contact archive decoded bare, and the chat rows read bare.
void BM_RawLaunchReads(benchmark::State& state)
{
    const int which = int(state.range(0));
    const QString folder = gHome + QStringLiteral("/launch") + QString::number(which);
    QFile file(folder + QStringLiteral("/pelluneIMBuddies"));
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    for (auto _ : state) {
        state.PauseTiming();
        useFolder("launch" + std::to_string(which));
        {
            PelluneDelegate accounts;
            accounts.loadUserAccounts();
        }
        state.ResumeTiming();
        auto root = KeyedUnarchiver::fromData(bytes).decodeRoot();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db(), "SELECT ChatID,BuddyAccountKey,MessageCount FROM Chat WHERE Active<>0", -1,
                           &st, nullptr);
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(root);
        if (!root || rows != kSavedChats) {
            state.SkipWithError("not read");
            break;
        }
    }
}

BENCHMARK(BM_HubMessage)->Arg(0)->Arg(1)->MinTime(1.0);
BENCHMARK(BM_RawMessageInsert)->Arg(0)->Arg(1)->MinTime(1.0);
BENCHMARK(BM_LaunchToLoaded)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawLaunchReads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

bool reportGrowth(const std::map<std::string, double>& times, const char* name, const char* what,
                  double limit)
{
    // Run names carry their argument and options: "BM_x/0/min_time:1.000".
    const auto find = [&](const char* argument) {
        const std::string prefix = std::string(name) + argument;
        for (auto it = times.begin(); it != times.end(); ++it)
            if (it->first == prefix || it->first.rfind(prefix + "/", 0) == 0)
                return it;
        return times.end();
    };
    const auto small = find("/0");
    const auto large = find("/1");
    if (small == times.end() || large == times.end() || small->second <= 0) {
        bench::figures().notMeasured(what);
        return false;
    }
    return bench::figures().atMost(what, large->second / small->second, limit);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    gHome = home.path();
    Log::setLevel(Log::Silent);
    StoreDomainPort::install();
    registerModelArchiveClasses();
    registerSessionArchiveClasses();
    for (int which = 0; which < 2; ++which) {
        buildHubFolder(which);
        buildLaunchFolder(which);
    }

    std::map<std::string, double> times;
    bench::runWithRatios(
        argc, argv,
        {{"BM_HubMessage", "BM_RawMessageInsert", 0.15}, {"BM_LaunchToLoaded", "BM_RawLaunchReads", 0.5}},
        &times);
    gHub.reset();
    reportGrowth(times, "BM_HubMessage", "incoming message: chat of 100,000 / chat of 100", 1.3);
    reportGrowth(times, "BM_LaunchToLoaded", "launch to loaded: 10,000 contacts / 5,000 contacts", 2.2);
    std::fflush(stdout);
    SQL::setPersistence(nullptr);
    User::resetForTesting();
    return bench::figures().exitCode();
}

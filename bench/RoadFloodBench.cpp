// The real client program against the real simulator program on loopback, with one chat open on
// screen: a flood of messages from ten contacts sent as fast as the bare store takes them, then a
// backlog of as many queued at once (one listen answer). Each is timed from the simulator's first
// message to the last one stored (the client's listen acknowledges it) and shown (its balloon is
// still in the open chat's transcript); the rate is set beside the bare store's own rate measured in the
// same run: a model chat storing the same messages in turns of 50, as the client's turns do. The
// longest event of the client's main loop during each is a second figure. The client runs at a
// user's default log level, and after each such round the flood once more at debug level, whose
// rate may cost at most a tenth.
#include "ClientProgram.h"
#include "DriveSupport.h"
#include "Figures.h"
#include "SimProgram.h"

#include "foundation/Log.h"
#include "model/Chat.h"
#include "model/DomainPort.h"
#include "model/InstantMessage.h"
#include "model/Service.h"
#include "model/UserAccount.h"
#include "store/Persistence.h"
#include "store/SQL.h"
#include "store/StoreDomainPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int kMessages = 100000;
constexpr int kSenders = 10;
constexpr int kRuns = 3;
constexpr int kStoreTurn = 50;
constexpr int kStoreAnswer = 1000;
constexpr double kLeastRate = 20000;
constexpr double kShareOfStore = 0.5;
constexpr double kLongestFloodMs = 50;
constexpr double kLongestBacklogMs = 100;
constexpr double kDebugLogCost = 0.9;
constexpr std::chrono::milliseconds kPatience{300000};
const QString kUser = QStringLiteral("me@jabber.example");
const QString kAccount = QStringLiteral("jabber:") + kUser;

int messages()
{
    // A smaller count for a look with a profiler.
    const int asked = qEnvironmentVariableIntValue("PELLUNE_FLOOD_MESSAGES");
    return asked > 0 ? asked : kMessages;
}

QByteArray scenario()
{
    QJsonArray contacts;
    for (int i = 0; i < kSenders; ++i)
        contacts.append(QJsonObject{{QStringLiteral("user"), QStringLiteral("peer%1@jabber.example").arg(i)},
                                    {QStringLiteral("nickname"), QStringLiteral("Peer %1").arg(i)},
                                    {QStringLiteral("groups"), QJsonArray{QStringLiteral("Friends")}},
                                    {QStringLiteral("mode"), QStringLiteral("available")}});
    const QJsonObject account{{QStringLiteral("service"), QStringLiteral("jabber")},
                              {QStringLiteral("user"), kUser},
                              {QStringLiteral("password"), QStringLiteral("secret")},
                              {QStringLiteral("contacts"), contacts}};
    return QJsonDocument(QJsonObject{{QStringLiteral("accounts"), QJsonArray{account}}}).toJson();
}

// Messages a second the bare store takes: incoming messages added to a model chat, each turn's
// 50 committed together, and every listen answer's 1,000 followed by the write of the stanza
// taken, as the client stores what comes in.
double bareStoreRate(int count)
{
    QTemporaryDir home;
    SQL::setPersistence(std::make_unique<Persistence>(home.filePath(QStringLiteral("PelluneIM.sql"))));
    auto account = std::make_shared<UserAccount>(ServiceJabber, kUser);
    auto chat = std::static_pointer_cast<Chat>(DomainPort::create(QStringLiteral("chat")));
    DomainPort::flush();
    const QString text = QStringLiteral("flood %1");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        auto m = InstantMessage::initWithUserAccount(account, QStringLiteral("peer0@jabber.example"), QString(),
                                                     false, now, text.arg(i));
        m->setChatID(chat->chatID());
        m->setServerMessageId(QStringLiteral("flood-%1").arg(i));
        chat->addMessage(m);
        if (i % kStoreTurn == kStoreTurn - 1)
            DomainPort::flush();
        if (i % kStoreAnswer == kStoreAnswer - 1)
            SQL::store(QStringLiteral("handledStanza"), QString::number(i));
    }
    DomainPort::flush();
    SQL::store(QStringLiteral("handledStanza"), QString::number(count));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    chat.reset();
    SQL::setPersistence(nullptr);
    return count / seconds;
}

bool fail(const char* what, ClientProgram& client, SimProgram& sim)
{
    std::fprintf(stderr, "road flood: %s\non screen: %s\nclient output:\n%s\nsimulator:\n%s\n", what,
                 qPrintable(client.labels().join(QStringLiteral(" | "))), qPrintable(client.output()),
                 qPrintable(sim.log()));
    return false;
}

struct Taken {
    double rate = 0;      // messages a second, stored and shown
    double longestMs = 0; // the longest event of the client's main loop meanwhile
};

// The last stanza id acknowledged and the last queued, on the account's session.
std::pair<int, int> acked(SimProgram& sim)
{
    const QStringList numbers = sim.ask(QStringLiteral("acked ") + kAccount).split(QLatin1Char(' '));
    return numbers.size() == 2 ? std::pair{numbers[0].toInt(), numbers[1].toInt()} : std::pair{-1, -1};
}

// `count` messages at `perSecond` (0: at once), until the last is stored and shown.
std::optional<Taken> take(ClientProgram& client, SimProgram& sim, const QString& prefix, int count, int perSecond)
{
    const int before = acked(sim).second;
    if (before < 0 || client.longestEventMs() < 0)
        return std::nullopt;
    QElapsedTimer timer;
    timer.start();
    if (sim.ask(QStringLiteral("flood %1 %2 %3 %4 %5").arg(kAccount).arg(kSenders).arg(count).arg(perSecond).arg(prefix)) !=
        QLatin1String("ok"))
        return std::nullopt;
    const QString last = QStringLiteral("label %1 %2").arg(prefix).arg(count - 1);
    bool stored = false;
    bool shown = false;
    double storedSeconds = 0;
    ptest::waitUntil(
        [&] {
            if (!stored) {
                stored = acked(sim).first >= before + count;
                storedSeconds = double(timer.nsecsElapsed()) / 1e9;
            }
            if (stored) {
                // On screen and still, as a user sees it, not on its way in.
                const QJsonObject view = client.ask(last);
                shown = view.value(QStringLiteral("found")).toBool() &&
                        !view.value(QStringLiteral("animating")).toBool();
            }
            return shown || !client.running();
        },
        kPatience);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double longest = client.longestEventMs();
    if (!shown)
        return std::nullopt;
    // For a look at what was timed, where the caller keeps artifacts.
    if (qEnvironmentVariableIsSet("PELLUNE_TEST_ARTIFACTS"))
        client.screenshot(QStringLiteral("bench-%1").arg(prefix));
    std::printf("%s: %d messages stored and shown in %.2f s (stored in %.2f s), %.0f a second; longest event %.1f ms\n",
                qPrintable(prefix), count, seconds, storedSeconds, count / seconds, longest);
    std::fflush(stdout);
    return Taken{count / seconds, longest};
}

struct Rounds {
    std::vector<double> store, floodRate, floodLongest, backlogRate, backlogLongest, debugRate;
};

bool runClient(const QString& scenarioPath, const QString& logLevel, int round, Rounds& rounds)
{
    ClientProfile profile;
    SimProgram sim;
    ClientProgram client{profile};
    client.withoutTextChecks();
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        client.drawOnDisplay();
    if (!profile.valid() || !sim.start(scenarioPath) || !profile.writeSettings(sim.bootstrapUrl(), logLevel) ||
        !profile.addAccount(kAccount, "secret") || !client.start())
        return fail("the programs did not start", client, sim);
    if (client.waitForLabel(QStringLiteral("Peer 0")).isEmpty() || !client.clickLabel(QStringLiteral("Peer 0")) ||
        client.waitForLabel(QStringLiteral("...")).isEmpty())
        return fail("the chat with the first sender did not open", client, sim);
    const int count = messages();
    const bool debug = !logLevel.isEmpty();
    if (debug) {
        const double store = bareStoreRate(count / 2);
        const std::optional<Taken> flood =
            take(client, sim, QStringLiteral("debug%1").arg(round), count, int(store));
        if (!flood)
            return fail("the flood at debug level was not stored and shown", client, sim);
        rounds.debugRate.push_back(flood->rate);
        return true;
    }
    const double store = bareStoreRate(count / 2);
    std::printf("bare store: %.0f messages a second\n", store);
    rounds.store.push_back(store);
    const std::optional<Taken> flood = take(client, sim, QStringLiteral("flood%1").arg(round), count, int(store));
    if (!flood)
        return fail("the flood was not stored and shown", client, sim);
    rounds.floodRate.push_back(flood->rate);
    rounds.floodLongest.push_back(flood->longestMs);
    const std::optional<Taken> backlog = take(client, sim, QStringLiteral("backlog%1").arg(round), count, 0);
    if (!backlog)
        return fail("the backlog was not stored and shown", client, sim);
    rounds.backlogRate.push_back(backlog->rate);
    rounds.backlogLongest.push_back(backlog->longestMs);
    client.kill();
    sim.kill();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    Log::setLevel(Log::Silent);
    StoreDomainPort::install();
    const QString path = folder.filePath(QStringLiteral("flood.scenario"));
    QFile file(path);
    const QByteArray bytes = scenario();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 1;
    file.close();

    // The debug rounds alternate with the default ones, so a change of the machine's load meets both.
    Rounds rounds;
    for (int round = 0; round < kRuns; ++round) {
        if (!runClient(path, QString(), round, rounds) || !runClient(path, QStringLiteral("1"), round, rounds))
            return 1;
    }
    const double store = bench::median(rounds.store);
    const double flood = bench::median(rounds.floodRate);
    const double backlog = bench::median(rounds.backlogRate);
    const int count = messages();
    const std::string what = ", " + std::to_string(count) + " messages, stored and shown";
    bench::figures().shown("bare store, messages a second", store);
    bench::figures().atLeast("flood" + what + ", messages a second", flood, std::max(kLeastRate, kShareOfStore * store));
    bench::figures().atLeast("backlog" + what + ", messages a second", backlog,
                             std::max(kLeastRate, kShareOfStore * store));
    bench::figures().atMost("flood, longest event of the client's main loop, ms", bench::median(rounds.floodLongest),
                            kLongestFloodMs);
    bench::figures().atMost("backlog, longest event of the client's main loop, ms",
                            bench::median(rounds.backlogLongest), kLongestBacklogMs);
    bench::figures().atLeast("flood at debug log level / at the default level, rate",
                             bench::median(rounds.debugRate) / flood, kDebugLogCost);
    return bench::figures().exitCode();
}

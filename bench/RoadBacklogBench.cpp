// The real client program against the real simulator program. While the client is stopped
// (SIGSTOP, as a laptop suspended) the server queues a backlog for it in one answer: 700 messages
// of 50,000 characters, more than one body may be inflated to whole, and 200,000 short ones.
// Once it is woken and its store holds every message, the program's peak resident memory (VmHWM)
// is read against its limit; how long the storing took is shown.
#include "ClientProgram.h"
#include "DriveSupport.h"
#include "Figures.h"
#include "SimProgram.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {

constexpr std::chrono::milliseconds kStoredPatience{900000};
// Each figure is the median of this many starts of the program.
constexpr int kRuns = 3;
const QString kUser = QStringLiteral("me@jabber.example");
const QString kAccount = QStringLiteral("jabber:me@jabber.example");
const QString kPeer = QStringLiteral("c0@jabber.example");

// A line of the program's status, in MB: "VmHWM" the peak, "VmRSS" now.
double statusMb(qint64 pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

int storedIncoming(const QString& database)
{
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM Message WHERE Outgoing=0", -1, &statement,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

struct Run {
    double peakMb = 0;
    double storedSeconds = 0;
};

std::optional<Run> measure(const QString& scenarioPath, int messages, int length)
{
    ClientProfile profile;
    SimProgram sim;
    ClientProgram client{profile};
    const auto fail = [&](const char* what) {
        std::fprintf(stderr, "road backlog: %s\nclient output:\n%s\nsimulator:\n%s\n", what,
                     qPrintable(client.output()), qPrintable(sim.log()));
        return std::nullopt;
    };
    if (!profile.valid() || !sim.start(scenarioPath) || !profile.writeSettings(sim.bootstrapUrl()) ||
        !profile.addAccount(kAccount, "secret") || !client.start())
        return fail("the programs did not start");
    if (!ptest::waitUntil([&] { return sim.listening(kAccount); }))
        return fail("not signed on at launch");
    const pid_t pid = pid_t(client.processId());
    ::kill(pid, SIGSTOP);
    const QString queued =
        sim.ask(QStringLiteral("backlog %1 %2 %3 %4").arg(kAccount, kPeer).arg(messages).arg(length));
    QElapsedTimer woken;
    woken.start();
    ::kill(pid, SIGCONT);
    if (queued != QLatin1String("ok"))
        return fail("the simulator did not queue the backlog");
    const QString database = QDir(profile.documentsPath()).filePath(QStringLiteral("PelluneIM.sql"));
    // PELLUNE_BENCH_TRACE: the store's count and the resident memory as the backlog goes in.
    const bool trace = qEnvironmentVariableIsSet("PELLUNE_BENCH_TRACE");
    QElapsedTimer sampled;
    sampled.start();
    if (!ptest::waitUntil(
            [&] {
                const int stored = storedIncoming(database);
                if (trace && sampled.elapsed() >= 2000) {
                    sampled.restart();
                    std::fprintf(stderr, "%.1f s: %d stored, %.0f MB resident\n",
                                 double(woken.elapsed()) / 1000.0, stored, statusMb(pid, "VmRSS"));
                }
                return stored >= messages || !client.running();
            },
            kStoredPatience) ||
        !client.running())
        return fail("the backlog was not stored");
    Run run;
    run.storedSeconds = double(woken.elapsed()) / 1000.0;
    if (!ptest::waitUntil(
            [&] { return sim.ask(QStringLiteral("queued ") + kAccount) == QLatin1String("0"); }))
        return fail("the backlog was not acknowledged");
    run.peakMb = statusMb(client.processId(), "VmHWM");
    client.kill();
    sim.kill();
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    const QString scenarioPath = folder.filePath(QStringLiteral("one-contact.scenario"));
    QFile file(scenarioPath);
    const QByteArray scenario = ptest::rosterScenario(1, kUser, QStringLiteral("Friends"));
    if (!file.open(QIODevice::WriteOnly) || file.write(scenario) != scenario.size())
        return 1;
    file.close();

    struct Case {
        const char* what;
        int messages;
        int length;
        double limitMb;
    };
    // The answer inflates to the texts and about 110 bytes of markup around each. Past the read
    // (BacklogReadBench: a few MB at most), what the peak adds is what the chat keeps of every
    // message it took.
    const Case cases[] = {
        {"700 messages of 50,000 characters (35 MB of text)", 700, 50000, 170},
        {"200,000 messages of 20 characters (about 25 MB inflated)", 200000, 20, 330},
    };
    for (const Case& one : cases) {
        std::vector<double> peaks, seconds;
        for (int run = 0; run < kRuns; ++run) {
            const std::optional<Run> measured = measure(scenarioPath, one.messages, one.length);
            if (!measured)
                return 1;
            peaks.push_back(measured->peakMb);
            seconds.push_back(measured->storedSeconds);
        }
        const std::string what = std::string("backlog of ") + one.what;
        bench::figures().shown(what + ", seconds until stored: median", bench::median(seconds));
        bench::figures().atMost(what + ", peak memory (VmHWM), MB: median", bench::median(peaks),
                                one.limitMb);
    }
    return bench::figures().exitCode();
}

// A 50 MiB file sent and received on file channels over loopback, against a bare QTcpSocket
// copying the same bytes to and from the same peer process in the same run (a file sent from
// memory, as the channel sends it; a received file synced to disk at its end, as the client's
// is). The relay simulator
// runs in a child process, so the memory printed is the client's own; the bare copy goes to a
// sink in that process that keeps the bytes as the simulator does.
#include "Figures.h"
#include "RelaySim.h"

#include "foundation/Log.h"
#include "model/FileTransfer.h"
#include "model/MessageChat.h"
#include "model/UserAccount.h"
#include "platform/core/RunLoop.h"
#include "session/HttpConnection.h"
#include "session/Packet.h"
#include "session/PacketResponseHandler.h"
#include "session/ReceiveFileTransfer.h"
#include "session/SendFileTransfer.h"
#include "session/ZWError.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

// The size must stay a whole multiple of kChunk: both file builders loop kFileSize / kChunk times,
// here 52,428,800 / 262,144 = 200. A remainder would be left out of the data, while the sink and
// the bare receive still wait for the full kFileSize bytes.
constexpr qint64 kFileSize = 50 * 1024 * 1024;
constexpr qint64 kChunk = 256 * 1024;
// Each way runs this often; the fastest run counts, since the machine may be busy with others.
constexpr int kRuns = 3;
// Near what the channels reach (about 0.8 to 1.0 of the bare copy each way), with room for noise.
constexpr double kLeastSpeed = 0.65;
const QString kHost = QStringLiteral("127.0.0.1");

// The index is the generator's seed, so the same index gives the same bytes in either process. The
// peer builds its copy in memory and the client writes its own to disk without the content having
// to cross the pipe.
QByteArray chunkOf(qint64 index)
{
    // Leaving the buffer unset costs nothing here because the fill covers all of it: 262,144 / 4 =
    // 65,536 words of four bytes. kChunk has to stay divisible by 4 for that to hold.
    QByteArray bytes(kChunk, Qt::Uninitialized);
    QRandomGenerator generator(static_cast<quint32>(index));
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), kChunk / 4);
    return bytes;
}

QByteArray wholeFile()
{
    QByteArray bytes;
    // Reserving the full size first keeps the 200 appends from growing and copying the buffer
    // again and again.
    bytes.reserve(kFileSize);
    for (qint64 i = 0; i < kFileSize / kChunk; ++i)
        bytes += chunkOf(i);
    return bytes;
}

// ---- the peer process -------------------------------------------------------------------------

// The simulator, a sink that reads and drops a file's bytes, and a source that writes them.
[[noreturn]] void runPeer(int argc, char** argv, int out)
{
    QCoreApplication app(argc, argv);
    SimScenario scenario;
    SimAccount alice{.service = QStringLiteral("aim"),
                     .user = QStringLiteral("alice"),
                     .password = QStringLiteral("secret")};
    alice.contacts.append(SimContact{.user = QStringLiteral("bob")});
    scenario.accounts.append(alice);
    RelaySim sim;
    sim.loadScenario(scenario);
    QTcpServer sink;
    QTcpServer source;
    // _exit leaves without running the exit handlers or flushing the stdio buffers copied from the
    // parent. The parent then reads end of file instead of the ports, its sscanf does not reach 3,
    // and the program returns 1.
    if (!sim.start() || !sink.listen(QHostAddress::LocalHost) || !source.listen(QHostAddress::LocalHost))
        _exit(1);
    // The handlers below capture this and the servers by reference. That holds because this
    // function never returns: it runs the event loop and then leaves through _exit.
    const QByteArray data = wholeFile();
    // Signing on triggers the offers, one for each receive run, sent back as a single line such as
    // "TOKENS a b c". The client signs on only after it has read the ports, so this line always
    // follows that one in the pipe.
    QObject::connect(&sim, &RelaySim::sessionStarted, [&](const QString&) {
        QByteArray line = "TOKENS";
        for (int i = 0; i < kRuns; ++i)
            line += ' ' + sim.offerFile(QStringLiteral("aim:alice"), QStringLiteral("bob"),
                                        QStringLiteral("big.bin"), data)
                              .toUtf8();
        line += '\n';
        (void)!write(out, line.constData(), static_cast<size_t>(line.size()));
    });
    // The sink keeps what it reads, as the simulator keeps an uploaded file.
    QObject::connect(&sink, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = sink.nextPendingConnection();
        auto kept = std::make_shared<QByteArray>();
        kept->reserve(kFileSize);
        QObject::connect(s, &QTcpSocket::readyRead, [s, kept] {
            kept->append(s->readAll());
            // Closing once the last byte is in serves as the acknowledgement: the bare sender
            // stops its clock on the disconnect, so its time covers delivery and not just handing
            // bytes to the kernel.
            if (kept->size() >= kFileSize) {
                s->disconnectFromHost();
                *kept = QByteArray();
            }
        });
    });
    QObject::connect(&source, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = source.nextPendingConnection();
        // The whole file is queued at once. disconnectFromHost closes only after the pending bytes
        // are written, so the next line does not cut the file short.
        s->write(data);
        s->disconnectFromHost();
    });
    // The order simulator, sink, source is what main's sscanf expects. The three already listen at
    // this point, so the client may connect as soon as it has the line.
    const QByteArray ports = QByteArray::number(sim.port()) + " " + QByteArray::number(sink.serverPort()) +
                             " " + QByteArray::number(source.serverPort()) + "\n";
    (void)!write(out, ports.constData(), static_cast<size_t>(ports.size()));
    app.exec();
    _exit(0);
}

// ---- the client -------------------------------------------------------------------------------

FILE* peerOut = nullptr;
int simPort = 0, sinkPort = 0, sourcePort = 0;
QString sessionToken;
QStringList offerTokens;
QString sendFilePath;
// These maps are keyed by the name passed to record, and main looks the results up by the same
// strings. A benchmark that did not run has no entry in runSeconds and is reported as not
// measured.
std::map<std::string, std::vector<double>> runSeconds;
std::map<std::string, double> peakMiB;
std::map<std::string, double> growthMiB; // the peak above the size at the start of the run

// Blocks until the peer has written a line, and gives an empty string at end of file. One call
// returns at most 255 characters, so the ports line and the tokens line each have to fit in that.
std::string peerLine()
{
    char line[256] = {};
    return std::fgets(line, sizeof line, peerOut) ? std::string(line) : std::string();
}

// The process's resident high-water mark, in MiB; resettable on Linux.
double peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The kernel gives the value in kB, so 61,440 kB becomes 60 MiB. A missing file or field gives
    // -1 rather than 0, which could pass for a real reading.
    const QRegularExpression hwm(QStringLiteral("VmHWM:\\s+(\\d+) kB"));
    const auto match = hwm.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : -1;
}

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const auto match = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+) kB"))
                           .match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : -1;
}

double residentAtStart = 0;

// Starts a new high-water mark at the current size.
void resetPeak()
{
    // On Linux, writing 5 to clear_refs resets the resident high-water mark. Without it, each run
    // would report the highest peak of all the runs before it.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    residentAtStart = residentMiB();
}

// Just enough of a chat to name the two ends of a sent file: the signed-on account and bob, the
// contact the peer's scenario gives alice.
class Chat : public MessageChat {
public:
    explicit Chat(std::shared_ptr<UserAccount> account) : account_(std::move(account)) {}
    bool isGroupChat() const override { return false; }
    std::shared_ptr<UserAccount> userAccount() const override { return account_; }
    QString buddyUsername() const override { return QStringLiteral("bob"); }
    QString room() const override { return {}; }

private:
    std::shared_ptr<UserAccount> account_;
};

// Both outcomes set ended, but only a response sets packet. After the wait, a null packet
// therefore means the request failed, which is how signOn tells the two apart.
struct Answer : PacketResponseHandler {
    std::shared_ptr<Packet> packet;
    bool ended = false;
    double timeoutSecs() const override { return 60; }
    void packetResponseReceived(const std::shared_ptr<Packet>& p) override
    {
        packet = p;
        ended = true;
    }
    void errorOccurred(const std::shared_ptr<ZWError>&) override { ended = true; }
};

// Runs the event loop in the calling thread, since the sockets deliver their signals through it.
// There is no time limit of its own, so a condition has to cover failure as well as success, as
// transferEnded does.
void waitFor(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

bool transferEnded(const FileTransfer& t)
{
    return t.state() == FileTransfer::StateDone || t.state() == FileTransfer::StateFailed;
}

std::shared_ptr<UserAccount> me()
{
    static const auto account = std::make_shared<UserAccount>(ServiceAIM, QStringLiteral("alice"));
    return account;
}

// Expects resetPeak to have run at the start of the same run, since growth is taken against
// residentAtStart. Times are all kept for the median, while memory keeps only the largest run.
// With 50 MiB in 0.25 s the counter shows 200 MiB/s.
void record(benchmark::State& state, const char* name, double elapsed, double peak)
{
    runSeconds[name].push_back(elapsed);
    peakMiB[name] = std::max(peakMiB[name], peak);
    growthMiB[name] = std::max(growthMiB[name], peak - residentAtStart);
    state.SetIterationTime(elapsed);
    state.counters["MiB/s"] = kFileSize / (1024.0 * 1024.0) / elapsed;
    state.counters["peakMiB"] = peak;
}

void BM_channelSend(benchmark::State& state)
{
    for (auto _ : state) {
        std::shared_ptr<FileTransfer> t;
        {
            // The file is loaded in a scope of its own and before resetPeak, so neither the disk
            // read nor the loading counts towards the time, and the loaded bytes are already part
            // of the starting size.
            QFile file(sendFilePath);
            file.open(QIODevice::ReadOnly);
            t = FileTransfer::initForSendFile(Chat(me()), QStringLiteral("big.bin"), file.readAll());
        }
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        // The channel is kept in a local so that it lives until the wait below is over.
        auto channel = SendFileTransfer::initWithFileTransfer(t, kHost, simPort, sessionToken, nullptr);
        waitFor([&] { return transferEnded(*t); });
        const double elapsed = clock.nsecsElapsed() / 1e9;
        if (t->state() != FileTransfer::StateDone)
            state.SkipWithError("send failed");
        record(state, "channelSend", elapsed, peakResidentMiB());
    }
}

void BM_bareSend(benchmark::State& state)
{
    for (auto _ : state) {
        // The file's bytes in memory before the time runs, as the channel's are.
        QByteArray bytes;
        {
            QFile file(sendFilePath);
            file.open(QIODevice::ReadOnly);
            bytes = file.readAll();
        }
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        QTcpSocket socket;
        bool closed = false;
        qint64 sent = 0;
        QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
        // Tops the socket up only while less than 64 KiB is waiting, so at most one 256 KiB chunk
        // is added to that and the queue stays below 320 KiB. Each bytesWritten calls it again
        // until sent reaches the end of the file.
        auto pump = [&] {
            while (sent < bytes.size() && socket.bytesToWrite() < 64 * 1024) {
                const qint64 chunk = std::min<qint64>(kChunk, bytes.size() - sent);
                socket.write(bytes.constData() + sent, chunk);
                sent += chunk;
            }
        };
        // The first call has to come from connected, because bytesWritten is emitted only after
        // something has been written.
        QObject::connect(&socket, &QTcpSocket::connected, pump);
        QObject::connect(&socket, &QTcpSocket::bytesWritten, pump);
        socket.connectToHost(kHost, static_cast<quint16>(sinkPort));
        // The state is tested too because a connection that never came about emits no disconnected
        // signal, and closed alone would then stay false.
        waitFor([&] { return closed || socket.state() == QAbstractSocket::UnconnectedState; });
        record(state, "bareSend", clock.nsecsElapsed() / 1e9, peakResidentMiB());
    }
}

void BM_channelReceive(benchmark::State& state)
{
    for (auto _ : state) {
        // Each run uses up one of the tokens offered at sign-on. When none are left it passes an
        // empty token instead of taking from an empty list.
        auto t = FileTransfer::initForReceiveFile(
            me(), QStringLiteral("bob"), QStringLiteral("big.bin"), kFileSize,
            offerTokens.isEmpty() ? QString() : offerTokens.takeFirst(), QString());
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        auto channel = ReceiveFileTransfer::initWithFileTransfer(t, kHost, simPort, sessionToken, nullptr);
        waitFor([&] { return transferEnded(*t); });
        const double elapsed = clock.nsecsElapsed() / 1e9;
        if (t->state() != FileTransfer::StateDone)
            state.SkipWithError("receive failed");
        record(state, "channelReceive", elapsed, peakResidentMiB());
    }
}

void BM_bareReceive(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        QFile file(dir.filePath(QStringLiteral("in.bin")));
        file.open(QIODevice::WriteOnly);
        QTcpSocket socket;
        qint64 got = 0;
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
            const QByteArray bytes = socket.readAll();
            got += bytes.size();
            file.write(bytes);
        });
        socket.connectToHost(kHost, static_cast<quint16>(sourcePort));
        waitFor([&] { return got >= kFileSize || socket.state() == QAbstractSocket::UnconnectedState; });
        // The same promise the client makes of a received file: on disk before it counts as
        // received, so the ratio compares the copying and not the disk's sync.
        file.flush();
        ::fsync(file.handle());
        file.close();
        record(state, "bareReceive", clock.nsecsElapsed() / 1e9, peakResidentMiB());
    }
}

// One iteration per repetition means each function runs kRuns times in all, which matches the
// number of tokens the peer offers. Manual time makes the library report what record passes to
// SetIterationTime, so the setup before the clock is left out.
BENCHMARK(BM_bareSend)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_channelSend)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bareReceive)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_channelReceive)
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

bool signOn()
{
    auto answer = std::make_shared<Answer>();
    HttpConnection::callHttpUrl(QStringLiteral("http://127.0.0.1:%1").arg(simPort), QStringLiteral("signon"),
                                {{QStringLiteral("accounts"), QStringLiteral("1")},
                                 {QStringLiteral("service0"), QStringLiteral("aim")},
                                 {QStringLiteral("user0"), QStringLiteral("alice")},
                                 {QStringLiteral("password0"), QStringLiteral("secret")}},
                                answer);
    waitFor([&] { return answer->ended; });
    if (!answer->packet)
        return false;
    // The token is cut from the raw answer, whatever attributes its element has. No match leaves
    // the token empty, and sign-on then counts as failed.
    sessionToken = QRegularExpression(QStringLiteral("<sessionToken[^>]*>([^<]+)</sessionToken>"))
                       .match(answer->packet->rawXml())
                       .captured(1);
    return !sessionToken.isEmpty();
}

} // namespace

int main(int argc, char** argv)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return 1;
    // The fork comes before either process creates its QCoreApplication, so each has its own event
    // loop, and the 50 MiB the peer holds do not count in the client's resident size.
    const pid_t peer = fork();
    if (peer == 0) {
        close(pipeEnds[0]);
        runPeer(argc, argv, pipeEnds[1]);
    }
    // The parent has to give up its copy of the write end. Otherwise the pipe would stay open
    // after the peer ended, and peerLine would block instead of seeing end of file.
    close(pipeEnds[1]);
    peerOut = fdopen(pipeEnds[0], "r");

    QTemporaryDir home;
    qputenv("PELLUNE_DOCUMENTS_DIR", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    Log::setLevel(Log::Silent);
    int rc = 1;
    // The order matters: signOn needs simPort from the ports line, and the tokens line read next
    // is written only once a session has started. If either step fails, rc stays 1.
    if (std::sscanf(peerLine().c_str(), "%d %d %d", &simPort, &sinkPort, &sourcePort) == 3 && signOn()) {
        offerTokens = QString::fromStdString(peerLine()).trimmed().split(QLatin1Char(' '));
        // Drops the leading word TOKENS, so the list holds only the tokens.
        offerTokens.removeFirst();
        sendFilePath = home.filePath(QStringLiteral("source.bin"));
        QFile source(sendFilePath);
        source.open(QIODevice::WriteOnly);
        // Written a chunk at a time, so preparing the file needs 256 KiB of content in memory
        // rather than all 50 MiB.
        for (qint64 i = 0; i < kFileSize / kChunk; ++i)
            source.write(chunkOf(i));
        source.close();

        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        std::printf("\nmedian of %d runs each:\n", kRuns);
        for (const auto& [ours, bare] :
             {std::pair{"channelSend", "bareSend"}, {"channelReceive", "bareReceive"}}) {
            const std::string what = std::string(ours) + " / " + bare + " speed";
            if (!runSeconds.count(ours) || !runSeconds.count(bare)) {
                bench::figures().notMeasured(what);
                continue;
            }
            const double mib = kFileSize / (1024.0 * 1024.0);
            const double oursSeconds = bench::median(runSeconds[ours]);
            const double bareSeconds = bench::median(runSeconds[bare]);
            std::printf("%s: %.1f MiB/s, %s: %.1f MiB/s; peak memory %.1f MiB, %.1f MiB above the start "
                        "(bare %.1f MiB, %.1f above) for a %.0f MiB file\n",
                        ours, mib / oursSeconds, bare, mib / bareSeconds, peakMiB[ours], growthMiB[ours],
                        peakMiB[bare], growthMiB[bare], mib);
            // Both ways copy the same size, so the speed ratio is the inverse ratio of the times:
            // 0.20 s bare against 0.25 s on the channel gives 0.8, which meets the 0.65 limit.
            bench::figures().atLeast(what, bareSeconds / oursSeconds, kLeastSpeed);
        }
        rc = bench::figures().exitCode();
    }
    kill(peer, SIGTERM);
    waitpid(peer, nullptr, 0);
    return rc;
}

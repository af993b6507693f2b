// End to end on loopback: the relay simulator delivers 10,000 messages in listen answers of 100
// each and the session hands every message to its delegate. Beside it, the same answers' XML is
// walked by the parser alone, which gives the share of the end-to-end time spent outside parsing
// (the simulator, frames, cipher, inflating, the socket, events and the delegate).
#include "Figures.h"
#include "RelaySim.h"

#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "model/InstantMessage.h"
#include "model/Resource.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/UserDefaults.h"
#include "session/Parser.h"
#include "session/Server.h"
#include "session/ServerDelegate.h"
#include "session/SocketConnection.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// Both benchmarks handle kMessages, 10,000, in every iteration, so their times per iteration can
// be divided by each other in main without scaling.
constexpr int kBatches = 100;
constexpr int kBatchSize = 100;
constexpr int kMessages = kBatches * kBatchSize;

// Everything in a message follows from its index. For i = 10,205 the sender is peer30 (10,205 %
// 37), the hour is 5 (10,205 % 24), the id is 110205 and the time stamp lies 10,205 seconds after
// that of message 0. The text holds an ampersand, which XML cannot carry raw, so each message also
// costs some unescaping.
QString messageXml(int i)
{
    return SimXml::message(
        {.account = QStringLiteral("aim:alice"),
         .from = QStringLiteral("peer%1/home").arg(i % 37),
         .text = QStringLiteral("see you at %1 o'clock, bring the \"maps\" & the tickets").arg(i % 24),
         .msgId = QString::number(100000 + i),
         .ts = 1700000000000LL + i * 1000LL});
}

// The counters only go up and are not reset between iterations, so a waiter has to compare them
// with a target worked out from their value beforehand, as deliver does.
class CountingDelegate : public ServerDelegate {
public:
    int messages = 0;
    int batches = 0;
    int connected = 0;

    void messageReceived(const std::shared_ptr<InstantMessage>& message) override
    {
        // Reading the text and handing its size to the library keeps the compiler from dropping
        // the access as unused.
        benchmark::DoNotOptimize(message->text().size());
        ++messages;
    }
    void callbackReceived() override { ++batches; }
    void accountConnected(const std::shared_ptr<UserAccount>&) override { ++connected; }
    void contactChangesReceived(const QList<std::shared_ptr<BuddyAccount>>&) override {}
    void contactEventReceived(const std::shared_ptr<ContactEvent>&) override {}
    void sendMessageStateUpdate(const std::shared_ptr<SendMessageStateEvent>&) override {}
    void buddyIconEventReceived(const std::shared_ptr<BuddyIconEvent>&) override {}
    void fileTransferRequestReceived(const std::shared_ptr<FileTransferRequest>&) override {}
    void accountStatusChangesReceived(const QList<std::shared_ptr<AccountStatusChangeEvent>>&) override {}
    void accountPropertyChanged(const std::shared_ptr<AccountPropertyChangeEvent>&) override {}
    void infoUpdated(const std::shared_ptr<InfoUpdatedEvent>&) override {}
    void accountDisconnected(const std::shared_ptr<UserAccount>&) override {}
    void accountsDisconnectedOnError(const std::shared_ptr<AccountDisconnectedOnErrorEvent>&) override {}
    void exceptionOccurred(const std::shared_ptr<ZWError>&) override {}
    void chatRoomInviteReceived(const std::shared_ptr<ChatRoomInvite>&) override {}
    void chatRoomEventReceived(const std::shared_ptr<ChatRoomEvent>&) override {}
    void threadInfoReceived(const std::shared_ptr<ThreadInfo>&) override {}
    void threadEventReceived(const std::shared_ptr<ChatRoomEvent>&) override {}
};

// The condition is tested before the clock, so one that already holds returns true without running
// any events. Session makes the simulator and the client's server object on this same thread, so a
// wait that did not process events would hold up the very work it waits for.
template <typename Predicate> bool spinUntil(Predicate done, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// One signed-on session against the simulator, kept for every run.
struct Session {
    // Members are destroyed from the last to the first: the server goes before the delegate it was
    // given a pointer to, and before the simulator it talks to.
    RelaySim sim;
    CountingDelegate delegate;
    std::unique_ptr<Server> server;
    QString token;
    bool ready = false;

    Session()
    {
        SimScenario scenario;
        SimAccount alice;
        alice.service = QStringLiteral("aim");
        alice.user = QStringLiteral("alice");
        alice.password = QStringLiteral("secret");
        scenario.accounts = {alice};
        sim.loadScenario(scenario);
        if (!sim.start())
            return;
        // The server object is not handed the address; it goes through the settings. So the
        // simulator must be listening first, and the preferences are invalidated before the server
        // is made.
        UserDefaults::standardUserDefaults().setObject(sim.bootstrapUrl(), QStringLiteral("bootstrapUrl"));
        Preferences::invalidate();
        auto account = std::make_shared<UserAccount>(ServiceAIM, QStringLiteral("alice"));
        account->setPassword(QStringLiteral("secret"));
        user().addUserAccount(account);
        server = std::make_unique<Server>(&delegate);
        server->loginSingleAccount(account);
        // Being connected is not enough: the first callback must have come in too, so that the
        // sign-on's own traffic is less likely to fall into a timed run. If the wait times out, or
        // the simulator did not start, ready stays false and both benchmarks skip with an error.
        ready = spinUntil([this] { return delegate.connected == 1 && delegate.batches >= 1; });
        token = sim.lastSessionToken();
    }

    // Every batch goes out as the answer to its own listen.
    bool deliver(int firstMessage)
    {
        // The target counts from what has arrived so far: in the third iteration, with 20,000
        // already counted, it is 30,000.
        const int target = delegate.messages + kMessages;
        for (int b = 0; b < kBatches; ++b) {
            // Injecting only once a listen is pending is what keeps the batches apart; without the
            // wait, messages of several batches could pile up and share an answer.
            if (!spinUntil([this] { return sim.hasPendingListen(token); }))
                return false;
            // The XML is built here, inside the timed stretch, so its cost is part of the
            // end-to-end figure. With firstMessage 10,000, b = 2 and i = 5 the index is 10,205.
            for (int i = 0; i < kBatchSize; ++i)
                sim.injectCallback(token, messageXml(firstMessage + b * kBatchSize + i));
        }
        return spinUntil([&] { return delegate.messages >= target; });
    }
};

// Made in main, after the application object, and gone before it.
Session* current = nullptr;

Session& session()
{
    return *current;
}

void BM_EndToEnd(benchmark::State& state)
{
    Session& s = session();
    if (!s.ready) {
        state.SkipWithError("no session with the simulator");
        return;
    }
    int first = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // A failed delivery has to leave the loop by returning, since the library does not end a
        // range-based loop on SkipWithError by itself.
        if (!s.deliver(first)) {
            state.SkipWithError("messages did not arrive");
            return;
        }
        // The benchmark is registered with manual time, so the library takes this value, in
        // seconds, as the iteration's time; each completed iteration must set it.
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        // Moving on by a whole run gives the next iteration fresh message ids instead of repeating
        // those already delivered.
        first += kMessages;
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

// The parser's share: the session's walk over the same 100 answers, each element to its reader.
void BM_ParseOnly(benchmark::State& state)
{
    Session& s = session();
    if (!s.ready) {
        state.SkipWithError("no session with the simulator");
        return;
    }
    // The answers are built before the timed loop, so that only parsing is measured. They hold
    // messages 0 to 9,999, the same ones the first end-to-end iteration sends.
    QStringList batches;
    for (int b = 0; b < kBatches; ++b) {
        QStringList elements;
        for (int i = 0; i < kBatchSize; ++i)
            elements << messageXml(b * kBatchSize + i);
        batches << SimXml::batch(elements);
    }
    for (auto _ : state) {
        int read = 0;
        for (const QString& xml : batches) {
            Parser parser(xml);
            parser.read();
            parser.requireBeginElement("body");
            parser.read();
            while (!parser.isAtElementEnd()) {
                if (parser.isAtElementBegin() && parser.isElement("m") && parser.readMessage())
                    ++read;
                // This read also steps off the element readMessage has just dealt with. Were the
                // parser left standing on a message's end, the loop's condition would take it for
                // the end of the body and stop after one message.
                parser.read();
            }
            parser.requireEndElement("body");
        }
        if (read != kMessages)
            state.SkipWithError("not every message was read");
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

// Prints the usual console table and also keeps each benchmark's time, so that main can set the
// two against each other after the run.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregates such as means and failed runs are left out; with repetitions the last one
            // stays. The adjusted time is per iteration in the benchmark's own unit, milliseconds
            // for both, so dividing by 1e3 gives seconds. The key is the bare function name,
            // without the suffixes the library adds for iterations or manual time.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1e3; // ms per run
        }
    }
    std::map<std::string, double> seconds;
};

} // namespace

// Five fixed iterations send 50,000 messages through the one session; for parsing alone the
// library chooses the count itself.
BENCHMARK(BM_EndToEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ParseOnly)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // The folders are set before the session exists, so that what it reads and writes stays in the
    // temporary directory, which is declared earlier and so outlives it.
    qputenv("PELLUNE_DOCUMENTS_DIR", home.filePath(QStringLiteral("documents")).toUtf8());
    qputenv("PELLUNE_CONFIG_DIR", home.filePath(QStringLiteral("config")).toUtf8());
    Log::setLevel(Log::Silent);
    auto sessionWithSimulator = std::make_unique<Session>();
    current = sessionWithSimulator.get();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto endToEnd = reporter.seconds.find("BM_EndToEnd");
    const auto parse = reporter.seconds.find("BM_ParseOnly");
    // Either entry can be absent, for instance when a filter on the command line leaves that
    // benchmark out. The share needs both: with 0.5 s end to end and 0.05 s of parsing, the rate
    // is 20,000 messages/s and 90% of the time lies outside parsing.
    if (endToEnd != reporter.seconds.end() && endToEnd->second > 0) {
        std::printf("\n");
        bench::figures().shown("end to end, " + std::to_string(kMessages) + " messages in batches of " +
                                   std::to_string(kBatchSize) + ", messages/s",
                               kMessages / endToEnd->second);
        if (parse != reporter.seconds.end())
            std::printf(
                "parsing alone: %.0f messages/s; share of the end-to-end time outside parsing: %.1f%%\n",
                kMessages / parse->second, 100.0 * (1.0 - parse->second / endToEnd->second));
    }
    std::fflush(stdout);
    // The pointer is cleared before the session it points to is destroyed, and the application
    // object is still alive while the session's sockets close.
    current = nullptr;
    sessionWithSimulator.reset();
    return 0;
}

// The real client program started on a real X server (the DISPLAY the benchmark is given, Xvfb in
// the make target) with the demo profile against the real simulator program: from the start of
// the program to the demo's buddy list shown with both its groups, several times. The launch
// waits a quarter of a second on purpose before it loads the contacts; the rest has its limit.
#include "ClientProgram.h"
#include "DriveSupport.h"
#include "Figures.h"
#include "SimProgram.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 10;
// The contacts are loaded this long after the launch, so the window comes up first.
constexpr double kDelayedLoadSeconds = 0.25;
constexpr double kLimitSeconds = 0.15;
const QStringList kLabels{QStringLiteral("Bots (2/2)"), QStringLiteral("Friends (2/2)")};

int fail(const char* what, ClientProgram& client, SimProgram& sim)
{
    std::fprintf(stderr, "cold start: %s\non screen: %s\nclient output:\n%s\nsimulator:\n%s\n", what,
                 qPrintable(client.labels().join(QStringLiteral(" | "))), qPrintable(client.output()),
                 qPrintable(sim.log()));
    return 1;
}

// Asked as often as the driver line answers, so the figure is the client's and not a polling
// interval's.
bool listShown(ClientProgram& client)
{
    QElapsedTimer patience;
    patience.start();
    while (patience.elapsed() < 30000 && client.running()) {
        bool all = true;
        for (const QString& label : kLabels)
            all = all && client.ask(QStringLiteral("label ") + label).value(QStringLiteral("found")).toBool();
        if (all)
            return true;
        ptest::spin(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("cold start: no DISPLAY, the benchmark needs an X server (Xvfb)\n");
        bench::figures().notMeasured("cold start on X (no DISPLAY)");
        return bench::figures().exitCode();
    }
    std::vector<double> toDriver, toList, again;
    for (int run = 0; run < kRuns; ++run) {
        // A new profile each time, with the demo account added as a user adds one.
        ClientProfile profile;
        SimProgram sim;
        ClientProgram client{profile};
        client.withoutTextChecks();
        client.drawOnDisplay();
        if (!profile.valid() ||
            !sim.start(QStringLiteral(PELLUNE_SOURCE_DIR "/tools/relaysim/scenarios/demo.scenario")) ||
            !profile.writeUserSettings(sim.bootstrapUrl()) ||
            !profile.addAccount(QStringLiteral("aim:demo"), "demo"))
            return fail("the simulator did not start or the account was not added", client, sim);
        QElapsedTimer timer;
        timer.start();
        if (!client.start())
            return fail("the client did not start", client, sim);
        toDriver.push_back(double(timer.nsecsElapsed()) / 1e9);
        if (!listShown(client))
            return fail("the demo list never showed", client, sim);
        toList.push_back(double(timer.nsecsElapsed()) / 1e9);
        // The same profile started again after a quit, as a user's next day begins.
        if (client.quitByClosingTheWindow() != 0)
            return fail("the client did not quit", client, sim);
        timer.restart();
        if (!client.start() || !listShown(client))
            return fail("the demo list never showed on the second start", client, sim);
        again.push_back(double(timer.nsecsElapsed()) / 1e9);
        client.kill();
        sim.kill();
    }
    const std::string what = "cold start on X, demo profile, " + std::to_string(kRuns) + " starts, s";
    bench::figures().shown(what + ", start to the test driver calling in: median", bench::median(toDriver));
    bench::figures().shown(what + ", start to the buddy list shown: median", bench::median(toList));
    bench::figures().atMost(what + ", the same less the delayed load of 0.25 s: median",
                            bench::median(toList) - kDelayedLoadSeconds, kLimitSeconds);
    bench::figures().shown(what + ", the profile started again, less the delayed load: median",
                           bench::median(again) - kDelayedLoadSeconds);
    return bench::figures().exitCode();
}

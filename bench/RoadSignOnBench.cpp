// The real client program against the real simulator program on loopback: a new user adds a
// Jabber account whose roster holds 5,000 contacts, then one of 10,000, and the time runs from the
// click on Save to the buddy list showing every contact. Twice the roster may take at most 2.2
// times as long.
#include "Figures.h"
#include "ClientProgram.h"
#include "DriveSupport.h"
#include "SimProgram.h"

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

namespace {

constexpr double kMaxRatio = 2.2;
constexpr int kRuns = 3;
// A big roster takes longer than a test's patience to arrive.
constexpr std::chrono::milliseconds kRosterPatience{300000};

const QString kUser = QStringLiteral("me@jabber.example");
const QString kGroup = QStringLiteral("Friends");

bool fail(const char* what, ClientProgram& client, SimProgram& sim)
{
    std::fprintf(stderr, "road sign-on: %s\non screen: %s\nclient output:\n%s\nsimulator:\n%s\n", what,
                 qPrintable(client.labels().join(QStringLiteral(" | "))), qPrintable(client.output()),
                 qPrintable(sim.log()));
    return false;
}

// Seconds from the click on Save to the whole roster on screen; nothing when the road broke.
std::optional<double> signOn(const QString& scenarioPath, int contacts)
{
    ClientProfile profile;
    SimProgram sim;
    ClientProgram client{profile};
    if (!profile.valid() || !sim.start(scenarioPath) || !profile.writeSettings(sim.bootstrapUrl()) ||
        !client.start()) {
        fail("the programs did not start", client, sim);
        return std::nullopt;
    }
    if (!client.clickLabel(QStringLiteral("Jabber")) || !client.clickId(QStringLiteral("usernameCell")) ||
        !client.type(kUser) || !client.clickId(QStringLiteral("passwordCell")) ||
        !client.type(QStringLiteral("secret"))) {
        fail("the add-account form could not be filled in", client, sim);
        return std::nullopt;
    }
    const QJsonObject save = client.waitFor(QStringLiteral("label Save"), [](const QJsonObject& view) {
        return view.value(QStringLiteral("found")).toBool() && view.value(QStringLiteral("hit")).toBool() &&
               !view.value(QStringLiteral("animating")).toBool();
    });
    QElapsedTimer timer;
    timer.start();
    // Save opens the accounts popover: the new account's status row, then Available.
    if (!client.click(save) || !client.clickLabel(QStringLiteral("Offline")) ||
        !client.clickLabel(QStringLiteral("Available"))) {
        fail("the account could not be saved and signed on", client, sim);
        return std::nullopt;
    }
    const QString header = QStringLiteral("label %1 (%2/%2)").arg(kGroup).arg(contacts);
    const QString firstRow = QStringLiteral("label Contact 00000");
    bool painted = false;
    ptest::waitUntil(
        [&] {
            painted = client.ask(header).value(QStringLiteral("found")).toBool() &&
                      client.ask(firstRow).value(QStringLiteral("found")).toBool();
            return painted || !client.running();
        },
        kRosterPatience);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!painted) {
        fail("the buddy list never showed the whole roster", client, sim);
        return std::nullopt;
    }
    // For a look at what was timed, where the caller keeps artifacts.
    if (qEnvironmentVariableIsSet("PELLUNE_TEST_ARTIFACTS"))
        client.screenshot(QStringLiteral("bench-roster-%1").arg(contacts));
    client.kill();
    sim.kill();
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    std::vector<double> runs[2];
    const int sizes[2] = {5000, 10000};
    for (int s = 0; s < 2; ++s) {
        const QString path = folder.filePath(QStringLiteral("roster-%1.scenario").arg(sizes[s]));
        QFile file(path);
        const QByteArray scenario = ptest::rosterScenario(sizes[s], kUser, kGroup);
        if (!file.open(QIODevice::WriteOnly) || file.write(scenario) != scenario.size())
            return 1;
        file.close();
        for (int run = 0; run < kRuns; ++run) {
            const std::optional<double> seconds = signOn(path, sizes[s]);
            if (!seconds)
                return 1;
            std::printf("sign-on to a painted buddy list of %d contacts, run %d: %.2f s\n", sizes[s], run + 1,
                        *seconds);
            std::fflush(stdout);
            runs[s].push_back(*seconds);
        }
    }
    const double small = bench::median(runs[0]);
    const double large = bench::median(runs[1]);
    std::printf("sign-on, Save to painted buddy list (medians): 5,000 contacts %.2f s, 10,000 contacts %.2f s\n",
                small, large);
    bench::figures().atMost("sign-on, Save to painted buddy list, 10,000 / 5,000 contacts", large / small,
                            kMaxRatio);
    return bench::figures().exitCode();
}

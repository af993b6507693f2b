// The real client program on a real X server (the DISPLAY the benchmark is given, Xvfb in the
// make target) against the real simulator program on loopback: a new user adds a Jabber account
// whose roster holds 10 contacts, then one of 5,000, then one of 10,000, and the time runs from
// the click on Save to the buddy list painted with every contact: the view tree shows them and
// the list's picture on the X server has stopped changing. What the sign-on takes whatever the
// roster (the 10 contacts' time) is taken off both large ones: twice the roster may take at
// most 2.2 times as long.
#include "Figures.h"
#include "ClientProgram.h"
#include "DriveSupport.h"
#include "SimProgram.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr double kMaxRatio = 2.2;
constexpr int kRuns = 5;
const int kSizes[3] = {10, 5000, 10000};
// A big roster takes longer than a test's patience to arrive.
constexpr std::chrono::milliseconds kRosterPatience{300000};
// The picture counts as painted once it has not changed for this long.
constexpr qint64 kStillMs = 400;
constexpr qint64 kPaintPatienceMs = 5000;

const QString kUser = QStringLiteral("me@jabber.example");
const QString kGroup = QStringLiteral("Friends");

bool fail(const char* what, ClientProgram& client, SimProgram& sim)
{
    std::fprintf(stderr, "road sign-on: %s\non screen: %s\nclient output:\n%s\nsimulator:\n%s\n", what,
                 qPrintable(client.labels().join(QStringLiteral(" | "))), qPrintable(client.output()),
                 qPrintable(sim.log()));
    return false;
}

// The picture the X server holds of a part of the client's window, as a digest; empty when the
// server gave none.
QByteArray pictureOf(WId window, const QRect& part)
{
    const QImage image =
        QGuiApplication::primaryScreen()->grabWindow(window, part.x(), part.y(), part.width(), part.height()).toImage();
    if (image.isNull())
        return {};
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()),
        QCryptographicHash::Sha1);
}

struct Times {
    double shown = 0;   // the view tree shows the whole roster
    double painted = 0; // the list's picture is the one it keeps
};

// From the click on Save; nothing when the road broke.
std::optional<Times> signOn(const QString& scenarioPath, int contacts)
{
    ClientProfile profile;
    SimProgram sim;
    ClientProgram client{profile};
    client.withoutTextChecks();
    client.drawOnDisplay();
    if (!profile.valid() || !sim.start(scenarioPath) || !profile.writeUserSettings(sim.bootstrapUrl()) ||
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
    const QJsonObject window = client.ask(QStringLiteral("window"));
    const WId id = WId(window.value(QStringLiteral("id")).toString().toULongLong());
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
    QJsonObject headerView;
    bool shown = false;
    ptest::waitUntil(
        [&] {
            headerView = client.ask(header);
            shown = headerView.value(QStringLiteral("found")).toBool() &&
                    client.ask(firstRow).value(QStringLiteral("found")).toBool();
            return shown || !client.running();
        },
        kRosterPatience);
    Times times;
    times.shown = double(timer.nsecsElapsed()) / 1e9;
    if (!shown || id == 0) {
        fail("the buddy list never showed the whole roster", client, sim);
        return std::nullopt;
    }
    // The list's column, from its group header down: its picture changes until the list is
    // painted, then stays.
    const int x = int(headerView.value(QStringLiteral("x")).toDouble());
    const int y = int(headerView.value(QStringLiteral("y")).toDouble());
    const QRect list(x, y, int(headerView.value(QStringLiteral("w")).toDouble()),
                     std::max(1, window.value(QStringLiteral("h")).toInt() - y));
    QByteArray picture = pictureOf(id, list);
    if (picture.isEmpty()) {
        fail("the X server gave no picture of the window", client, sim);
        return std::nullopt;
    }
    double changed = times.shown;
    QElapsedTimer still;
    still.start();
    while (still.elapsed() < kStillMs && timer.elapsed() - qint64(times.shown * 1000) < kPaintPatienceMs) {
        ptest::spin(std::chrono::milliseconds(5));
        const QByteArray now = pictureOf(id, list);
        if (now != picture) {
            picture = now;
            changed = double(timer.nsecsElapsed()) / 1e9;
            still.restart();
        }
    }
    if (still.elapsed() < kStillMs) {
        fail("the buddy list's picture kept changing", client, sim);
        return std::nullopt;
    }
    times.painted = changed;
    // For a look at what was timed, where the caller keeps artifacts.
    if (qEnvironmentVariableIsSet("PELLUNE_TEST_ARTIFACTS"))
        client.screenshot(QStringLiteral("bench-roster-%1").arg(contacts));
    client.kill();
    sim.kill();
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("road sign-on: no DISPLAY, the benchmark needs an X server (Xvfb)\n");
        bench::figures().notMeasured("sign-on to a painted buddy list on X (no DISPLAY)");
        return bench::figures().exitCode();
    }
    QGuiApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    std::vector<double> painted[3], shown[3];
    QStringList paths;
    for (const int size : kSizes) {
        const QString path = folder.filePath(QStringLiteral("roster-%1.scenario").arg(size));
        QFile file(path);
        const QByteArray scenario = ptest::rosterScenario(size, kUser, kGroup);
        if (!file.open(QIODevice::WriteOnly) || file.write(scenario) != scenario.size())
            return 1;
        paths << path;
    }
    // The sizes take turns, so a busy spell of the machine weighs on all of them alike.
    for (int run = 0; run < kRuns; ++run) {
        for (int s = 0; s < 3; ++s) {
            const std::optional<Times> times = signOn(paths[s], kSizes[s]);
            if (!times)
                return 1;
            std::printf("sign-on of %d contacts, run %d: shown %.2f s, painted %.2f s\n", kSizes[s], run + 1,
                        times->shown, times->painted);
            std::fflush(stdout);
            painted[s].push_back(times->painted);
            shown[s].push_back(times->shown);
        }
    }
    const double fixed = bench::median(painted[0]);
    const double small = bench::median(painted[1]);
    const double large = bench::median(painted[2]);
    std::printf("sign-on, Save to painted buddy list (medians): 10 contacts %.2f s, 5,000 %.2f s, 10,000 %.2f s\n",
                fixed, small, large);
    bench::figures().shown("sign-on, Save to painted buddy list of 10 contacts (the fixed part), s", fixed);
    bench::figures().shown("sign-on, Save to painted buddy list of 10,000 contacts, s", large);
    bench::figures().shown("sign-on, painted after shown, 10,000 contacts, s",
                           large - bench::median(shown[2]));
    if (small <= fixed) {
        bench::figures().notMeasured("sign-on, Save to painted buddy list, 10,000 / 5,000 contacts less the fixed part");
        return bench::figures().exitCode();
    }
    bench::figures().atMost("sign-on, Save to painted buddy list, 10,000 / 5,000 contacts less the fixed part",
                            (large - fixed) / (small - fixed), kMaxRatio);
    return bench::figures().exitCode();
}

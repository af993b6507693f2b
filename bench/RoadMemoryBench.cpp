// The real client program on a real X server (the DISPLAY the benchmark is given, Xvfb in the
// make target) against the real simulator program: an account with a generated roster of 10,000
// contacts, then one of 5,000, signs on at launch; once the whole roster is painted and the
// contacts archive has been written, the program's peak resident memory (VmHWM) is read. The demo
// profile is measured idle the same way. Each peak has its limit, and the archive's save may add
// little to the peak before it; a median over its limit fails the run.
#include "ClientProgram.h"
#include "DriveSupport.h"
#include "Figures.h"
#include "SimProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace {

// A big roster takes longer than a test's patience to arrive.
constexpr std::chrono::milliseconds kRosterPatience{300000};
// The contacts archive is written some seconds after the list is painted.
constexpr std::chrono::milliseconds kSavePatience{60000};
constexpr double kSaveGrowthLimitMb = 5.0;
// Each figure is the median of this many starts of the program.
constexpr int kRuns = 3;

const QString kUser = QStringLiteral("me@jabber.example");
const QString kGroup = QStringLiteral("Friends");
const QString kContactsArchive = QStringLiteral("pelluneIMBuddies");

double peakMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

bool fail(const char* what, ClientProgram& client, SimProgram& sim)
{
    std::fprintf(stderr, "road memory: %s\non screen: %s\nclient output:\n%s\nsimulator:\n%s\n", what,
                 qPrintable(client.labels().join(QStringLiteral(" | "))), qPrintable(client.output()),
                 qPrintable(sim.log()));
    return false;
}

struct Peaks {
    double painted = 0;
    double saved = 0;
};

// The peaks once the labels show, and once the contacts archive has been written after that.
std::optional<Peaks> measure(const QString& scenarioPath, const QStringList& simArguments,
                             const QString& account, const QByteArray& password, const QStringList& labels)
{
    ClientProfile profile;
    SimProgram sim;
    ClientProgram client{profile};
    client.withoutTextChecks();
    client.drawOnDisplay();
    if (!profile.valid() || !sim.start(scenarioPath, 0, simArguments) ||
        !profile.writeUserSettings(sim.bootstrapUrl()) || !profile.addAccount(account, password) ||
        !client.start()) {
        fail("the programs did not start", client, sim);
        return std::nullopt;
    }
    bool painted = false;
    ptest::waitUntil(
        [&] {
            painted = true;
            for (const QString& label : labels)
                painted = painted && client.ask(QStringLiteral("label ") + label).value(QStringLiteral("found")).toBool();
            return painted || !client.running();
        },
        kRosterPatience);
    if (!painted) {
        fail("the buddy list never showed the roster", client, sim);
        return std::nullopt;
    }
    const QString archive = QDir(profile.documentsPath()).filePath(kContactsArchive);
    const QDateTime before = QFileInfo(archive).lastModified();
    Peaks peaks;
    peaks.painted = peakMb(client.processId());
    const bool saved = ptest::waitUntil(
        [&] {
            const QFileInfo info(archive);
            return (info.exists() && info.lastModified() != before) || !client.running();
        },
        kSavePatience);
    if (!saved || !client.running()) {
        fail("the contacts archive was never written", client, sim);
        return std::nullopt;
    }
    // The save's own work ends after its file is in place.
    ptest::spin(std::chrono::milliseconds(2000));
    peaks.saved = peakMb(client.processId());
    client.kill();
    sim.kill();
    return peaks;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("road memory: no DISPLAY, the benchmark needs an X server (Xvfb)\n");
        bench::figures().notMeasured("peak memory on X (no DISPLAY)");
        return bench::figures().exitCode();
    }
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    struct Case {
        QString what;
        QString scenarioPath;
        QString account;
        QByteArray password;
        QStringList labels;
        double limitMb;
    };
    std::vector<Case> cases;
    for (const auto& [contacts, limitMb] : {std::pair{10000, 115.0}, std::pair{5000, 85.0}}) {
        const QString path = folder.filePath(QStringLiteral("roster-%1.scenario").arg(contacts));
        QFile file(path);
        const QByteArray scenario = ptest::rosterScenario(contacts, kUser, kGroup);
        if (!file.open(QIODevice::WriteOnly) || file.write(scenario) != scenario.size())
            return 1;
        file.close();
        cases.push_back(
            {QStringLiteral("%1 contacts").arg(contacts),
             path,
             QStringLiteral("jabber:") + kUser,
             "secret",
             {QStringLiteral("%1 (%2/%2)").arg(kGroup).arg(contacts), QStringLiteral("Contact 00000")},
             limitMb});
    }
    cases.push_back({QStringLiteral("demo profile idle"),
                     QStringLiteral(PELLUNE_SOURCE_DIR "/tools/relaysim/scenarios/demo.scenario"),
                     QStringLiteral("aim:demo"),
                     "demo",
                     {QStringLiteral("Bots (2/2)"), QStringLiteral("Friends (2/2)")},
                     70});
    for (const Case& one : cases) {
        std::vector<double> painted, saved, growth;
        for (int run = 0; run < kRuns; ++run) {
            const std::optional<Peaks> peaks =
                measure(one.scenarioPath, {}, one.account, one.password, one.labels);
            if (!peaks)
                return 1;
            painted.push_back(peaks->painted);
            saved.push_back(peaks->saved);
            growth.push_back(peaks->saved - peaks->painted);
        }
        const std::string what = "peak memory (VmHWM) on X, " + one.what.toStdString() + ", MB";
        bench::figures().shown(what + ", list painted: median", bench::median(painted));
        bench::figures().atMost(what + ", after the archive's save: median", bench::median(saved),
                                one.limitMb);
        bench::figures().atMost(what + ", added by the save: median", bench::median(growth),
                                kSaveGrowthLimitMb);
    }
    return bench::figures().exitCode();
}

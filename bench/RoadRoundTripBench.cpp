// The real client program against the real simulator program on loopback: a message typed in an
// open chat, from Return pressed to its status picture shown as confirmed, 200 times. The median
// and the worst are printed; a message that never confirms, or a median over the limit, fails the run.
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
#include <vector>

namespace {

constexpr int kMessages = 200;
constexpr double kLimitSeconds = 0.050;
const QString kUser = QStringLiteral("me@jabber.example");

QByteArray scenario()
{
    const QJsonObject ann{{QStringLiteral("user"), QStringLiteral("ann@jabber.example")},
                          {QStringLiteral("nickname"), QStringLiteral("Ann")},
                          {QStringLiteral("groups"), QJsonArray{QStringLiteral("Friends")}},
                          {QStringLiteral("mode"), QStringLiteral("available")}};
    const QJsonObject account{{QStringLiteral("service"), QStringLiteral("jabber")},
                              {QStringLiteral("user"), kUser},
                              {QStringLiteral("password"), QStringLiteral("secret")},
                              {QStringLiteral("contacts"), QJsonArray{ann}}};
    return QJsonDocument(QJsonObject{{QStringLiteral("accounts"), QJsonArray{account}}}).toJson();
}

// The status is asked for as often as the driver line answers, so the figure is the client's and
// not a polling interval's; a still view is not required, only the value.
bool confirmedSoon(ClientProgram& client, const QString& text)
{
    QElapsedTimer patience;
    patience.start();
    while (patience.elapsed() < 30000 && client.running()) {
        const QJsonObject view = client.ask(QStringLiteral("label ") + text);
        if (view.value(QStringLiteral("found")).toBool() &&
            view.value(QStringLiteral("value")).toString() == QLatin1String("confirmed"))
            return true;
        ptest::spin(std::chrono::milliseconds(1));
    }
    return false;
}

int fail(const char* what, ClientProgram& client, SimProgram& sim)
{
    std::fprintf(stderr, "round trip: %s\non screen: %s\nclient output:\n%s\nsimulator:\n%s\n", what,
                 qPrintable(client.labels().join(QStringLiteral(" | "))), qPrintable(client.output()),
                 qPrintable(sim.log()));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    const QString path = folder.filePath(QStringLiteral("chat.scenario"));
    QFile file(path);
    const QByteArray bytes = scenario();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 1;
    file.close();

    ClientProfile profile;
    SimProgram sim;
    ClientProgram client{profile};
    client.withoutTextChecks();
    if (!profile.valid() || !sim.start(path) || !profile.writeUserSettings(sim.bootstrapUrl()))
        return fail("the simulator did not start", client, sim);
    if (!profile.addAccount(QStringLiteral("jabber:") + kUser, "secret") || !client.start())
        return fail("the account could not be added or the client did not start", client, sim);
    // The chat comes up with its input holding the keys (a small square until something is typed).
    if (client.waitForLabel(QStringLiteral("Ann")).isEmpty() || !client.clickLabel(QStringLiteral("Ann")) ||
        client.waitForLabel(QStringLiteral("...")).isEmpty())
        return fail("the chat did not open with its input", client, sim);

    std::vector<double> seconds, settled;
    seconds.reserve(kMessages);
    settled.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        const QString text = QStringLiteral("Round trip %1").arg(i, 3, 10, QLatin1Char('0'));
        if (!client.type(text) || client.waitForId(QStringLiteral("chatInput")).isEmpty())
            return fail("the input did not take the text", client, sim);
        QElapsedTimer timer;
        timer.start();
        if (!client.key(QStringLiteral("Return")) || !confirmedSoon(client, text))
            return fail("a message never showed as confirmed", client, sim);
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
        // The transcript scrolls to its new row in an animation of the platform's default length;
        // the next message is typed once it is still, as a user would see it.
        if (!client.waitForValue(text, QStringLiteral("confirmed")))
            return fail("the transcript never came to rest", client, sim);
        settled.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    client.kill();
    sim.kill();
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> still = settled;
    std::sort(still.begin(), still.end());
    const std::string what =
        "message round trip, Return to confirmed status shown, " + std::to_string(kMessages) + " messages, s";
    bench::figures().atMost(what + ": median", bench::median(seconds), kLimitSeconds);
    bench::figures().shown(what + ": worst", sorted.back());
    bench::figures().shown("Return to the transcript still after its scroll animation, s: median",
                           bench::median(settled));
    bench::figures().shown("Return to the transcript still after its scroll animation, s: worst", still.back());
    return bench::figures().exitCode();
}

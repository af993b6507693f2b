// pellune-relaysim: the relay simulator as a program, for running the client by hand.
#include "RelaySim.h"
#include "SimControl.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

// Turns the command line into one configured RelaySim, starts it, announces the port it took and
// then serves from the Qt event loop. Settings are applied before the start, and the port is
// published only after it, since a requested port of 0 gets its real number there. Rejected option
// values end the program with code 2, a failed start or port file with code 1, each with a line on
// stderr.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pellune-relaysim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Relay server simulator for Pellune IM (loopback only)."));
    parser.addHelpOption();
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("Loopback address to listen on."),
                                     QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port; 0 picks a free one."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption scenario(QStringLiteral("scenario"), QStringLiteral("Scenario file (JSON)."),
                                      QStringLiteral("file"));
    const QCommandLineOption portFile(QStringLiteral("port-file"),
                                      QStringLiteral("Also write the port taken to this file."),
                                      QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("key"),
                                 QStringLiteral("Cipher key (16 characters) instead of the build's."),
                                 QStringLiteral("key"));
    const QCommandLineOption heartbeat(QStringLiteral("heartbeat"),
                                       QStringLiteral("Seconds before a waiting listen is answered empty."),
                                       QStringLiteral("seconds"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Log every call (names only)."));
    const QCommandLineOption timeScale(QStringLiteral("time-scale"),
                                       QStringLiteral("Run the scenario's event times this much faster."),
                                       QStringLiteral("factor"));
    const QCommandLineOption control(QStringLiteral("control"),
                                     QStringLiteral("Read commands on standard input (for tests)."));
    parser.addOptions({address, port, scenario, portFile, key, heartbeat, verbose, timeScale, control});
    // Exits by itself on an unknown option or after printing the help, so the code below sees only
    // options declared above. Their values are still unchecked text.
    parser.process(app);

    QTextStream err(stderr);
    // Enabled before the simulator is built, so that messages logged while it loads its scenario
    // are not lost.
    if (parser.isSet(verbose))
        QLoggingCategory::setFilterRules(QStringLiteral("pellune.relaysim.info=true"));

    RelaySim sim;
    if (parser.isSet(scenario)) {
        QString error;
        if (!sim.loadScenarioFile(parser.value(scenario), &error)) {
            err << "pellune-relaysim: " << error << Qt::endl;
            return 2;
        }
    }
    // The length that counts is in UTF-8 bytes: 16 characters with one "é" among them make 17
    // bytes.
    if (parser.isSet(key) && !sim.setKey(parser.value(key).toUtf8())) {
        err << "pellune-relaysim: the key must be 16 bytes" << Qt::endl;
        return 2;
    }
    if (parser.isSet(heartbeat))
        sim.setHeartbeatInterval(parser.value(heartbeat).toInt() * 1000);
    if (parser.isSet(timeScale)) {
        bool ok = false;
        const double factor = parser.value(timeScale).toDouble(&ok);
        if (!ok || factor < 1 || factor > 1000) {
            err << "pellune-relaysim: the time scale is a factor from 1 to 1000" << Qt::endl;
            return 2;
        }
        // The option is a speed, the simulator takes its inverse: a factor of 10 is passed as 0.1.
        // With the range above, the scale stays between 0.001 and 1.
        sim.setScriptTimeScale(1.0 / factor);
    }

    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    const QHostAddress host(parser.value(address));
    // The range is checked before the cast to quint16 below, where 65536 would wrap to 0 and
    // silently pick a free port. The host must be a literal address: "localhost" is not looked up
    // and gives a null one.
    if (!portOk || portNumber > 65535 || host.isNull()) {
        err << "pellune-relaysim: bad address or port" << Qt::endl;
        return 2;
    }
    if (!sim.start(static_cast<quint16>(portNumber), host)) {
        err << "pellune-relaysim: " << sim.errorString() << Qt::endl;
        return 1;
    }

    if (parser.isSet(portFile)) {
        // Written whole or not at all: the starter polls for a non-empty file.
        QSaveFile file(parser.value(portFile));
        // The data goes to a temporary file that takes the final name only in commit(), so a
        // failure at any step leaves no partial port file.
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(sim.port()) + '\n') < 0 ||
            !file.commit()) {
            err << "pellune-relaysim: cannot write " << parser.value(portFile) << Qt::endl;
            return 1;
        }
    }
    // Stdout last: whoever reads the port there finds the port file already in place.
    std::printf("%u\n", static_cast<unsigned>(sim.port()));
    // Output to a pipe is buffered in full, and exec() does not return while serving, so without
    // the flush a reader would wait for the port indefinitely.
    std::fflush(stdout);
    if (parser.isSet(control))
        new SimControl(sim, &app);
    return app.exec();
}

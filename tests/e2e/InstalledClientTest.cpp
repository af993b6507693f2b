// What `make install` puts on a machine (cmake --install of a build tree) is the client without
// its test hooks: it never calls a test driver nor quits on the scripted-run timer, whatever its
// environment asks. The build tree's own client, which has them, is the control.
#include "ClientProgram.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>

namespace {

using namespace std::chrono_literals;

constexpr int kQuitAfterMs = 1000;

struct ClientRun {
    bool calledTheDriver = false;
    qint64 msToCall = 0;
    bool quitByItself = false;
    int exitCode = -1;
    QString log;
};

// Starts the program with a private driver socket listening and the quit timer asked for; waits
// `listenFor` for the driver to be called, then for the program to leave by itself, and stops it
// with SIGTERM when it did not.
ClientRun start(const QString& program, std::chrono::milliseconds listenFor)
{
    ClientRun run;
    ClientProfile profile;
    EXPECT_TRUE(profile.valid());
    QLocalServer server;
    const QString path = profile.driver.filePath(QStringLiteral("driver"));
    EXPECT_TRUE(server.listen(path));
    // The exit line is written at the info level.
    ptest::writeFile(profile.config.filePath(QStringLiteral("UserDefaults.json")), R"({"logLevel": "2"})");

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELLUNE_DOCUMENTS_DIR"), profile.documentsPath());
    env.insert(QStringLiteral("PELLUNE_CONFIG_DIR"), profile.config.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), profile.runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("PELLUNE_RESOURCE_DIR"));
    env.insert(QStringLiteral("PELLUNE_TEST_DRIVER"), path);
    env.insert(QStringLiteral("PELLUNE_QUIT_AFTER_MS"), QString::number(kQuitAfterMs));
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    client.start(program, {});
    EXPECT_TRUE(client.waitForStarted(30000));

    run.calledTheDriver = ptest::waitUntil([&] { return server.hasPendingConnections(); }, listenFor);
    run.msToCall = clock.elapsed();
    run.quitByItself = ptest::waitUntil([&] { return client.state() == QProcess::NotRunning; },
                                        std::chrono::milliseconds(kQuitAfterMs * 5));
    if (!run.quitByItself) {
        client.terminate();
        EXPECT_TRUE(ptest::waitUntil([&] { return client.state() == QProcess::NotRunning; }, 60s));
    }
    run.exitCode = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
    run.log = profile.log();
    return run;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(InstalledClient, NeverCallsTheTestDriverNorQuitsOnTheTimer)
{
    QTemporaryDir stage;
    ASSERT_TRUE(stage.isValid());
    QProcess install;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), stage.path());
    install.setProcessEnvironment(env);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(PELLUNE_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(PELLUNE_BUILD_DIR), QStringLiteral("--prefix"),
                   QStringLiteral("/opt/pellune")});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    const QString root = stage.path() + QStringLiteral("/opt/pellune");
    const QString installed = root + QStringLiteral("/bin/pellune");
    ASSERT_TRUE(QFile::exists(installed));
    // The browser engine, where the installed program looks for it (bin/../lib/pellune).
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/lib/pellune/pellune-webengine.so")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/share/pellune/resources")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/share/icons/hicolor/96x96/apps/pellune.png")));
    const QByteArray entry = contents(root + QStringLiteral("/share/applications/pellune.desktop"));
    EXPECT_TRUE(entry.contains("\nExec=/opt/pellune/bin/pellune %u\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nTryExec=/opt/pellune/bin/pellune\n")) << entry.toStdString();

    // Neither the variables nor Qt Test are in the installed program at all.
    const QByteArray program = contents(installed);
    const QByteArray driven = contents(QStringLiteral(PELLUNE_BINARY));
    ASSERT_FALSE(program.isEmpty());
    for (const QByteArray& mark : {QByteArray("PELLUNE_TEST_DRIVER"), QByteArray("PELLUNE_QUIT_AFTER_MS"),
                                   QByteArray("libQt6Test.so")}) {
        EXPECT_TRUE(driven.contains(mark)) << mark.toStdString();
        EXPECT_FALSE(program.contains(mark)) << mark.toStdString();
    }

    const ClientRun control = start(QStringLiteral(PELLUNE_BINARY), 60s);
    ASSERT_TRUE(control.calledTheDriver) << "the tree's own client did not call its driver";
    EXPECT_TRUE(control.quitByItself);
    EXPECT_EQ(control.exitCode, 0);

    // Given well past the time the control took to call, it keeps running until SIGTERM.
    const ClientRun shipped = start(installed, std::chrono::milliseconds(control.msToCall * 3 + 3000));
    EXPECT_FALSE(shipped.calledTheDriver);
    EXPECT_FALSE(shipped.quitByItself);
    EXPECT_EQ(shipped.exitCode, 0);
    EXPECT_TRUE(shipped.log.contains(QLatin1String("program exited."))) << shipped.log.toStdString();
}

} // namespace

// The test driver hands the window to whoever holds its socket: a socket that another user
// could have put in place is never connected to.
#include "ClientProgram.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalServer>
#include <QProcess>

namespace {

// Points the client's driver variable at a socket that really accepts connections but lies in a
// folder other users may enter and write to, and checks that the client leaves it alone. With
// nobody driving it, the client has to end by its own quit timer; the exit code, the socket and
// the output are looked at only after that.
TEST(DriverSafety, ASocketInAFolderOthersCanEnterIsNotConnectedTo)
{
    ClientProfile profile;
    ASSERT_TRUE(profile.valid());
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    // QTemporaryDir makes a folder for its owner alone, so the rights for others, the condition
    // under test, are added here.
    ASSERT_TRUE(QFile::setPermissions(shared.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                         QFileDevice::WriteOther | QFileDevice::ExeOther));
    QLocalServer server;
    const QString path = shared.filePath(QStringLiteral("driver"));
    ASSERT_TRUE(server.listen(path));

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELLUNE_DOCUMENTS_DIR"), profile.documentsPath());
    env.insert(QStringLiteral("PELLUNE_CONFIG_DIR"), profile.config.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), profile.runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PELLUNE_TEST_DRIVER"), path);
    // Leaves by itself once it has started.
    env.insert(QStringLiteral("PELLUNE_QUIT_AFTER_MS"), QStringLiteral("2000"));
    client.setProcessEnvironment(env);
    // Merged, so that readAll() below finds the message whichever of the two output streams it was
    // written to.
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral(PELLUNE_BINARY), {});
    ASSERT_TRUE(client.waitForStarted(30000));
    ASSERT_TRUE(ptest::waitUntil([&] { return client.state() == QProcess::NotRunning; },
                                 std::chrono::milliseconds(120000)));
    EXPECT_EQ(client.exitCode(), 0);
    EXPECT_FALSE(server.hasPendingConnections()) << "the client connected to a socket others could have made";
    EXPECT_TRUE(QString::fromUtf8(client.readAll()).contains(QLatin1String("not driven")));
}

} // namespace

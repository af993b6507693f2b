// The client as a program: quitting with SIGTERM detaches and saves so the next start
// re-attaches without signing on, and a later start hands its launch URL to the running client.
#include "LifecycleTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {

using ltest::LifecycleTest;

// Runs the real client binary as a child process against the simulator in this process. The
// temporary folders last for the whole case, so what one start saves is there for the next.
class ClientProcessTest : public LifecycleTest {
protected:
    void SetUp() override
    {
        LifecycleTest::SetUp();
        ASSERT_TRUE(docs.isValid() && config.isValid() && runtime.isValid());
        // Private to this user, as the one-client socket's folder must be.
        for (const QTemporaryDir* dir : {&docs, &runtime})
            ASSERT_TRUE(QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                               QFileDevice::ExeOwner));
        ptest::writeFile(
            config.filePath(QStringLiteral("UserDefaults.json")),
            QStringLiteral(R"({"bootstrapUrl": "%1", "logLevel": "1"})").arg(sim.bootstrapUrl()).toUtf8());
        // The children inherit this environment with the folders replaced. The quit timer is taken
        // out, since a value left in the caller's environment could end a client before the case
        // sends its SIGTERM.
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PELLUNE_DOCUMENTS_DIR"), docs.path());
        env.insert(QStringLiteral("PELLUNE_CONFIG_DIR"), config.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("PELLUNE_QUIT_AFTER_MS"));

        // The account goes in through the program itself, before any client runs. Closing the
        // channel after the password gives the program an end of input.
        QProcess add;
        add.setProcessEnvironment(env);
        add.start(QStringLiteral(PELLUNE_BINARY),
                  {QStringLiteral("--add-account"), QStringLiteral("aim:alice")});
        add.write("secret\n");
        add.closeWriteChannel();
        ASSERT_TRUE(add.waitForFinished(30000));
        ASSERT_EQ(add.exitCode(), 0);
    }

    void TearDown() override
    {
        // A failed assertion leaves a case early, perhaps with a client still running, so both are
        // killed before the base fixture is taken down.
        for (QProcess* client : {&first, &second}) {
            if (client->state() != QProcess::NotRunning) {
                client->kill();
                client->waitForFinished(10000);
            }
        }
        LifecycleTest::TearDown();
    }

    void start(QProcess& client, const QStringList& arguments = {})
    {
        client.setProcessEnvironment(env);
        // The client's error output appears among the test's own, which helps when a start fails.
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(QStringLiteral(PELLUNE_BINARY), arguments);
        ASSERT_TRUE(client.waitForStarted(30000));
    }

    // The quit path of SIGTERM; the answer is the exit code.
    int quit(QProcess& client)
    {
        // On Unix terminate() sends SIGTERM. The exit code is read once the process has stopped or
        // the wait has run out; the latter is also reported as a failure.
        client.terminate();
        EXPECT_TRUE(ptest::waitUntil([&] { return client.state() == QProcess::NotRunning; }, kLimit));
        return client.exitCode();
    }

    // True once a listen request is pending for the session. Given a token, that very session must
    // be listening; without one, whichever session the account has will do.
    bool aliceListening(const QString& token = {})
    {
        return ptest::waitUntil(
            [&] {
                // Looked up again on each poll, because the account has no session until its
                // sign-on is through.
                const QString session =
                    token.isEmpty() ? sim.sessionOfAccount(QStringLiteral("aim:alice")) : token;
                return !session.isEmpty() && sim.hasPendingListen(session);
            },
            kLimit);
    }

    // The saved last-chat pair, with the chat's key first. An archive without a decodable root
    // gives an empty list, so a comparison fails instead of crashing.
    QStringList lastChat() const
    {
        return KeyedUnarchiver::fromData(ptest::readFile(docs.filePath(QStringLiteral("pelluneLastChat"))))
            .decodeRoot()
            .value_or(ArchiveValue())
            .toStringList();
    }
    QString clientLog() const
    {
        return QString::fromUtf8(ptest::readFile(docs.filePath(QStringLiteral("pellune.log"))));
    }

    // Declared ahead of the processes, so the folders are destroyed after them.
    QTemporaryDir docs, config, runtime;
    QProcessEnvironment env;
    QProcess first, second;
};

TEST_F(ClientProcessTest, SigtermDetachesAndTheNextStartReattachesAndALaterStartHandsItsUrlOver)
{
    start(first);
    ASSERT_TRUE(aliceListening());
    // Kept for the second half, where the same token shows that the old session was continued.
    const QString token = sim.sessionOfAccount(QStringLiteral("aim:alice"));
    ASSERT_EQ(sim.callCount(QStringLiteral("signon")), 1);

    // A second start hands its URL to the running client and ends.
    start(second, {QStringLiteral("pellune://chat/aim/bob")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);

    EXPECT_EQ(quit(first), 0);
    EXPECT_EQ(sim.callCount(QStringLiteral("deattach")), 1);
    // The session is detached but not ended, which is what leaves it there for the next start to
    // pick up.
    EXPECT_EQ(sim.callCount(QStringLiteral("disconnect")), 0);
    EXPECT_EQ(lastChat(), (QStringList{QStringLiteral("aim:alice|bob"), QString()}))
        << "the handed URL opened bob";
    EXPECT_TRUE(clientLog().contains(QLatin1String("program exited.")));

    // The next start continues the session, and opens the chat its own URL names.
    const qsizetype logBefore = clientLog().size();
    // The URL has capitals in its host and in the name, yet the chat key expected below is
    // aim:alice|carol.
    start(first, {QStringLiteral("pellune://CHAT/aim/Carol")});
    // Waits for a listen call carrying the old token, so a request from a fresh session could not
    // satisfy it.
    EXPECT_TRUE(ptest::waitUntil(
        [&] {
            const auto last = sim.lastCall(QStringLiteral("listen"));
            return last && last->token == token;
        },
        kLimit));
    ASSERT_TRUE(aliceListening(token));
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 1) << "re-attached, not signed on again";
    EXPECT_EQ(quit(first), 0);
    EXPECT_EQ(lastChat(), (QStringList{QStringLiteral("aim:alice|carol"), QString()}));
    // The log carries on across starts, so only the text after logBefore belongs to the second
    // run.
    const QString log = clientLog().mid(logBefore);
    EXPECT_TRUE(log.contains(QLatin1String("try reattaching")));
    EXPECT_FALSE(log.contains(QLatin1String("reattach failed")));
}

} // namespace

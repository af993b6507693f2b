/*
 * Tests the one-client check end to end over a real local socket: the test process claims the
 * instance, and later starts or hand-written messages reach it through that socket. The fixture
 * points XDG_RUNTIME_DIR at a fresh folder, so the path the tests compute and the one
 * SingleInstance listens on are the same. The first instance answers from the event loop of this
 * process, so the helpers wait with the loop turning instead of blocking. Accepted launches are
 * read from the launch handler, refused ones from the reply line and the captured log.
 */
#include "platform/desktop/SingleInstance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "DesktopTestBus.h"
#include "TestSupport.h"

namespace {

// A private runtime folder per test, as a desktop session gives one.
class SingleInstanceTest : public ::testing::Test {
protected:
    // Must run before a test calls claim(), which finds its folder through the variable. The
    // owner-only permissions are what the XDG base directory specification asks of a runtime
    // folder.
    void SetUp() override
    {
        ASSERT_TRUE(runtime_.isValid());
        QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        previous_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
    }
    // Runs before the fixture's members are destroyed, so the variable no longer names the folder
    // when that folder is deleted.
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previous_); }

    QString runtime() const { return runtime_.path(); }
    QString socketPath() const { return runtime() + QStringLiteral("/pellune-im.socket"); }

    // Runs a second start of the client and answers its exit code, with the loop turning meanwhile
    // so that the first (this process) can answer it.
    int secondStart(const QStringList& arguments)
    {
        QProcess probe;
        probe.setProgram(QStringLiteral(PELLUNE_HANDOFF_PROBE));
        probe.setArguments(arguments);
        // What the probe prints goes to the test's own output, where a failure can be read.
        probe.setProcessChannelMode(QProcess::ForwardedChannels);
        probe.start();
        EXPECT_TRUE(probe.waitForStarted(10000));
        // QProcess::waitForFinished() would stop the loop that has to answer the probe, and both
        // sides would wait for each other. The 30 seconds are a ceiling, not a delay.
        EXPECT_TRUE(ptest::waitUntil([&] { return probe.state() == QProcess::NotRunning; },
                                     std::chrono::milliseconds(30000)));
        // A crashed probe has no meaningful exit code; -1 is none of the codes the probe returns
        // itself (0, 3 and 4).
        return probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    }

    // Sends raw bytes as a later start would and answers the reply line.
    QByteArray send(const QByteArray& bytes)
    {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        EXPECT_TRUE(ptest::waitUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }));
        socket.write(bytes);
        // Either a full line or a lost connection ends the wait, so a receiver that closes without
        // replying yields an empty answer instead of running into the timeout.
        EXPECT_TRUE(ptest::waitUntil(
            [&] { return socket.canReadLine() || socket.state() != QLocalSocket::ConnectedState; }));
        return socket.readLine().trimmed();
    }

private:
    // Deleted with the fixture, together with a socket file left inside. The path must stay short
    // enough for the socket path built on it to fit in sun_path.
    QTemporaryDir runtime_{QDir::tempPath() + QStringLiteral("/pellune-run-XXXXXX")};
    QByteArray previous_;
};

} // namespace

TEST_F(SingleInstanceTest, ASecondStartHandsItsUrlToTheFirstAndExits)
{
    // No launch is pending and nobody else listens in the fresh folder, so a non-null result is
    // expected: null is the answer for a start that handed its launch over.
    std::unique_ptr<SingleInstance> first = SingleInstance::claim({QStringLiteral("pellune")});
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->isListening());
    std::vector<QUrl> launches;
    first->setLaunchHandler([&](const QUrl& url) { launches.push_back(url); });

    struct Case {
        QStringList arguments;
        QUrl expected;
    };
    // The second case puts the URL behind another argument and writes its scheme in capitals. QUrl
    // lowers the case of scheme and host, so the expected value is built through QUrl too and
    // compares equal.
    const Case cases[] = {
        {{QStringLiteral("pellune://chat/aim/bob")}, QUrl(QStringLiteral("pellune://chat/aim/bob"))},
        {{QStringLiteral("--flag"), QStringLiteral("PELLUNE://CHAT/jabber/ann%40example.org")},
         QUrl(QStringLiteral("PELLUNE://CHAT/jabber/ann%40example.org"))},
        {{}, QUrl()}, // a plain second start: the first hears of it, and no second client runs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        launches.clear();
        EXPECT_EQ(secondStart(c.arguments), 0) << "the second start exits";
        // The probe's exit does not by itself prove that the handler has run here, so the count is
        // read only after a wait.
        ASSERT_TRUE(ptest::waitUntil([&] { return !launches.empty(); }));
        EXPECT_EQ(launches.size(), 1u);
        EXPECT_EQ(launches[0], c.expected);
    }

    // With the first gone, a later start is the one client.
    first.reset();
    // Code 3 means the probe now listens itself: destroying the first instance gave the role up.
    EXPECT_EQ(secondStart({QStringLiteral("pellune://chat/aim/bob")}), 3);
}

TEST_F(SingleInstanceTest, LaunchesBeforeTheHandlerWaitAndAStaleSocketIsTakenOver)
{
    // A client that died left its socket file: nobody answers on it.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath());
    // Strictly less, so that at least one byte of the zeroed address remains to end the path.
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // bind() creates the socket file, and closing the descriptor does not remove it. As listen()
    // was never called, a connection to the path is refused, just as after a crash.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(QFile::exists(socketPath()));

    std::unique_ptr<SingleInstance> first = SingleInstance::claim({});
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->isListening());
    // "ok" confirms receipt, not delivery: no handler is set yet, so both launches have to be
    // kept.
    EXPECT_EQ(send("pellune://chat/aim/one\n"), "ok");
    EXPECT_EQ(send("pellune://chat/aim/two\n"), "ok");
    std::vector<QUrl> launches;
    first->setLaunchHandler([&](const QUrl& url) { launches.push_back(url); });
    // Checked without a wait: setLaunchHandler() itself delivers the kept launches, in the order
    // they came.
    ASSERT_EQ(launches.size(), 2u);
    // path() leaves out "chat", which is the host part of the URL.
    EXPECT_EQ(launches[0].path(), QStringLiteral("/aim/one"));
    EXPECT_EQ(launches[1].path(), QStringLiteral("/aim/two"));
}

TEST_F(SingleInstanceTest, OversizedAndGarbageMessagesAreRefused)
{
    std::unique_ptr<SingleInstance> first = SingleInstance::claim({});
    ASSERT_TRUE(first && first->isListening());
    std::vector<QUrl> launches;
    first->setLaunchHandler([&](const QUrl& url) { launches.push_back(url); });
    desktoptest::LogCapture log;

    struct Case {
        const char* label;
        QByteArray bytes;
        const char* why;
    };
    // The first message never ends its line, so the size limit has to act on a partial line. The
    // second does end it, at kMaxMessageBytes + 20 bytes: 19 for the prefix and one for the
    // newline.
    const Case cases[] = {
        {"oversized", QByteArray(SingleInstance::kMaxMessageBytes + 10, 'a'), "over 4096 bytes"},
        {"oversized URL", "pellune://chat/aim/" + QByteArray(SingleInstance::kMaxMessageBytes, 'b') + "\n",
         "over 4096 bytes"},
        {"two URLs", "pellune://chat/aim/a\npellune://chat/aim/b\n", "more than one line"},
        {"control characters", "pellune://chat/aim/a\tb\n", "control characters"},
        {"not UTF-8", "pellune://chat/aim/\xff\xfe\n", "not UTF-8"},
        {"other scheme", "https://example.org/\n", "not a pellune URL"},
        {"not a URL", "::::\n", "not a pellune URL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(send(c.bytes), "refused");
        EXPECT_TRUE(log.contains(QStringLiteral("launch message refused: ") + QString::fromLatin1(c.why)));
    }
    // Not even the first URL of the two-line message may be delivered.
    EXPECT_TRUE(launches.empty());
    // The receiver still serves well-formed launches.
    EXPECT_EQ(send("pellune://chat/aim/bob\n"), "ok");
    // No wait here, so the launch has to be delivered by the time its reply is read.
    ASSERT_EQ(launches.size(), 1u);
}

TEST_F(SingleInstanceTest, ConnectionsThatSendNoLineAreClosedAfterAFewSeconds)
{
    std::unique_ptr<SingleInstance> first = SingleInstance::claim({});
    ASSERT_TRUE(first && first->isListening());
    std::vector<QUrl> launches;
    first->setLaunchHandler([&](const QUrl& url) { launches.push_back(url); });
    desktoptest::LogCapture log;

    std::vector<std::unique_ptr<QLocalSocket>> idle;
    // Two connections stay silent and one sends a line without its end; all must meet the same
    // time limit. The vector keeps the sockets alive, because destroying one would close it from
    // this side and hide whether the receiver did.
    for (const QByteArray& start : {QByteArray(), QByteArray(), QByteArray("pellune://chat/aim/half")}) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(socketPath());
        ASSERT_TRUE(ptest::waitUntil([&] { return socket->state() == QLocalSocket::ConnectedState; }));
        socket->write(start);
        idle.push_back(std::move(socket));
    }
    const auto allClosed = [&] {
        return std::all_of(idle.cbegin(), idle.cend(), [](const auto& socket) {
            return socket->state() == QLocalSocket::UnconnectedState;
        });
    };
    // A well-formed launch is still served meanwhile.
    EXPECT_EQ(send("pellune://chat/aim/bob\n"), "ok");
    // The idle connections are still open at this point, so the launch above was served beside
    // them and not after them.
    EXPECT_FALSE(allClosed());
    ASSERT_TRUE(ptest::waitUntil(allClosed, std::chrono::milliseconds(15000)));
    // The reply was sent before the close and can still be read from the socket's buffer
    // afterwards.
    for (const auto& socket : idle)
        EXPECT_EQ(socket->readLine().trimmed(), "refused");
    EXPECT_TRUE(log.contains(QStringLiteral("launch message refused: no line within 3 s")));
    ASSERT_EQ(launches.size(), 1u);
}

TEST_F(SingleInstanceTest, ASocketOrFolderOfAnotherUserIsNeverUsed)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    const uid_t nobody = 65534;
    desktoptest::LogCapture log;

    // Someone else's socket in our runtime folder: no hand-off to it, and no listening in its place.
    QFile planted(socketPath());
    // A plain file is enough here, because its owner is what must rule it out.
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.close();
    ASSERT_EQ(::chown(QFile::encodeName(socketPath()).constData(), nobody, nobody), 0);
    std::unique_ptr<SingleInstance> instance =
        SingleInstance::claim({QStringLiteral("pellune://chat/aim/bob")});
    // Non-null although the URL was not handed over: null would make the caller exit, and the
    // launch would be lost.
    ASSERT_TRUE(instance) << "the client runs";
    EXPECT_FALSE(instance->isListening());
    EXPECT_TRUE(
        log.contains(QStringLiteral("is owned by another user: running without the one-client check")));
    instance.reset();
    // With the file gone, the owner of the folder is the only obstacle left for the next part.
    QFile::remove(socketPath());

    // A runtime folder of someone else is passed over for a folder of our own.
    ASSERT_EQ(::chown(QFile::encodeName(runtime()).constData(), nobody, nobody), 0);
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/pellune-tmp-XXXXXX"));
    const QByteArray previousTemp = qgetenv("TMPDIR");
    // The fallback folder follows TMPDIR and ends in the user id, which is 0 here as the test runs
    // as root.
    qputenv("TMPDIR", temp.path().toUtf8());
    EXPECT_EQ(SingleInstance::runtimeFolder(), QDir(temp.path()).filePath(QStringLiteral("pellune-im-0")));
    // ...unless that one is someone else's too.
    ASSERT_EQ(::chown(QFile::encodeName(SingleInstance::runtimeFolder()).constData(), nobody, nobody), 0);
    // An empty answer means no usable folder; claim() then still returns an instance, one that
    // does not listen.
    EXPECT_EQ(SingleInstance::runtimeFolder(), QString());
    instance = SingleInstance::claim({});
    ASSERT_TRUE(instance);
    EXPECT_FALSE(instance->isListening());
    qputenv("TMPDIR", previousTemp);
    ::chown(QFile::encodeName(runtime()).constData(), 0, 0);
}

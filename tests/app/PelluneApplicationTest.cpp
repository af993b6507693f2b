/*
 * Checks the application object from two sides: inside this process, and as a separate program
 * started from PELLUNE_BINARY. In process, recorders stand in for the mail composer, the media
 * presenter and the platform's URL opener, so the route openURL() chose shows in which recorder
 * was called. The program cases that need a profile point the client at throwaway folders through
 * its environment, and judge it by its exit code and the files it leaves.
 */
#include "app/PelluneApplication.h"
#include "model/ModelArchive.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "DiskFaults.h"
#include "TestSupport.h"

// Supplies the application object that the fixture later reaches through
// PelluneApplication::instance(). argc is passed by reference because QApplication goes on using
// it for as long as it lives.
QApplication* ptestCreateApplication(int& argc, char** argv)
{
    return new PelluneApplication(argc, argv);
}

namespace {

// Keeps the last message handed over and counts the calls. canSend lets a case play a desktop
// without a usable mail program.
struct RecordingComposer : MailComposer {
    bool canSend = true;
    int calls = 0;
    QString recipient, subject, body;
    bool canSendMail() const override { return canSend; }
    void compose(const QString& r, const QString& s, const QString& b, const QByteArray&, const QString&,
                 const QString&) override
    {
        ++calls;
        recipient = r;
        subject = s;
        body = b;
    }
};

// Reports every movie as playing, so openURL() has no failure to react to. The completion callback
// is dropped and never runs.
struct RecordingPresenter : MediaPresenter {
    int calls = 0;
    bool lastAudio = false;
    bool playMovie(const QUrl&, bool isAudio, std::function<void()>) override
    {
        ++calls;
        lastAudio = isAudio;
        return true;
    }
};

// The test main owns a QApplication; these tests make the client's own application object.
class ApplicationTest : public ::testing::Test {
protected:
    static PelluneApplication* app() { return PelluneApplication::instance(); }
    void SetUp() override
    {
        app()->setMailComposer(&composer);
        app()->setMediaPresenter(&presenter);
        // Answers true for each URL, so nothing leaves the test for the real desktop, and keeps
        // the URLs in order.
        app()->setPlatformUrlOpener([this](const QUrl& url) {
            platformOpened.append(url);
            return true;
        });
    }
    // The application object outlives each fixture, so its pointers to the recorders and the
    // opener that captured this are cleared before they dangle.
    void TearDown() override
    {
        app()->setMailComposer(nullptr);
        app()->setMediaPresenter(nullptr);
        app()->setPlatformUrlOpener({});
    }
    RecordingComposer composer;
    RecordingPresenter presenter;
    QList<QUrl> platformOpened;
};

} // namespace

// The number is major * 10000 + minor * 100 + patch, so 4.2.1 gives 40201 and a missing patch
// counts as 0. Without a minor part the text is not accepted, and "4" gives the same default of
// 20000 as "x.y". Text after the third number is ignored: 6.1.0-13-amd64 gives 60100.
TEST(OSVersion, ParsesComponentsWithDefaults)
{
    struct Case {
        const char* text;
        int expected;
    } cases[] = {{"4.2.1", 40201}, {"3.2", 30200}, {"4.0", 40000},
                 {"4", 20000},     {"x.y", 20000}, {"6.1.0-13-amd64", 60100}};
    for (const Case& c : cases)
        EXPECT_EQ(PelluneApplication::OSVersionFromString(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST_F(ApplicationTest, MediaLinksPlayOnlyOverWebOrFileSchemes)
{
    EXPECT_TRUE(app()->openURL(QUrl(QStringLiteral("https://example.com/song.mp3"))));
    EXPECT_EQ(presenter.calls, 1);
    EXPECT_TRUE(presenter.lastAudio);
    EXPECT_TRUE(app()->openURL(QUrl(QStringLiteral("file:///tmp/clip.mov"))));
    EXPECT_EQ(presenter.calls, 2);
    EXPECT_FALSE(presenter.lastAudio);
    // A media suffix is not enough: over ftp the link goes to the platform opener and the
    // presenter's count stays at 2.
    app()->openURL(QUrl(QStringLiteral("ftp://example.com/clip.mp4")));
    EXPECT_EQ(presenter.calls, 2);
    // A single entry also shows that the two links played before did not reach the opener as well.
    ASSERT_EQ(platformOpened.size(), 1);
    EXPECT_EQ(platformOpened[0].scheme(), QStringLiteral("ftp"));
}

TEST_F(ApplicationTest, MailtoLinksOpenTheComposer)
{
    // There is no address before the question mark, so the recipient is empty. The escaped space
    // is decoded, and the cc field does not disturb the others.
    app()->openURL(QUrl(QStringLiteral("mailto:?subject=Hello%20there&cc=x@y.z&body=Hi")));
    ASSERT_EQ(composer.calls, 1);
    EXPECT_EQ(composer.recipient, QString());
    EXPECT_EQ(composer.subject, QStringLiteral("Hello there"));
    EXPECT_EQ(composer.body, QStringLiteral("Hi"));

    // When a field is repeated, the last value is the one used.
    app()->openURL(QUrl(QStringLiteral("mailto:ann@example.com?subject=a&subject=b")));
    EXPECT_EQ(composer.recipient, QStringLiteral("ann@example.com"));
    EXPECT_EQ(composer.subject, QStringLiteral("b"));

    // With no way to send, the link goes to the platform instead: the composer's count stays at 2
    // and the opener receives its first URL.
    composer.canSend = false;
    app()->openURL(QUrl(QStringLiteral("mailto:ann@example.com")));
    EXPECT_EQ(composer.calls, 2);
    EXPECT_EQ(platformOpened.size(), 1);
}

TEST_F(ApplicationTest, IdleTimeCountsFromLaunchAndHandledMarksClearOnNewEvents)
{
    // The limit is generous because cases that ran earlier in the same process may have taken a
    // while.
    EXPECT_LT(app()->idleTimeInterval(), 60);
    EXPECT_GT(app()->lastEventSinceReferenceDate(), 0.0);

    QEvent first(QEvent::User);
    // This event is never delivered; only its address is used for the mark. The key click below is
    // the new event that has to clear it.
    app()->markHandled(&first);
    EXPECT_TRUE(app()->isHandled(&first));
    QWidget target;
    // QTest delivers key events as spontaneous, like the window system does.
    QTest::keyClick(&target, Qt::Key_A);
    EXPECT_FALSE(app()->isHandled(&first));
}

TEST(ProcessInfo, ListsEnvironmentNamesWithoutValues)
{
    // The variable stays set for the rest of this process.
    qputenv("PELLUNE_SECRET_TOKEN", "hunter2-value");
    const QString info = PelluneApplication::processInfo();
    // The line break right after the name shows that nothing follows it on that line.
    EXPECT_TRUE(info.contains(QStringLiteral("PELLUNE_SECRET_TOKEN\n")));
    EXPECT_FALSE(info.contains(QStringLiteral("hunter2-value")));
    EXPECT_TRUE(info.contains(QStringLiteral("processId: ")));
}

TEST(Client, StartsWritesItsBannerAndLogsExitLast)
{
    // A client without the timer would never end by itself here, so the case is skipped instead of
    // running into the time limit.
    if (!PELLUNE_CLIENT_TEST_HOOKS)
        GTEST_SKIP() << "the client is built without its quit timer (PELLUNE_TEST_HOOKS=OFF)";
    QTemporaryDir docs;
    // The banner and the exit line are written at the info level.
    QTemporaryDir config;
    QFile defaults(config.path() + QStringLiteral("/UserDefaults.json"));
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write(R"({"logLevel": "2"})");
    defaults.close();
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELLUNE_DOCUMENTS_DIR"), docs.path());
    env.insert(QStringLiteral("PELLUNE_CONFIG_DIR"), config.path());
    // The client quits by itself after 300 ms, far inside the 30 seconds allowed below.
    env.insert(QStringLiteral("PELLUNE_QUIT_AFTER_MS"), QStringLiteral("300"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A one-client socket of its own: another client of this user must not take the start.
    QTemporaryDir runtime;
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    client.setProcessEnvironment(env);
    client.start(QStringLiteral(PELLUNE_BINARY), {});
    ASSERT_TRUE(client.waitForFinished(30000));
    EXPECT_EQ(client.exitCode(), 0);

    QFile log(docs.path() + QStringLiteral("/pellune.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Trimming removes the final line break; otherwise the split would end in an empty entry and
    // lines.last() would not be the exit line.
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().contains("PelluneIM ====="));
    // The whole line has to match, for example "03-14 09:26:53.589 [i] program exited."
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[i\\] program exited\\.$"))
                    .match(QString::fromUtf8(lines.last()))
                    .hasMatch())
        << lines.last().toStdString();

    QProcess version;
    version.start(QStringLiteral(PELLUNE_BINARY), {QStringLiteral("--version")});
    ASSERT_TRUE(version.waitForFinished(10000));
    EXPECT_TRUE(version.readAllStandardOutput().startsWith("Pellune IM "));
}

TEST(Client, AddAccountWritesTheAccountArchiveForTheNextLaunch)
{
    QTemporaryDir docs;
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELLUNE_DOCUMENTS_DIR"), docs.path());
    env.insert(QStringLiteral("PELLUNE_CONFIG_DIR"), config.path());
    // Runs the client once with the input as its standard input and returns the exit code. Each
    // run shares the same folders, so later runs see the accounts saved by earlier ones.
    const auto run = [&](const QStringList& arguments, const QByteArray& input) {
        QProcess client;
        client.setProcessEnvironment(env);
        client.start(QStringLiteral(PELLUNE_BINARY), arguments);
        client.write(input);
        client.closeWriteChannel();
        EXPECT_TRUE(client.waitForFinished(30000));
        return client.exitCode();
    };
    // Twice: the second run updates the same account.
    EXPECT_EQ(run({QStringLiteral("--add-account"), QStringLiteral("aim:Demo")}, "first\n"), 0);
    EXPECT_EQ(run({QStringLiteral("--add-account"), QStringLiteral("aim:demo")}, "s3cret-pw\n"), 0);
    // Neither key is accepted, the first having no service part, and both end with 2. A save that
    // fails ends with 1, as the full-disk case below shows.
    EXPECT_EQ(run({QStringLiteral("--add-account"), QStringLiteral("nothing")}, "x\n"), 2);
    EXPECT_EQ(run({QStringLiteral("--add-account"), QStringLiteral("hoxa:me@x")}, "x\n"), 2);

    const QString path = docs.path() + QStringLiteral("/pelluneIMAccounts");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The archive's classes have to be registered before decoding, so that its objects can be
    // rebuilt as UserAccount.
    registerModelArchiveClasses();
    User::resetForTesting();
    const auto accounts = KeyedUnarchiver::fromData(file.readAll())
                              .decodeRoot()
                              .value_or(ArchiveValue())
                              .toObjectList<UserAccount>();
    // One account remains from four runs: "Demo" and "demo" share the key aim:demo, the later
    // password replaced the first, and the refused keys added nothing.
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts.first()->key(), QStringLiteral("aim:demo"));
    EXPECT_EQ(accounts.first()->password(), QStringLiteral("s3cret-pw"));
    EXPECT_TRUE(accounts.first()->online());
    // The password sits in the archive only enciphered, in a file of the owner's.
    file.seek(0);
    // Without the rewind the second readAll() would return nothing, and this check would pass
    // whatever the file held.
    EXPECT_FALSE(file.readAll().contains("s3cret-pw"));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    User::resetForTesting();
}

// A save that runs out of room must leave the earlier archive as it was, and must not stand in the
// way of a later try.
TEST(Client, AddAccountOnAFullDiskFailsAndKeepsTheAccountsSavedBefore)
{
    ptest::SmallDisk disk(1024 * 1024);
    // Where the small disk cannot be mounted, the case is skipped and gives the reason.
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELLUNE_DOCUMENTS_DIR"), disk.path());
    env.insert(QStringLiteral("PELLUNE_CONFIG_DIR"), config.path());
    const auto run = [&](const QString& key) {
        QProcess client;
        client.setProcessEnvironment(env);
        client.start(QStringLiteral(PELLUNE_BINARY), {QStringLiteral("--add-account"), key});
        client.write("pw\n");
        client.closeWriteChannel();
        EXPECT_TRUE(client.waitForFinished(30000));
        return client.exitCode();
    };
    ASSERT_EQ(run(QStringLiteral("aim:first")), 0);
    const QString path = disk.path() + QStringLiteral("/pelluneIMAccounts");
    const QByteArray saved = ptest::readFile(path);
    ASSERT_FALSE(saved.isEmpty());

    // Filled only after the first account is saved, so there is a good archive to lose.
    disk.fill();
    EXPECT_EQ(run(QStringLiteral("aim:second")), 1);
    // Compared byte for byte, so a shortened or partly rewritten file would show.
    EXPECT_EQ(ptest::readFile(path), saved);
    disk.makeRoom();
    // The same command works once there is room, and the changed bytes below show that it did
    // write the archive.
    EXPECT_EQ(run(QStringLiteral("aim:second")), 0);
    EXPECT_NE(ptest::readFile(path), saved);
}

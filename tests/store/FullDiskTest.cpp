/*
 * Runs the store on a one-megabyte file system until no write fits, then frees the space and
 * checks that nothing that arrived meanwhile was lost. Each test stores a little first, calls
 * fill(), adds messages that can then only be kept in memory, and calls makeRoom(). From there the
 * store's own timed retry has to bring DomainPort::unsavedCount() back to zero, and the rows are
 * read from the file itself. The fixture mounts before the store opens and detaches after it
 * closes; where mounting is not possible the tests are skipped.
 */
#include "model/ErrorAlertPort.h"
#include "store/RecordBatch.h"

#include "ChatStoreTestSupport.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using storetest::ChatStoreTest;
using storetest::RawDb;

namespace {

// Keeps both kinds of alert in one list, a titled one as "title|message", so that the list's size
// is the number of times the user was told.
class RecordedAlerts : public ErrorAlertPort {
public:
    void showError(const QString& message) override { shown.append(message); }
    void showError(const QString& title, const QString& message) override
    {
        shown.append(title + QLatin1Char('|') + message);
    }
    QStringList shown;
};

} // namespace

// The store on a small tmpfs of its own that fills up as a user's disk does.
class FullDiskTest : public ChatStoreTest {
protected:
    void SetUp() override
    {
        // Checked here as well as in the base class, because the mount below already needs the
        // folder.
        ASSERT_TRUE(dir.isValid());
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a tmpfs needs root (CI runs the tests as root)";
        if (::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (errno " << errno << ")";
        // Set before the base set-up, so that a failure there still gets the mount undone.
        mounted = true;
        // Only after the mount: a store opened earlier would have its file on the disk underneath,
        // which never fills up here.
        ChatStoreTest::SetUp();
        alerts = std::make_shared<RecordedAlerts>();
        ErrorAlertPort::install(alerts);
        // Short, so that the retry falls well within the tests' ten-second waits; TearDown sets it
        // back, since the value outlives the fixture.
        RecordBatch::setRetryDelay(0.05);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown after a skipped SetUp too, when there is nothing to undo.
        if (!mounted)
            return;
        ErrorAlertPort::install(nullptr);
        RecordBatch::setRetryDelay(2);
        // Closes the store before its file system is detached.
        ChatStoreTest::TearDown();
        ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }

    // Writes a file until the disk takes no more.
    void fill()
    {
        const QByteArray name = QFile::encodeName(dir.filePath(QStringLiteral("filler")));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const QByteArray chunk(4096, 'x');
        // A partial write still returns a positive count and goes round again; only a failed one
        // ends the loop.
        while (::write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
        }
        // Read before close(), which may change errno.
        EXPECT_EQ(errno, ENOSPC);
        ::close(fd);
    }
    void makeRoom() { ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("filler")))); }

    int storedMessages() { return RawDb(path).one("SELECT count(*) FROM Message").toInt(); }

    bool mounted = false;
    std::shared_ptr<RecordedAlerts> alerts;
};

TEST_F(FullDiskTest, MessagesArrivingWhileTheDiskIsFullAreKeptAndWrittenOnceThereIsRoom)
{
    auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("ann")));
    for (int i = 0; i < 15; ++i)
        chat->addMessage(incoming(chat, QStringLiteral("before %1").arg(i)));
    settle();
    ASSERT_EQ(storedMessages(), 15);

    fill();
    for (int i = 0; i < 30; ++i) {
        chat->addMessage(incoming(chat, QStringLiteral("while full %1 ").arg(i).repeated(20)));
        // Ends a turn after messages 9, 19 and 29, so the store meets the full disk several times
        // and still may alert only once.
        if (i % 10 == 9)
            settle();
    }
    settle();
    EXPECT_GE(DomainPort::unsavedCount(), 30) << "every message of that time is kept, and its chat";
    EXPECT_FALSE(DomainPort::flush()) << "quitting now would lose them, and the quit is told so";
    EXPECT_EQ(chat->messageCount(), 45);
    ASSERT_EQ(alerts->shown.size(), 1) << "told once, not once per message";
    EXPECT_TRUE(alerts->shown.first().contains(QStringLiteral("The disk is full")))
        << alerts->shown.first().toStdString();

    makeRoom();
    EXPECT_TRUE(ptest::waitUntil([] { return DomainPort::unsavedCount() == 0; }, std::chrono::seconds(10)))
        << "the timed retry writes them once there is room";
    EXPECT_EQ(alerts->shown.size(), 1);

    restart();
    EXPECT_EQ(storedMessages(), 45);
    EXPECT_EQ(RawDb(path).one("SELECT MessageCount FROM Chat"), QStringLiteral("45"));
    EXPECT_EQ(RawDb(path).rows("SELECT Message FROM Message ORDER BY MessageID").last(),
              QStringLiteral("while full 29 ").repeated(20));
}

TEST_F(FullDiskTest, MessagesKeptInMemoryStayInTheChatWindowUntilWritten)
{
    auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("ann")));
    chat->addMessage(incoming(chat, QStringLiteral("before")));
    settle();
    fill();
    // Read as they come: a stored message would be let go, one the store does not have yet stays.
    for (int i = 0; i < 400; ++i) {
        chat->addMessage(incoming(chat, QStringLiteral("kept %1").arg(i)));
        chat->markRead();
    }
    settle();
    ASSERT_GE(DomainPort::unsavedCount(), 400);
    const InstantMessageList window = chat->loadedMessages();
    ASSERT_GE(window.size(), 400);
    // Counted from the end, since "before" is stored and may or may not still be in the window.
    EXPECT_EQ(window.at(window.size() - 400)->text(), QStringLiteral("kept 0"));

    makeRoom();
    ASSERT_TRUE(ptest::waitUntil([] { return DomainPort::unsavedCount() == 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(storedMessages(), 401);
}

// More than one transaction holds: the retry commits along the way and keeps the order.
TEST_F(FullDiskTest, AFloodKeptInMemoryIsWrittenWholeAndInOrderOnceThereIsRoom)
{
    auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("ann")));
    chat->addMessage(incoming(chat, QStringLiteral("before")));
    settle();
    fill();
    // No settle() in between: all 2500 arrive in one turn.
    for (int i = 0; i < 2500; ++i)
        chat->addMessage(incoming(chat, QStringLiteral("kept %1").arg(i)));
    settle();
    ASSERT_GE(DomainPort::unsavedCount(), 2500);

    makeRoom();
    ASSERT_TRUE(ptest::waitUntil([] { return DomainPort::unsavedCount() == 0; }, std::chrono::seconds(10)));
    restart();
    const QStringList texts = RawDb(path).rows("SELECT Message FROM Message ORDER BY MessageID");
    ASSERT_EQ(texts.size(), 2501);
    // Row 0 is "before", so the kept messages take rows 1 to 2500.
    EXPECT_EQ(texts.at(1), QStringLiteral("kept 0"));
    EXPECT_EQ(texts.last(), QStringLiteral("kept 2499"));
    EXPECT_EQ(RawDb(path).one("SELECT MessageCount FROM Chat"), QStringLiteral("2501"));
}

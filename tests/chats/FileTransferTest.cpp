/*
 * Exercises the file transfer record from end to end: creation by sending or by a peer's offer,
 * saving under ft_docs, storing, loading, status texts, links and downloads. An incoming file
 * moves through updateState and appendDataForReceiving and reaches the disk when its state becomes
 * Done; an outgoing one is saved at creation. The fixture adds helpers for records in a given
 * state to the signed-on session of ChatsTest, and a second fixture adds a web server for link
 * downloads. State changes go to the store on the next turn, so cases call settle() before they
 * look at the stored row. The documents folder and the user defaults outlive a single record,
 * which is why the fixture clears both.
 */
#include "model/FileTransfer.h"
#include "foundation/Preferences.h"
#include "foundation/Util.h"
#include "model/ErrorAlertPort.h"
#include "model/FileTransferPort.h"
#include "model/UserAccount.h"
#include "platform/core/Exception.h"
#include "platform/core/UserDefaults.h"

#include "ChatsTestSupport.h"
#include "LinkServer.h"
#include "DiskFaults.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

using chatstest::ChatsTest;
using modeltest::NoticeRecorder;

namespace {

// The recorder listens by these exact strings. Cases that expect no notice at all would pass for
// the wrong reason if a name here differed from the one the model posts.
const QString kStateChange = QStringLiteral("PelluneFileTransferStateChange");
const QString kLinkChange = QStringLiteral("PelluneFileTransferLinkChange");

// Absolute and without a closing slash, so callers add "/name". Records keep the same place
// relative to the documents folder, as in "ft_docs/photo.jpg".
QString ftDocs()
{
    return Util::docPath() + QStringLiteral("/ft_docs");
}

// A file that cannot be opened gives an empty array, the same as an empty file, so the cases
// compare with bytes that are not empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Builds transfers in the states the cases start from and reads back what they left on disk, in
// the store and in the alerts.
class FileTransferTest : public ChatsTest {
protected:
    void SetUp() override
    {
        ChatsTest::SetUp();
        // Saved names depend on what the folder already holds: a photo.jpg left behind would turn
        // the next one into photo-1.JPG and break the expected names.
        QDir(ftDocs()).removeRecursively();
        setSendPreference(QString());
    }
    void TearDown() override
    {
        // The defaults object is shared by the whole process, so a preference set in one case
        // would otherwise change how a later case sends.
        setSendPreference(QString());
        ChatsTest::TearDown();
    }

    // A null string removes the key, so that the default applies; an empty string that is not null
    // would be stored as a value.
    static void setSendPreference(const QString& value)
    {
        if (value.isNull())
            UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("sendFilePreference"));
        else
            UserDefaults::standardUserDefaults().setString(value, QStringLiteral("sendFilePreference"));
        // Preferences has to be told of the change, or a value it has already read could still
        // decide the next send.
        Preferences::invalidate();
    }

    // An incoming offer that nobody has answered. The peer is written "Bob" on purpose: the record
    // is expected to give back "bob". Nothing is put into the store here; cases that need a row
    // call DomainPort::store themselves.
    std::shared_ptr<FileTransfer> offer(const QString& name, std::uint32_t length)
    {
        return FileTransfer::initForReceiveFile(me, QStringLiteral("Bob"), name, length,
                                                QStringLiteral("tk1"), QStringLiteral("have a look"));
    }
    // An incoming file whose bytes all arrived.
    std::shared_ptr<FileTransfer> received(const QString& name, const QByteArray& bytes)
    {
        // The announced length is the real size, so the single append below completes the file;
        // with a smaller length the surplus bytes would be cut off.
        auto t = offer(name, static_cast<std::uint32_t>(bytes.size()));
        t->updateState(FileTransfer::StateConnecting, 0);
        t->appendDataForReceiving(bytes);
        // This step writes the file. Until the state is Done the bytes are held by the record and
        // ft_docs has no entry for them.
        t->updateState(FileTransfer::StateDone, t->length());
        return t;
    }
    // An incoming file known by its link alone: no token, no saved path, no bytes. The name is
    // fixed, so a successful download is saved as report.pdf whatever the link's own path says.
    std::shared_ptr<FileTransfer> linkOnly(const QString& link, std::uint32_t length)
    {
        auto t = FileTransfer::initForReceiveFile(me, QStringLiteral("bob"), QStringLiteral("report.pdf"),
                                                  length, QString(), QString());
        t->setLinkURL(link);
        t->updateState(FileTransfer::StateLinkOnly, 0);
        return t;
    }
    // Sorted by name, so lists can be compared directly, and with hidden files, so a name that
    // kept its leading dot would show up. A missing folder gives an empty list.
    static QStringList savedFiles()
    {
        return QDir(ftDocs()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // The alerts shown, each as its title and text.
    QStringList shown() const
    {
        // An alert with a title becomes "Receive File Error: not.logged.in"; one without a title
        // is its text alone, as "404 - Not Found".
        QStringList out;
        for (const auto& [title, text] : alerts->shown)
            out.append(title.isEmpty() ? text : title + QStringLiteral(": ") + text);
        return out;
    }
    // The transfer's stored state and progress, or "none" without a row.
    QString storedState(const FileTransfer& t)
    {
        // The two columns come back joined by a bar, so "3|10" means state 3 with 10 bytes done.
        // The row is read from the store file itself, hence a change that still waits for the next
        // turn is not in it.
        const QString row = raw().one(QStringLiteral("SELECT FileTransferState, FileCompletedLength FROM "
                                                     "Message WHERE MessageID=%1")
                                          .arg(t.messageID())
                                          .toUtf8());
        return row.isNull() ? QStringLiteral("none") : row;
    }
    std::shared_ptr<GroupChat> room()
    {
        // The cast is not checked at run time; it relies on a chat made from a room name being a
        // GroupChat.
        return std::static_pointer_cast<GroupChat>(
            user().chatFromRoomAndUserAccountCreateIfNotExists(QStringLiteral("club"), me));
    }
};

TEST_F(FileTransferTest, ASentFileIsSavedAtOnceAndReadBackFromDisk)
{
    auto chat = chatWith(QStringLiteral("bob"));
    auto sent =
        FileTransfer::initForSendFile(*chat, QStringLiteral("photo.jpg"), QByteArrayLiteral("jpegbytes"));
    EXPECT_TRUE(sent->isOutgoing());
    EXPECT_EQ(sent->status(), Domain::StatusCreated);
    EXPECT_EQ(sent->domain(), QStringLiteral("message"));
    // The store is new for each case, so the first record made gets number 1.
    EXPECT_EQ(sent->messageID(), 1);
    EXPECT_EQ(sent->buddyUsername(), QStringLiteral("bob"));
    EXPECT_TRUE(sent->text().isNull());
    EXPECT_EQ(sent->length(), 9u);
    EXPECT_EQ(sent->state(), FileTransfer::StateConnecting);
    // Complete although the state is still Connecting: a sender has all its bytes from the start,
    // and the state tells how far the sending has come.
    EXPECT_TRUE(sent->isDataComplete());
    EXPECT_EQ(sent->savedFilePathRelativeToDocRoot(), QStringLiteral("ft_docs/photo.jpg"));
    EXPECT_EQ(sent->fileUrl(), QUrl::fromLocalFile(ftDocs() + QStringLiteral("/photo.jpg")));
    EXPECT_EQ(readFile(ftDocs() + QStringLiteral("/photo.jpg")), QByteArrayLiteral("jpegbytes"));
    EXPECT_EQ(sent->data(), QByteArrayLiteral("jpegbytes"));
    EXPECT_TRUE(sent->roomName().isNull());

    // The folder is shared by all chats, so the same file name sent to a room collides with the
    // one sent to bob and is saved as photo-1.JPG.
    auto toRoom = FileTransfer::initForSendFile(*room(), QStringLiteral("photo.jpg"), QByteArrayLiteral("x"));
    EXPECT_EQ(toRoom->roomName(), QStringLiteral("club"));
    EXPECT_EQ(toRoom->savedFilePathRelativeToDocRoot(), QStringLiteral("ft_docs/photo-1.JPG"));
}

TEST_F(FileTransferTest, AFileSentFromItsPathIsCopiedAndSentWhole)
{
    auto chat = chatWith(QStringLiteral("bob"));
    const QString source = ptest::testHome() + QStringLiteral("/clip.mov");
    // 300003 bytes with a different ending, so that a copy or an upload that lost its tail would
    // not compare equal.
    const QByteArray bytes = QByteArray(300000, 'v') + QByteArrayLiteral("end");
    ptest::writeFile(source, bytes);
    auto sent = chat->sendFileFromPath(QStringLiteral("video1219130000.mov"), source);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->length(), std::uint32_t(bytes.size()));
    EXPECT_EQ(sent->data(), bytes) << "read back from the copy";
    EXPECT_EQ(sent->savedFilePathRelativeToDocRoot(), QStringLiteral("ft_docs/video1219130000.mov"));
    EXPECT_EQ(readFile(ftDocs() + QStringLiteral("/video1219130000.mov")), bytes);
    // The upload runs through the session and the simulator, so the end is waited for before the
    // relay's copy is looked at.
    ASSERT_TRUE(ptest::waitUntil([&] { return sent->state() == FileTransfer::StateDone; }));
    ASSERT_EQ(sim.receivedFiles().size(), 1);
    EXPECT_EQ(sim.receivedFiles().first().data, bytes) << "received whole at the relay";

    // A file that cannot be read sends nothing; its balloon says it failed.
    const int calls = sim.callCount(QStringLiteral("sendfile"));
    auto missing = chat->sendFileFromPath(QStringLiteral("video2.mov"), source + QStringLiteral(".gone"));
    EXPECT_EQ(missing->state(), FileTransfer::StateFailed);
    EXPECT_TRUE(missing->savedFilePathRelativeToDocRoot().isEmpty());
    // A send put off to a later turn would run here, which makes the unchanged call count below
    // meaningful.
    ptest::runDueCalls();
    EXPECT_EQ(sim.callCount(QStringLiteral("sendfile")), calls);
    EXPECT_TRUE(alerts->shown.isEmpty());
}

// A fresh offer holds what the peer announced and nothing more: no bytes, no path and no running
// transfer until the user answers.
TEST_F(FileTransferTest, AnOfferWaitsForTheUser)
{
    auto t = offer(QStringLiteral("notes"), 10240);
    EXPECT_TRUE(t->isIncoming());
    EXPECT_EQ(t->buddyUsername(), QStringLiteral("bob"));
    EXPECT_EQ(t->text(), QStringLiteral("have a look"));
    EXPECT_EQ(t->transferToken(), QStringLiteral("tk1"));
    EXPECT_EQ(t->state(), FileTransfer::StateRequested);
    EXPECT_FALSE(t->isDataComplete());
    EXPECT_FALSE(t->isCurrentlyTransfering());
    EXPECT_TRUE(t->fileUrl().isEmpty());
    EXPECT_TRUE(t->data().isNull());
    // The name "notes" has no dot, so there is neither an extension nor a type to derive from it.
    EXPECT_TRUE(t->extension().isNull());
    EXPECT_TRUE(t->mimeType().isNull());
    // 10240 bytes divided by 1024 give the 10.0 kb.
    EXPECT_EQ(t->localizedStatusDescription(), QStringLiteral("Incoming request... 10.0 kb"));
    EXPECT_TRUE(savedFiles().isEmpty());
}

TEST_F(FileTransferTest, CollidingNamesCountUpWithTheUpperCaseExtension)
{
    // The first file keeps its name. Later ones get a counter before the last dot and the
    // extension in upper case, so a.b.jpg becomes a.b-1.JPG; a name without an extension gets just
    // the counter at its end.
    const struct {
        const char* name;
        QStringList saved;
    } cases[] = {
        {"photo.jpg", {"photo.jpg", "photo-1.JPG", "photo-2.JPG"}},
        {"a.b.jpg", {"a.b.jpg", "a.b-1.JPG", "a.b-2.JPG"}},
        {"notes", {"notes", "notes-1", "notes-2"}},
    };
    for (const auto& c : cases) {
        // Files stay in the folder between the rounds, and that is what makes the second and third
        // transfer of a name collide.
        for (const QString& expected : c.saved) {
            auto t = received(QLatin1String(c.name), QByteArrayLiteral("data"));
            EXPECT_EQ(t->savedFilePathRelativeToDocRoot(), QStringLiteral("ft_docs/") + expected) << c.name;
            EXPECT_EQ(t->fileName(), QLatin1String(c.name)) << "the name stays as announced";
        }
    }
    // Three names saved three times each, with no collision between the rows, make nine files.
    EXPECT_EQ(savedFiles().size(), 9);
}

// The saved name is what follows the last slash or backslash, without control and text direction
// characters, without leading dots and blanks and without trailing blanks. If nothing is left, as
// with "dir/" or "..", the name is "file". Letters outside ASCII and inner blanks are kept.
TEST_F(FileTransferTest, APeersFileNameBecomesAPlainNameInsideTheFolder)
{
    // 304 characters come out as 196 letters plus ".txt", 200 in all: the stem is shortened and
    // the extension survives.
    const QString longName = QString(300, QLatin1Char('a')) + QStringLiteral(".txt");
    const struct {
        QString name;
        QString saved;
    } cases[] = {
        {QStringLiteral("../../outside.txt"), QStringLiteral("outside.txt")},
        {QStringLiteral("..\\..\\win.ini"), QStringLiteral("win.ini")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("dir/"), QStringLiteral("file")},
        {QStringLiteral(".."), QStringLiteral("file")},
        {QStringLiteral("."), QStringLiteral("file")},
        {QString(), QStringLiteral("file")},
        {QStringLiteral(".profile"), QStringLiteral("profile")},
        {QStringLiteral(". .profile"), QStringLiteral("profile")},
        {QStringLiteral(". .. \t."), QStringLiteral("file")},
        {QStringLiteral("bill\u202Efdp.exe"), QStringLiteral("billfdp.exe")},
        {QStringLiteral("a\u200Eb\u2066c\u2069.txt"), QStringLiteral("abc.txt")},
        {QStringLiteral("line\nbreak\t\x01.txt"), QStringLiteral("linebreak.txt")},
        {QStringLiteral("c1\u0085x\u2028y.txt"), QStringLiteral("c1xy.txt")},
        {QStringLiteral("  spaced .txt  "), QStringLiteral("spaced .txt")},
        {QStringLiteral("caf\u00e9 \u65e5\u672c.txt"), QStringLiteral("caf\u00e9 \u65e5\u672c.txt")},
        {longName, QString(196, QLatin1Char('a')) + QStringLiteral(".txt")},
    };
    for (const auto& c : cases) {
        auto t = received(c.name, QByteArrayLiteral("peer bytes"));
        const QString relative = t->savedFilePathRelativeToDocRoot();
        EXPECT_EQ(relative, QStringLiteral("ft_docs/") + c.saved) << c.name.toStdString();
        const QFileInfo info(Util::docPath() + QLatin1Char('/') + relative);
        // Checks the resolved folder as well as the text of the path, so a name that led out of
        // ft_docs would be noticed even if the string looked right.
        EXPECT_EQ(info.absolutePath(), QFileInfo(ftDocs()).absoluteFilePath()) << c.name.toStdString();
        EXPECT_EQ(readFile(info.absoluteFilePath()), QByteArrayLiteral("peer bytes")) << c.name.toStdString();
        // Five rows end up as "file" and two as "profile"; without emptying the folder the later
        // ones would be saved with a counter and miss the expected name.
        QDir(ftDocs()).removeRecursively();
    }
    EXPECT_FALSE(QFileInfo::exists(Util::docPath() + QStringLiteral("/../outside.txt")));
}

// append returns how many bytes it took. With 6 announced, "ab" gives 2, the next ten bytes give
// the missing 4, and after that nothing more is taken.
TEST_F(FileTransferTest, ReceivedBytesStopAtTheAnnouncedLength)
{
    NoticeRecorder notices({kStateChange});
    auto t = offer(QStringLiteral("part.bin"), 6);
    EXPECT_EQ(t->appendDataForReceiving(QByteArrayLiteral("ab")), 2);
    EXPECT_EQ(t->appendDataForReceiving(QByteArrayLiteral("cdefghijkl")), 4) << "4 were missing";
    EXPECT_EQ(t->appendDataForReceiving(QByteArrayLiteral("zz")), 0);
    EXPECT_EQ(t->state(), FileTransfer::StateTransferring);
    EXPECT_EQ(t->completedLength(), 6u);
    EXPECT_EQ(t->data(), QByteArrayLiteral("abcdef"));
    // One notice for each append, including the last one that took no bytes. Making the offer
    // posts none, or the count would be higher.
    EXPECT_EQ(notices.count(kStateChange, t.get()), 3);
    EXPECT_TRUE(savedFiles().isEmpty()) << "not saved before it is done";

    t->updateState(FileTransfer::StateDone, 6);
    EXPECT_EQ(savedFiles(), QStringList{QStringLiteral("part.bin")});
    EXPECT_EQ(t->data(), QByteArrayLiteral("abcdef")) << "now read from the saved file";

    // A length announced by a peer reserves no more than the cap.
    auto huge = offer(QStringLiteral("huge.bin"), 4000000000u);
    // Four billion still fits the 32-bit length, so this is a valid announcement. The capacity
    // checked below is the memory set aside, which must follow the cap and not the ten bytes or
    // the announced length.
    EXPECT_EQ(huge->appendDataForReceiving(QByteArrayLiteral("0123456789")), 10);
    EXPECT_LE(huge->data().capacity(), FileTransfer::kMaxReservation);
}

TEST_F(FileTransferTest, OnAFullDiskNoFileIsSavedCutShort)
{
    // A real file system of 512 KiB is needed to get genuine write errors; where none can be
    // mounted the case is skipped instead of failing.
    ptest::SmallDisk disk(512 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    // The files' folder is on the small disk.
    ASSERT_TRUE(QFile::link(disk.path(), ftDocs()));
    // Declared after the disk, so it runs before the disk goes away. It removes the link itself
    // and leaves the folder it points to alone.
    const auto unlink = qScopeGuard([] { QFile::remove(ftDocs()); });
    auto received = offer(QStringLiteral("photo.jpg"), 100);
    received->updateState(FileTransfer::StateConnecting, 0);
    received->appendDataForReceiving(QByteArray(10, 'p'));
    // The disk is filled between the two appends. Both still succeed in memory, and the failure
    // comes with Done, when the whole file has to be written.
    disk.fill();
    received->appendDataForReceiving(QByteArray(90, 'p'));
    received->updateState(FileTransfer::StateDone, 100);
    EXPECT_TRUE(received->savedFilePathRelativeToDocRoot().isEmpty());

    auto sent = FileTransfer::initForSendFile(*chatWith(QStringLiteral("bob")), QStringLiteral("sent.jpg"),
                                              QByteArray(100, 's'));
    EXPECT_TRUE(sent->savedFilePathRelativeToDocRoot().isEmpty());
    EXPECT_TRUE(sent->fileUrl().isEmpty());
    // The filler is the one entry left, so a failed save also removed what it had begun, for the
    // received and the sent file alike.
    EXPECT_EQ(savedFiles(), QStringList{QStringLiteral("filler")}) << "nothing cut short is left";
}

TEST_F(FileTransferTest, StateUpdatesAlwaysPostButOnlyChangesAreStoredOnTheNextTurn)
{
    NoticeRecorder notices({kStateChange});
    auto t = offer(QStringLiteral("a.txt"), 100);
    // Gives the record a row and the status Read, the starting point from which an edit can be
    // told apart.
    DomainPort::store(t);
    ASSERT_EQ(storedState(*t), QStringLiteral("1|0"));

    // Made after the first store, so that store is not counted and the numbers below belong to the
    // updates alone.
    storetest::StatementCounter statements(SQL::persistence()->connection(), QStringLiteral("Message"));
    t->updateState(FileTransfer::StateRequested, 0);
    settle();
    EXPECT_EQ(notices.count(kStateChange, t.get()), 1);
    EXPECT_EQ(statements.count(), 0) << "same state, same progress: nothing to store";
    EXPECT_EQ(t->status(), Domain::StatusRead);

    // Two changes before the turn ends lead to one write with the last values: Connecting with 0
    // is never seen in the row, which goes from "1|0" straight to "3|10".
    t->updateState(FileTransfer::StateConnecting, 0);
    t->updateState(FileTransfer::StateTransferring, 10);
    EXPECT_EQ(t->status(), Domain::StatusEdited);
    EXPECT_EQ(storedState(*t), QStringLiteral("1|0")) << "stored on the next turn";
    settle();
    EXPECT_EQ(storedState(*t), QStringLiteral("3|10"));
    EXPECT_EQ(statements.count(), 1) << "one store for the changes of one turn";
    EXPECT_EQ(t->status(), Domain::StatusRead);

    // A record dropped before the next turn takes its pending store with it.
    auto dropped = offer(QStringLiteral("b.txt"), 100);
    const std::int32_t droppedID = dropped->messageID();
    // This leaves a store waiting for the next turn. The record is released before settle() runs
    // it, so the waiting call must cope with a record that is gone and must not keep it alive.
    dropped->updateState(FileTransfer::StateDeclined, 0);
    dropped.reset();
    settle();
    EXPECT_EQ(statements.count(), 1);
    EXPECT_EQ(
        raw().one(QStringLiteral("SELECT COUNT(*) FROM Message WHERE MessageID=%1").arg(droppedID).toUtf8()),
        QStringLiteral("0"));
}

// A transfer cannot go on after a restart, so Connecting and Transferring load as Failed.
// Requested depends on the direction: an outgoing request fails, while an incoming offer can still
// be answered and stays.
TEST_F(FileTransferTest, LoadingFailsTransfersThatWereRunning)
{
    const struct {
        std::int32_t stored;
        bool outgoing;
        std::int32_t loaded;
    } cases[] = {
        {FileTransfer::StateConnecting, false, FileTransfer::StateFailed},
        {FileTransfer::StateTransferring, true, FileTransfer::StateFailed},
        {FileTransfer::StateRequested, true, FileTransfer::StateFailed},
        {FileTransfer::StateRequested, false, FileTransfer::StateRequested},
        {FileTransfer::StateDeclined, true, FileTransfer::StateDeclined},
        {FileTransfer::StateDone, false, FileTransfer::StateDone},
        {FileTransfer::StateLinkOnly, false, FileTransfer::StateLinkOnly},
    };
    NoticeRecorder notices({kStateChange, kLinkChange});
    for (const auto& c : cases) {
        FileTransfer t;
        // The direction is set before the stored values are, because it decides what becomes of a
        // stored Requested.
        t.setOutgoing(c.outgoing);
        t.setTransferToken(QStringLiteral("tk"), QStringLiteral("f.txt"), 10, 5, c.stored, QString(), false,
                           QString());
        EXPECT_EQ(t.state(), c.loaded) << c.stored << c.outgoing;
        // Turning a running transfer into a failed one while loading does not count as an edit, so
        // it leaves no status that asks for a store.
        EXPECT_EQ(t.status(), Domain::StatusNew);
    }
    // Loading is silent: neither the state nor the link notice is posted while a record is filled
    // from its row.
    EXPECT_TRUE(notices.notices.isEmpty());
}

TEST_F(FileTransferTest, LoadingKeepsOnlySavedPathsInsideTheFolder)
{
    // A stored path is kept when it is ft_docs/ followed by one plain name. A subfolder, a step
    // upwards, an absolute path, another folder or no name at all leaves the record without a
    // saved file.
    const struct {
        const char* path;
        bool kept;
    } cases[] = {
        {"ft_docs/photo-1.JPG", true}, {"ft_docs/../pelluneIMAccounts", false},
        {"ft_docs/a/b", false},        {"../ft_docs/x", false},
        {"/etc/passwd", false},        {"ft_docs/", false},
        {"ft_docs/..", false},         {"other/x", false},
    };
    for (const auto& c : cases) {
        FileTransfer t;
        // The transfer is Done and has no link, so the file URL checked below can come from the
        // saved path alone.
        t.setTransferToken(QString(), QStringLiteral("x"), 1, 1, FileTransfer::StateDone,
                           QLatin1String(c.path), false, QString());
        if (c.kept) {
            EXPECT_EQ(t.savedFilePathRelativeToDocRoot(), QLatin1String(c.path));
            EXPECT_EQ(t.fileUrl(),
                      QUrl::fromLocalFile(Util::docPath() + QLatin1Char('/') + QLatin1String(c.path)));
        } else {
            EXPECT_TRUE(t.savedFilePathRelativeToDocRoot().isEmpty()) << c.path;
            EXPECT_TRUE(t.fileUrl().isEmpty()) << c.path;
        }
    }
}

TEST_F(FileTransferTest, TypesComeFromTheExtension)
{
    // Types go by the extension in upper case, and a final dot counts as no extension. A voice
    // note also needs the right name: vnote with ten digits is one, while song.caf is plain audio.
    const struct {
        const char* name;
        const char* extension;
        bool image, audio, video, voiceNote;
    } cases[] = {
        {"photo.jpg", "JPG", true, false, false, false},
        {"vnote0102030405.caf", "CAF", false, true, false, true},
        {"song.caf", "CAF", false, true, false, false},
        {"vnote1219131500.wav", "WAV", false, true, false, true},
        {"song.wav", "WAV", false, true, false, false},
        {"clip.MOV", "MOV", false, false, true, false},
        {"notes", nullptr, false, false, false, false},
        {"trailing.", nullptr, false, false, false, false},
        {"archive.zzz", "ZZZ", false, false, false, false},
    };
    for (const auto& c : cases) {
        auto t = offer(QLatin1String(c.name), 1);
        // Qt compares a null and an empty string as equal, so rows without an extension accept
        // either.
        EXPECT_EQ(t->extension(), c.extension ? QString(QLatin1String(c.extension)) : QString()) << c.name;
        EXPECT_EQ(t->isImage(), c.image) << c.name;
        EXPECT_EQ(t->isAudio(), c.audio) << c.name;
        EXPECT_EQ(t->isVideo(), c.video) << c.name;
        EXPECT_EQ(t->isVoiceNote(), c.voiceNote) << c.name;
    }
    // Generated names are a prefix, ten digits and the extension, the same shape as the voice note
    // names in the table.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^img\\d{10}\\.jpg$"))
                    .match(FileTransfer::fileName(QStringLiteral("img"), QStringLiteral("jpg")))
                    .hasMatch());
}

TEST_F(FileTransferTest, StatusLinesAndTexts)
{
    const std::uint32_t twoMb = 2 * 1024 * 1024;
    // The numbers are the stored state values: 0 connecting, 1 requested, 2 declined, 3
    // transferring, 4 done, 5 failed, 6 link only. 9 is no state and gives an empty line. In state
    // 3 the line changes to "Finishing..." once all bytes are there, and a request counts as
    // transferring for the sender but not for the receiver. Blanks are compared exactly.
    const struct {
        std::int32_t state;
        bool outgoing;
        std::uint32_t done;
        const char* line;
        bool transferring;
    } cases[] = {
        {0, true, 0, "Connecting...  2.0 mb", true},
        {1, true, 0, "Requesting...  2.0 mb", true},
        {1, false, 0, "Incoming request... 2.0 mb", false},
        {2, false, 0, "Declined - 2.0 mb", false},
        {3, false, 10240, "10.0 kb / 2.0 mb", true},
        {3, false, twoMb, "Finishing...  2.0 mb", true},
        {4, true, twoMb, "Sent - 2.0 mb", false},
        {4, false, twoMb, "Received - 2.0 mb", false},
        {5, false, 0, "Failed - 2.0 mb", false},
        {6, false, 0, "2.0 mb", false},
        {9, false, 0, "", false},
    };
    for (const auto& c : cases) {
        FileTransfer t;
        t.setOutgoing(c.outgoing);
        // Loaded as Declined because that state passes loading unchanged; a running state given
        // here would become Failed. The state under test is then set by updateState.
        t.setTransferToken(QString(), QStringLiteral("big.bin"), twoMb, c.done, FileTransfer::StateDeclined,
                           QString(), false, QString());
        t.updateState(c.state, c.done);
        EXPECT_EQ(t.localizedStatusDescription(), QLatin1String(c.line)) << c.state << c.outgoing;
        EXPECT_EQ(t.isCurrentlyTransfering(), c.transferring) << c.state << c.outgoing;
    }

    auto t = received(QStringLiteral("a.txt"), QByteArrayLiteral("four"));
    EXPECT_EQ(t->textForDisplay(), QStringLiteral("Attachment - a.txt"));
    // The link goes on the second line if there is one; the bracket closes the text either way.
    EXPECT_EQ(t->textForChatLog(), QStringLiteral("File: a.txt (Received - 4 bytes)\n]"));
    t->setLinkURL(QStringLiteral("http://files.example/a"));
    EXPECT_EQ(t->textForChatLog(),
              QStringLiteral("File: a.txt (Received - 4 bytes)\nhttp://files.example/a]"));
}

TEST_F(FileTransferTest, LinkNotices)
{
    NoticeRecorder notices({kLinkChange});
    auto t = offer(QStringLiteral("a.txt"), 1);
    // Storing brings the status to Read, so the later Edited is known to come from setting the
    // link.
    DomainPort::store(t);
    // The flag was already false, and setting it to the value it has posts nothing. Setting a link
    // differs: the same link given twice posts twice.
    t->setByLink(false);
    EXPECT_EQ(notices.notices.size(), 0);
    t->setLinkURL(QStringLiteral("http://files.example/a"));
    EXPECT_TRUE(t->isByLink());
    EXPECT_EQ(t->status(), Domain::StatusEdited);
    t->setLinkURL(QStringLiteral("http://files.example/a"));
    EXPECT_EQ(notices.count(kLinkChange, t.get()), 2) << "every link set is told";
    t->setByLink(true);
    EXPECT_EQ(notices.notices.size(), 2);
    // A real change of the flag, so the count goes from 2 to 3.
    t->setByLink(false);
    EXPECT_EQ(notices.notices.size(), 3);
    t->setLinkURL(QString());
    EXPECT_FALSE(t->isByLink());
}

TEST_F(FileTransferTest, OnlyWebLinksBecomeFileUrls)
{
    const struct {
        const char* link;
        const char* url;
    } cases[] = {
        {"http://files.example/a?x=1", "http://files.example/a?x=1"},
        {"https://files.example/a", "https://files.example/a"},
        {"http://files.example/my report.pdf", "http://files.example/my%20report.pdf"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"not a url at all", ""},
        {"http://", ""},
    };
    for (const auto& c : cases) {
        auto t = linkOnly(QLatin1String(c.link), 10);
        EXPECT_EQ(t->fileUrl().toEncoded(), QByteArray(c.url)) << c.link;
    }
}

// Clearing makes sense where the bytes can be fetched again. A sent file and a file received
// without a link would be lost, so for them clearCache returns false and changes nothing.
TEST_F(FileTransferTest, ClearCacheOnlyForIncomingLinkTransfers)
{
    auto chat = chatWith(QStringLiteral("bob"));
    auto sent = FileTransfer::initForSendFile(*chat, QStringLiteral("s.txt"), QByteArrayLiteral("x"));
    EXPECT_FALSE(sent->clearCache());
    auto direct = received(QStringLiteral("d.txt"), QByteArrayLiteral("x"));
    EXPECT_FALSE(direct->clearCache());
    EXPECT_EQ(direct->state(), FileTransfer::StateDone);

    auto linked = received(QStringLiteral("l.txt"), QByteArrayLiteral("xyz"));
    // The record is Done, saved and has a link, the combination that may go back to LinkOnly.
    linked->setLinkURL(QStringLiteral("http://files.example/l"));
    ASSERT_FALSE(linked->savedFilePathRelativeToDocRoot().isEmpty());
    EXPECT_TRUE(linked->clearCache());
    EXPECT_EQ(linked->state(), FileTransfer::StateLinkOnly);
    EXPECT_EQ(linked->completedLength(), 0u);
    EXPECT_TRUE(linked->savedFilePathRelativeToDocRoot().isEmpty());
    // The record has forgotten its path, so it no longer reads the file that is still on disk, and
    // its URL falls back to the link.
    EXPECT_TRUE(linked->data().isNull());
    EXPECT_EQ(linked->fileUrl(), QUrl(QStringLiteral("http://files.example/l")));
    EXPECT_TRUE(QFileInfo::exists(ftDocs() + QStringLiteral("/l.txt"))) << "the file stays on disk";
}

// The same record goes to bob twice, first by link and then, with the preference set, by an offer.
// The room gets a link even though the preference is still set.
TEST_F(FileTransferTest, SendingChoosesDirectOnlyWhenPreferredOutsideRooms)
{
    auto chat = chatWith(QStringLiteral("bob"));
    auto club = room();
    auto toBob = FileTransfer::initForSendFile(*chat, QStringLiteral("a.txt"), QByteArrayLiteral("x"));
    toBob->setChatID(chat->chatID());
    auto toRoom = FileTransfer::initForSendFile(*club, QStringLiteral("b.txt"), QByteArrayLiteral("x"));
    toRoom->setChatID(club->chatID());

    // By link the file goes up on a channel of its own; directly it is offered to the peer first.
    const auto calls = [this] {
        QStringList out;
        for (const SimCall& c : sim.receivedCalls()) {
            // A direct send starts with requestsendfile. The sendfile that follows it carries a
            // transfer token and is left out, so each send adds one entry.
            if (c.name == QLatin1String("requestsendfile"))
                out.append(QStringLiteral("offer"));
            else if (c.name == QLatin1String("sendfile") &&
                     c.param(QStringLiteral("transfertoken")).isEmpty())
                out.append(QStringLiteral("link"));
        }
        return out;
    };
    // Each send settles before the next, so that a slow machine cannot interleave two uploads of one
    // file. What a failed wait saw goes into its message.
    constexpr std::chrono::seconds patience(90);
    // Built when an assertion fails, since the streamed message is not evaluated otherwise; it
    // therefore shows the calls and states at the moment of failure.
    const auto seen = [&] {
        return QStringLiteral("calls %1, states %2/%3\n%4")
            .arg(calls().join(QLatin1Char(',')))
            .arg(int(toBob->state()))
            .arg(int(toRoom->state()))
            .arg(stest::logText().right(6000))
            .toStdString();
    };
    const auto settled = [&](const std::shared_ptr<FileTransfer>& t) {
        return ptest::waitUntil([&] { return t->state() == FileTransfer::StateDone; }, patience);
    };
    toBob->doSend();
    // The new call is waited for before the state. On the second send toBob is still Done from the
    // first, so waiting for the state alone could end before anything was sent.
    ASSERT_TRUE(ptest::waitUntil([&] { return calls().size() >= 1; }, patience)) << seen();
    ASSERT_TRUE(settled(toBob)) << seen();
    setSendPreference(QStringLiteral("directpreferred"));
    toBob->doSend();
    ASSERT_TRUE(ptest::waitUntil([&] { return calls().size() >= 2; }, patience)) << seen();
    ASSERT_TRUE(settled(toBob)) << seen();
    toRoom->doSend();
    ASSERT_TRUE(ptest::waitUntil([&] { return calls().size() >= 3; }, patience)) << seen();
    EXPECT_EQ(calls().mid(0, 3), (QStringList{"link", "offer", "link"}));

    // With the account signed off, and later without a session, doSend reports by throwing and
    // shows no alert of its own; the caller has to handle the exception.
    dropAccount(me);
    EXPECT_THROW(toBob->doSend(), PelluneException) << "the chat shows the failure";
    server.reset(); // no session: nothing to send with
    EXPECT_THROW(toBob->doSend(), PelluneException);
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(FileTransferTest, AnsweringAnOfferShowsWhatTheSessionRefuses)
{
    // The token comes from the simulator, which knows the file behind it, so accepting can run
    // until the bytes have arrived.
    const QString token = sim.offerFile(me->key(), QStringLiteral("bob"), QStringLiteral("a.txt"), "x");
    auto taken = FileTransfer::initForReceiveFile(me, QStringLiteral("bob"), QStringLiteral("a.txt"), 1,
                                                  token, QString());
    taken->acceptReceiveFile();
    ASSERT_TRUE(ptest::waitUntil([&] { return taken->state() == FileTransfer::StateDone; }));
    auto refused = FileTransfer::initForReceiveFile(
        me, QStringLiteral("bob"), QStringLiteral("b.txt"), 1,
        sim.offerFile(me->key(), QStringLiteral("bob"), QStringLiteral("b.txt"), "y"), QString());
    refused->denyReceiveFile();
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("denyfiletransfer")) == 1; }));
    EXPECT_EQ(sim.lastCall(QStringLiteral("denyfiletransfer"))->param(QStringLiteral("transfertoken")),
              refused->transferToken());
    // Still the one call made for a.txt: declining b.txt did not fetch it.
    EXPECT_EQ(sim.callCount(QStringLiteral("receivefile")), 1);
    EXPECT_TRUE(alerts->shown.isEmpty());

    dropAccount(me);
    // The two answers differ once the account is gone. Accepting shows an alert with the session's
    // error, while declining leaves a log line and no alert.
    auto t = offer(QStringLiteral("c.txt"), 1);
    t->acceptReceiveFile();
    t->denyReceiveFile();
    // Declining is settled inside the session: it is logged there and the offer is declined.
    EXPECT_EQ(shown(), QStringList{"Receive File Error: not.logged.in"});
    EXPECT_EQ(t->state(), FileTransfer::StateDeclined);
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("deny file transfer error")));
    // The second refusal did not reach the service, so the count stays at the one from b.txt.
    EXPECT_EQ(sim.callCount(QStringLiteral("denyfiletransfer")), 1);
}

// Adds a web server that gives the prepared answer to a download. The answer has to be set before
// the transfer starts.
class LinkDownloadTest : public FileTransferTest {
protected:
    // Starts the download and waits for its end.
    void download(const std::shared_ptr<FileTransfer>& t)
    {
        // downloadLink returns true when a download has begun, not when it is finished. Waiting
        // for isDownloading to drop covers success and failure alike, so callers check the state
        // themselves.
        ASSERT_TRUE(t->downloadLink());
        EXPECT_TRUE(t->isDownloading());
        ASSERT_TRUE(ptest::waitUntil([&] { return !t->isDownloading(); }));
    }
    LinkServer web;
};

TEST_F(LinkDownloadTest, TheAnnouncedBytesWithStatus200AreReceivedAndSaved)
{
    // The body has exactly the 8 bytes announced below, which the download needs in order to be
    // accepted.
    web.setAnswer(LinkServer::answer(200, "OK", QByteArrayLiteral("%PDF-1.4")));
    auto t = linkOnly(web.url(), 8);
    NoticeRecorder notices({kStateChange});
    download(t);
    EXPECT_EQ(t->state(), FileTransfer::StateDone);
    EXPECT_EQ(t->completedLength(), 8u);
    EXPECT_EQ(t->savedFilePathRelativeToDocRoot(), QStringLiteral("ft_docs/report.pdf"));
    EXPECT_EQ(readFile(ftDocs() + QStringLiteral("/report.pdf")), QByteArrayLiteral("%PDF-1.4"));
    EXPECT_EQ(t->localizedStatusDescription(), QStringLiteral("Received - 8 bytes"));
    // A lower bound, because the number of progress notices depends on the pieces in which the
    // body arrives.
    EXPECT_GE(notices.count(kStateChange, t.get()), 2);
    EXPECT_TRUE(alerts->shown.isEmpty());
    EXPECT_FALSE(t->downloadLink()) << "a received file is not downloaded again";
}

// With 8 bytes announced, 4 are too few and 100 too many; an answer that promises 8 and closes
// after 4 fails as well, as does a body of 5000 bytes without a length. Each time the record
// returns to LinkOnly with nothing saved, so the user can try again.
TEST_F(LinkDownloadTest, AnyOtherAnswerFailsWithItsTextAndKeepsTheLink)
{
    const struct {
        const char* what;
        QByteArray answer;
        // A null entry means that the wording is left open and any text that is not empty will do.
        const char* shown; // the start of the alert text
    } cases[] = {
        {"not found", LinkServer::answer(404, "Not Found", QByteArrayLiteral("gone")), "404 - Not Found"},
        {"short body", LinkServer::answer(200, "OK", QByteArrayLiteral("%PDF")), nullptr},
        {"longer than announced", LinkServer::answer(200, "OK", QByteArray(100, 'x')), nullptr},
        {"cut before its length", LinkServer::answer(200, "OK", QByteArrayLiteral("%PDF"), 8), nullptr},
        {"oversized without a length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + QByteArray(5000, 'x'),
         nullptr},
    };
    for (const auto& c : cases) {
        // The rows share one recorder, and each must show exactly one alert.
        alerts->shown.clear();
        web.setAnswer(c.answer);
        auto t = linkOnly(web.url(), 8);
        DomainPort::store(t);
        const QString before = storedState(*t);
        // Counting starts after the row was written. The download changes the state and puts it
        // back, and no statement at all may come of it.
        storetest::StatementCounter statements(SQL::persistence()->connection(), QStringLiteral("Message"));
        download(t);
        EXPECT_EQ(t->state(), FileTransfer::StateLinkOnly) << c.what;
        EXPECT_EQ(t->completedLength(), 0u) << c.what;
        EXPECT_TRUE(t->savedFilePathRelativeToDocRoot().isEmpty()) << c.what;
        EXPECT_TRUE(t->data().isNull()) << c.what;
        ASSERT_EQ(shown().size(), 1) << c.what;
        if (c.shown)
            EXPECT_EQ(shown().first(), QLatin1String(c.shown)) << c.what;
        else
            EXPECT_FALSE(shown().first().isEmpty()) << c.what;
        EXPECT_TRUE(savedFiles().isEmpty()) << c.what;
        EXPECT_EQ(t->fileUrl(), QUrl(web.url())) << c.what;
        settle();
        EXPECT_EQ(statements.count(), 0) << c.what << ": the stored link transfer stays as it was: "
                                         << statements.texts().toStdString();
        EXPECT_EQ(storedState(*t), before) << c.what;
    }
    // One request for each of the five rows at least, so no failure came about without asking the
    // server.
    EXPECT_GE(web.requestCount(), 5);
}

// A download needs an incoming transfer, a web link and no download already running. Each refusal
// returns false at once.
TEST_F(LinkDownloadTest, OnlyAnIncomingLinkTransferDownloads)
{
    web.setAnswer(LinkServer::answer(200, "OK", QByteArrayLiteral("12345678")));
    auto chat = chatWith(QStringLiteral("bob"));
    // Sending saves s.txt at once, which is why it appears in the final list next to the
    // downloaded file.
    auto sent = FileTransfer::initForSendFile(*chat, QStringLiteral("s.txt"), QByteArrayLiteral("x"));
    sent->setLinkURL(web.url());
    EXPECT_FALSE(sent->downloadLink());
    EXPECT_FALSE(offer(QStringLiteral("o.txt"), 8)->downloadLink()) << "no link";
    EXPECT_FALSE(linkOnly(QStringLiteral("file:///etc/passwd"), 8)->downloadLink());

    auto t = linkOnly(web.url(), 8);
    ASSERT_TRUE(t->downloadLink());
    EXPECT_FALSE(t->downloadLink()) << "one download at a time";
    t.reset(); // the download dies with its record
    // A later download to the same server runs to its end; the dropped one saved nothing.
    auto later = linkOnly(web.url(), 8);
    download(later);
    EXPECT_EQ(later->state(), FileTransfer::StateDone);
    // One report.pdf and no report-1.PDF: had the dropped download saved its bytes too, the names
    // would have collided.
    EXPECT_EQ(savedFiles(), (QStringList{QStringLiteral("report.pdf"), QStringLiteral("s.txt")}));
}

// Transfers a kill cut short, settled at the next start from what the store file and the saved
// files folder hold: done when the whole file is there, failed otherwise, and no received bytes
// or saved file left that nothing names.
#include "model/InterruptedTransfers.h"
#include "foundation/Util.h"
#include "model/FileTransfer.h"

#include "ChatStoreTestSupport.h"

#include <QDir>
#include <QFile>

using storetest::ChatStoreTest;
using storetest::RawDb;

namespace {

class InterruptedTransfersTest : public ChatStoreTest {
protected:
    void SetUp() override
    {
        ChatStoreTest::SetUp();
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/.partial")));
    }
    void TearDown() override
    {
        QDir(folder()).removeRecursively();
        ChatStoreTest::TearDown();
    }

    static QString folder() { return Util::docPath() + QLatin1Char('/') + FileTransfer::folderName(); }
    static void put(const QString& relative, const QByteArray& bytes)
    {
        QFile file(folder() + QLatin1Char('/') + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    static QByteArray contents(const QString& relativeToDocuments)
    {
        return ptest::readFile(Util::docPath() + QLatin1Char('/') + relativeToDocuments);
    }
    QString row(int id)
    {
        const QByteArray sql =
            "SELECT FileTransferState,FileCompletedLength,IFNULL(FilePath,'-') FROM Message "
            "WHERE MessageID=" +
            QByteArray::number(id);
        return RawDb(path).one(sql.constData());
    }
};

} // namespace

TEST_F(InterruptedTransfersTest, AWholeFileMakesItDoneAndEverythingElseFailsWithNoBytesLeftOver)
{
    const QByteArray ten("0123456789");
    // What a kill leaves: the rows as last stored, the bytes as far as they came.
    RawDb(path).exec(
        "INSERT INTO Message (MessageID,ChatID,Outgoing,IsFile,FileName,FileLength,FileCompletedLength,"
        "FileTransferState,FilePath) VALUES "
        "(1,2,0,1,'all.txt',10,0,3,NULL),"                // every byte received, the answer not yet
        "(2,2,0,1,'half.txt',10,0,3,NULL),"               // cut off halfway
        "(3,2,0,1,'photo.jpg',10,10,3,NULL),"             // saved, its row not written yet
        "(4,2,0,1,'none.txt',10,0,0,NULL),"               // a channel still opening
        "(5,2,1,1,'mine.txt',10,0,1,'ft_docs/mine.txt')," // an offer of ours, unanswered
        "(6,2,0,1,'offer.txt',10,0,1,NULL),"              // an offer waiting for the user
        "(7,2,0,1,'song.mp3',10,10,4,'ft_docs/song.mp3'),"
        "(8,2,0,1,'song.mp3',10,0,3,NULL);"); // another's file by its name is not its own
    put(QStringLiteral(".partial/incoming-1-aB3dE9"), ten);
    put(QStringLiteral(".partial/incoming-2-Zx81Qp"), ten.left(5));
    put(QStringLiteral(".partial/incoming-99-old000"), ten);
    put(QStringLiteral(".partial/incoming-Kq0mWs"), ten);
    put(QStringLiteral("photo.jpg"), ten);
    put(QStringLiteral("mine.txt"), ten);
    put(QStringLiteral("song.mp3"), ten);

    EXPECT_EQ(InterruptedTransfers::settle(), 6);

    EXPECT_EQ(row(1), QStringLiteral("4|10|ft_docs/all.txt"));
    EXPECT_EQ(contents(QStringLiteral("ft_docs/all.txt")), ten);
    EXPECT_EQ(row(2), QStringLiteral("5|5|-"));
    EXPECT_EQ(row(3), QStringLiteral("4|10|ft_docs/photo.jpg"));
    EXPECT_EQ(row(4), QStringLiteral("5|0|-"));
    EXPECT_EQ(row(5), QStringLiteral("5|0|ft_docs/mine.txt"));
    EXPECT_EQ(row(6), QStringLiteral("1|0|-"));
    EXPECT_EQ(row(7), QStringLiteral("4|10|ft_docs/song.mp3"));
    EXPECT_EQ(row(8), QStringLiteral("5|0|-"));
    EXPECT_TRUE(QDir(folder() + QStringLiteral("/.partial")).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << "received bytes nothing can finish are left";
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files),
              (QStringList{QStringLiteral("all.txt"), QStringLiteral("mine.txt"), QStringLiteral("photo.jpg"),
                           QStringLiteral("song.mp3")}));

    // Loaded as the chats will load them; a second start finds nothing to settle.
    const auto done =
        std::dynamic_pointer_cast<FileTransfer>(DomainPort::select(QStringLiteral("message"), 1));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->state(), FileTransfer::StateDone);
    EXPECT_EQ(done->data(), ten);
    restart();
    EXPECT_EQ(InterruptedTransfers::settle(), 0);
    EXPECT_EQ(row(1), QStringLiteral("4|10|ft_docs/all.txt"));
}

TEST_F(InterruptedTransfersTest, ANumberedSavedNameIsTakenOnlyWithAllTheBytes)
{
    RawDb(path).exec(
        "INSERT INTO Message (MessageID,ChatID,Outgoing,IsFile,FileName,FileLength,FileCompletedLength,"
        "FileTransferState,FilePath) VALUES "
        "(1,2,0,1,'report.pdf',4,4,4,'ft_docs/report.pdf'),"
        "(2,2,0,1,'report.pdf',4,0,3,NULL),"
        "(3,2,0,1,'notes',4,0,3,NULL);");
    put(QStringLiteral("report.pdf"), "aaaa");
    put(QStringLiteral("report-1.PDF"), "bbb");  // short: not the whole file
    put(QStringLiteral("report-2.PDF"), "cccc"); // saved by the transfer before its row was
    put(QStringLiteral("notes-x"), "dddd");      // no number: another file

    EXPECT_EQ(InterruptedTransfers::settle(), 2);
    EXPECT_EQ(row(2), QStringLiteral("4|4|ft_docs/report-2.PDF"));
    EXPECT_EQ(row(3), QStringLiteral("5|0|-"));
}

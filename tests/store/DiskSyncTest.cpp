// When the store syncs the disk: what a batch of incoming messages commits is there after a crash
// of the client without a sync of its own, and a write the outside world learns of (a sent
// message, the stanza a listen acknowledges) syncs the log with every batch before it.
#include "ChatStoreTestSupport.h"

#include "store/RecordBatch.h"

#include <sqlite3.h>

#include <QFileInfo>

#include <functional>
#include <map>

using storetest::ChatStoreTest;
using storetest::RawDb;

namespace {

// The default file system of SQLite with its syncs of write-ahead logs counted. Files keep the
// real methods' layout; only their method table is ours: the real one with xSync wrapped.
class SyncCountingVfs {
public:
    static int walSyncs;

    static void install()
    {
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.zName = "synccounting";
        vfs_.xOpen = &open;
        sqlite3_vfs_register(&vfs_, 1);
    }
    static void uninstall()
    {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(base_, 1);
    }

private:
    struct Opened {
        const sqlite3_io_methods* real;
        bool wal;
    };
    static std::map<const sqlite3_file*, Opened>& files()
    {
        static std::map<const sqlite3_file*, Opened> opened;
        return opened;
    }
    // One wrapped table per real one; map nodes keep their addresses.
    static std::map<const sqlite3_io_methods*, sqlite3_io_methods>& tables()
    {
        static std::map<const sqlite3_io_methods*, sqlite3_io_methods> wrapped;
        return wrapped;
    }
    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        const int rc = base_->xOpen(base_, name, file, flags, outFlags);
        if (rc != SQLITE_OK || file->pMethods == nullptr)
            return rc;
        const sqlite3_io_methods* real = file->pMethods;
        auto [table, made] = tables().try_emplace(real, *real);
        if (made) {
            table->second.xSync = &sync;
            table->second.xClose = &close;
        }
        files()[file] = {real, (flags & SQLITE_OPEN_WAL) != 0};
        file->pMethods = &table->second;
        return rc;
    }
    static int sync(sqlite3_file* file, int flags)
    {
        const Opened& opened = files().at(file);
        walSyncs += opened.wal ? 1 : 0;
        return opened.real->xSync(file, flags);
    }
    static int close(sqlite3_file* file)
    {
        const sqlite3_io_methods* real = files().at(file).real;
        files().erase(file);
        return real->xClose(file);
    }

    static sqlite3_vfs* base_;
    static sqlite3_vfs vfs_;
};

int SyncCountingVfs::walSyncs = 0;
sqlite3_vfs* SyncCountingVfs::base_ = nullptr;
sqlite3_vfs SyncCountingVfs::vfs_{};

class DiskSyncTest : public ChatStoreTest {
protected:
    void SetUp() override
    {
        SyncCountingVfs::install();
        ChatStoreTest::SetUp();
    }
    void TearDown() override
    {
        ChatStoreTest::TearDown();
        SyncCountingVfs::uninstall();
    }
};

} // namespace

TEST_F(DiskSyncTest, IncomingBatchesCommitWithoutASyncAndTheNextWriteOfItsOwnSyncsThem)
{
    ASSERT_TRUE(SQL::persistence()->hasWriteAheadLog());
    auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("ann")));
    settle();
    SyncCountingVfs::walSyncs = 0;
    for (int turn = 0; turn < 5; ++turn) {
        for (int i = 0; i < 100; ++i)
            chat->addMessage(incoming(chat, QStringLiteral("m %1 %2").arg(turn).arg(i)));
        settle();
    }
    // Committed: another connection reads them, as the next start after a crash would.
    EXPECT_EQ(RawDb(path).one("SELECT count(*) FROM Message"), QStringLiteral("500"));
    EXPECT_EQ(SyncCountingVfs::walSyncs, 0) << "a sync per batch";

    struct Case {
        const char* name;
        std::function<bool()> write;
    } cases[] = {
        {"a sent message",
         [&] {
             auto sent = InstantMessage::initWithUserAccount(me, chat->buddyUsername(), QString(), true,
                                                             QDateTime::currentDateTimeUtc(), QStringLiteral("ok"));
             sent->setChatID(chat->chatID());
             chat->addMessage(sent);
             return DomainPort::isOnDisk(*sent);
         }},
        // As the session records it: once the batch is on disk.
        {"the stanza a listen acknowledges",
         [] {
             return RecordBatch::whenOnDisk(Owner(), [] {}) &&
                    SQL::store(QStringLiteral("handledStanza"), QStringLiteral("token 7"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chat->addMessage(incoming(chat, QStringLiteral("just before")));
        const int before = SyncCountingVfs::walSyncs;
        ASSERT_TRUE(c.write());
        EXPECT_GT(SyncCountingVfs::walSyncs, before);
        settle();
    }
}

// The log of a flood is copied into the file once the store is idle, and at once when it grows past
// its most, so that a flood without pause never grows it further.
TEST_F(DiskSyncTest, AFloodsLogIsCopiedIntoTheFileWhenIdleOrWhenItGrowsPastItsMost)
{
    auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("ann")));
    settle();
    const auto flood = [&](int turns) {
        for (int turn = 0; turn < turns; ++turn) {
            for (int i = 0; i < 100; ++i)
                chat->addMessage(incoming(chat, QStringLiteral("flood %1 %2 ").arg(turn).arg(i).repeated(4)));
            settle();
        }
    };
    const auto fileSize = [&] { return QFileInfo(path).size(); };
    const auto logSize = [&] { return QFileInfo(path + QStringLiteral("-wal")).size(); };

    Persistence::setLogLimits(20, 100000);
    const qint64 before = fileSize();
    flood(10);
    ASSERT_GT(logSize(), 20 * 4096);
    EXPECT_EQ(fileSize(), before) << "copied during the flood";
    EXPECT_TRUE(ptest::waitUntil([&] { return fileSize() > before + 20 * 4096; }, std::chrono::seconds(5)))
        << "not copied once idle";

    Persistence::setLogLimits(20, 100);
    flood(40);
    // Each turn's commit adds fewer than a hundred pages to a log of at most a hundred.
    EXPECT_LT(logSize(), 200 * (4096 + 24));
    EXPECT_EQ(RawDb(path).one("SELECT count(*) FROM Message"), QStringLiteral("5000"));
}

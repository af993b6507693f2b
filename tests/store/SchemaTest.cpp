/*
 * Opens the store on files in many conditions (absent, at an older version, cut short in
 * mid-upgrade, damaged, read-only) and checks what the opening makes of them. A test usually
 * writes its file with makeFile, lets the constructor of Persistence upgrade it, closes it, and
 * then reads it back through RawDb, a connection of its own. Other tests go through the static SQL
 * functions, which share one store for the whole process, so that store is dropped after each
 * test. Failures are also checked by their text in the log, which therefore starts empty for every
 * test.
 */
#include "StoreTestSupport.h"

#include "DiskFaults.h"

#include "foundation/Log.h"
#include "foundation/Util.h"
#include "platform/core/Exception.h"
#include "store/Persistence.h"
#include "store/SQL.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>

#include <sys/stat.h>

using storetest::RawDb;

namespace {

// The fully upgraded schema: table, then "name type pk" per column in file order.
const QList<QPair<QString, QStringList>>& expectedSchema()
{
    // The order of the columns is part of the check. SQLite appends an added column at the end, so
    // the columns of version 1 come first and the others follow in the order of the upgrade steps:
    // in Chat, LastResource from step 2 stands right after Active, and IsThread from step 12 is
    // last. The closing 1 or 0 is the primary key flag.
    static const QList<QPair<QString, QStringList>> schema = {
        {QStringLiteral("Version"), {QStringLiteral("Version INTEGER 0")}},
        {QStringLiteral("Chat"),
         {QStringLiteral("ChatID INTEGER 1"), QStringLiteral("BuddyAccountKey TEXT 0"),
          QStringLiteral("Active INTEGER 0"), QStringLiteral("LastResource TEXT 0"),
          QStringLiteral("ReadMessagesCount INTEGER 0"), QStringLiteral("RoomKey TEXT 0"),
          QStringLiteral("MessageCount INTEGER 0"), QStringLiteral("LastMessageTime REAL 0"),
          QStringLiteral("CreateTime REAL 0"), QStringLiteral("FirstMessageID INTEGER 0"),
          QStringLiteral("LastMessageID INTEGER 0"), QStringLiteral("Subject TEXT 0"),
          QStringLiteral("IsThread INTEGER 0")}},
        {QStringLiteral("Message"),
         {QStringLiteral("MessageID INTEGER 1"),
          QStringLiteral("ChatID INTEGER 0"),
          QStringLiteral("MessageNo TEXT 0"),
          QStringLiteral("Username TEXT 0"),
          QStringLiteral("Outgoing INTEGER 0"),
          QStringLiteral("ServerTime REAL 0"),
          QStringLiteral("LocalTime REAL 0"),
          QStringLiteral("Message TEXT 0"),
          QStringLiteral("ErrorCode INTEGER 0"),
          QStringLiteral("ErrorMessage INTEGER 0"),
          QStringLiteral("AutoReply INTEGER 0"),
          QStringLiteral("Offline INTEGER 0"),
          QStringLiteral("OutgoingState INTEGER 0"),
          QStringLiteral("ParseState INTEGER 0"),
          QStringLiteral("IsFile INTEGER 0"),
          QStringLiteral("FileTransferToken TEXT 0"),
          QStringLiteral("FileName TEXT 0"),
          QStringLiteral("FileLength INTEGER 0"),
          QStringLiteral("FileCompletedLength INTEGER 0"),
          QStringLiteral("FileTransferState INTEGER 0"),
          QStringLiteral("FilePath TEXT 0"),
          QStringLiteral("IsLink INTEGER 0"),
          QStringLiteral("LinkURL TEXT 0"),
          QStringLiteral("ServerThreadID TEXT 0")}},
        {QStringLiteral("ChatRoomEvent"),
         {QStringLiteral("ChatRoomEventID INTEGER 1"), QStringLiteral("ChatID INTEGER 0"),
          QStringLiteral("EventType TEXT 0"), QStringLiteral("UserNames TEXT 0"),
          QStringLiteral("ServerTime REAL 0"), QStringLiteral("LocalTime REAL 0")}},
        {QStringLiteral("Variables"), {QStringLiteral("Key TEXT 1"), QStringLiteral("Value TEXT 0")}},
    };
    return schema;
}

// Opens the file by itself, so the store under test should be closed first. A missing, extra,
// moved or differently typed column fails, and so does an additional table or index.
void expectFullSchema(const QString& path)
{
    RawDb db(path);
    QStringList tables;
    for (const auto& [table, columns] : expectedSchema()) {
        tables << table;
        EXPECT_EQ(db.columns(table), columns) << table.toStdString();
    }
    // SQLite compares these names byte by byte, which for plain ASCII gives the same order as Qt's
    // sort.
    tables.sort();
    EXPECT_EQ(db.rows("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"), tables);
    // Beyond the primary key of Variables, only the indexes of the chat pages, of a room's events
    // and of unsettled outgoing messages: no triggers, no views.
    EXPECT_EQ(db.rows("SELECT type || ' ' || name || ' ' || tbl_name FROM sqlite_master "
                      "WHERE type<>'table' AND name NOT LIKE 'sqlite_autoindex_%' ORDER BY name"),
              (QStringList{QStringLiteral("index ChatRoomEventChatIndex ChatRoomEvent"),
                           QStringLiteral("index MessageChatIndex Message"),
                           QStringLiteral("index MessageUnsettledIndex Message")}));
    // The order counts: with ChatID in front, the messages of one chat lie together in the index,
    // sorted by id, so a page can be read without sorting.
    EXPECT_EQ(db.rows("SELECT name FROM pragma_index_info('MessageChatIndex') ORDER BY seqno"),
              (QStringList{QStringLiteral("ChatID"), QStringLiteral("MessageID")}));
    // One row exactly; a file with duplicate version rows cannot be checked with this function.
    EXPECT_EQ(db.rows("SELECT Version FROM Version"), QStringList{QStringLiteral("13")});
}

// Literal schemas of earlier versions, as earlier clients left them.
const char* kVersion1 =
    "CREATE TABLE Version (Version INTEGER);"
    "CREATE TABLE Chat (ChatID INTEGER PRIMARY KEY, BuddyAccountKey TEXT, Active INTEGER);"
    "CREATE TABLE Message (MessageID INTEGER PRIMARY KEY, ChatID INTEGER, MessageNo TEXT, "
    "Username TEXT, Outgoing INTEGER, ServerTime REAL, LocalTime REAL, Message TEXT);"
    "CREATE TABLE Variables (Key TEXT PRIMARY KEY, Value TEXT);"
    "INSERT INTO Version (Version) VALUES (1);";

// To be run on top of kVersion1. The columns stand in step order, since expectFullSchema compares
// their places. Only the layout changes: rows already present get NULL in the new columns, without
// the values the real steps would fill in.
const char* kVersion1To8 = "ALTER TABLE Message ADD COLUMN ErrorCode INTEGER;"
                           "ALTER TABLE Message ADD COLUMN ErrorMessage INTEGER;"
                           "ALTER TABLE Message ADD COLUMN AutoReply INTEGER;"
                           "ALTER TABLE Message ADD COLUMN Offline INTEGER;"
                           "ALTER TABLE Chat ADD COLUMN LastResource TEXT;"
                           "ALTER TABLE Chat ADD COLUMN ReadMessagesCount INTEGER;"
                           "ALTER TABLE Message ADD COLUMN OutgoingState INTEGER;"
                           "ALTER TABLE Message ADD COLUMN ParseState INTEGER;"
                           "ALTER TABLE Message ADD COLUMN IsFile INTEGER;"
                           "ALTER TABLE Message ADD COLUMN FileTransferToken TEXT;"
                           "ALTER TABLE Message ADD COLUMN FileName TEXT;"
                           "ALTER TABLE Message ADD COLUMN FileLength INTEGER;"
                           "ALTER TABLE Message ADD COLUMN FileCompletedLength INTEGER;"
                           "ALTER TABLE Message ADD COLUMN FileTransferState INTEGER;"
                           "ALTER TABLE Message ADD COLUMN FilePath TEXT;"
                           "ALTER TABLE Message ADD COLUMN IsLink INTEGER;"
                           "ALTER TABLE Message ADD COLUMN LinkURL TEXT;"
                           "ALTER TABLE Chat ADD COLUMN RoomKey TEXT;"
                           "CREATE TABLE ChatRoomEvent (ChatRoomEventID INTEGER PRIMARY KEY, ChatID INTEGER, "
                           "EventType TEXT, UserNames TEXT, ServerTime REAL, LocalTime REAL);"
                           "UPDATE Version SET Version=8;";

// To be run after kVersion1To8. It adds the columns of steps 9 and 10 and leaves step 11 as the
// first one still to run.
const char* kVersion8To10 = "ALTER TABLE Chat ADD COLUMN MessageCount INTEGER;"
                            "ALTER TABLE Chat ADD COLUMN LastMessageTime REAL;"
                            "ALTER TABLE Chat ADD COLUMN CreateTime REAL;"
                            "ALTER TABLE Chat ADD COLUMN FirstMessageID INTEGER;"
                            "ALTER TABLE Chat ADD COLUMN LastMessageID INTEGER;"
                            "UPDATE Version SET Version=10;";

// Gives each test a directory of its own and a path in it where no file exists yet.
class SchemaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("PelluneIM.sql"));
        // The log is shut down before its file is removed, so a line found later was written by
        // the test that looks for it.
        Log::shutdown();
        QFile::remove(Log::logFilePath());
        // The lowest level, so lines that are not errors, such as the version found on opening,
        // are written as well.
        Log::setLevel(Log::Trace);
    }
    // The shared store is static state; without this the next test would go on using this test's
    // file.
    void TearDown() override { SQL::setPersistence(nullptr); }

    // Writes a file as an earlier client would have left it.
    void makeFile(std::initializer_list<const char*> scripts)
    {
        // The scripts run in the given order on the file as it stands. An existing file is added
        // to, not replaced, so a test that builds several files must remove the old one first.
        RawDb db(path);
        for (const char* sql : scripts)
            db.exec(sql);
    }

    QTemporaryDir dir;
    QString path;
};

} // namespace

// Checks the whole way from no file to the current version, how few writes it takes, and that
// opening the result again leaves every byte alone.
TEST_F(SchemaTest, NewFileReachesVersion13WithTheFullSchema)
{
    ASSERT_FALSE(QFile::exists(path));
    Persistence p(path);
    // A file without any tables reads as version 0, the start of the upgrade.
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("database version is 0")));
    // Closed before the bytes are read: when its last connection closes, SQLite brings the
    // write-ahead log back into the main file.
    p.close();
    expectFullSchema(path);
    // Its steps and indexes were one write, and the write-ahead log's switch the other: the
    // header's change counter counts the file's write transactions.
    const QByteArray header = storetest::readFile(path).left(28);
    ASSERT_EQ(header.size(), 28);
    // The counter is stored with the high byte first, so bytes 0, 0, 0, 2 give 2. Each byte passes
    // through quint8 because a plain char may be signed and would spread its sign over the upper
    // bits.
    const quint32 writes = quint32(quint8(header[24])) << 24 | quint32(quint8(header[25])) << 16 |
                           quint32(quint8(header[26])) << 8 | quint32(quint8(header[27]));
    // A separate transaction for each step would raise this number, so it also shows that the
    // upgrade is one unit.
    EXPECT_EQ(writes, 2u);

    // A second opening finds version 13 and changes nothing.
    const QByteArray before = storetest::readFile(path);
    Persistence again(path);
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("database version is 13")));
    again.close();
    // Even a write that stored the same values would raise the change counter and show here.
    EXPECT_EQ(storetest::readFile(path), before);
}

TEST_F(SchemaTest, SharedStoreOpensTheDocumentsFileOnFirstUseAndClosesForGood)
{
    // Clears whatever store is set, so the first call to SQL::persistence below has to open the
    // file itself.
    SQL::setPersistence(nullptr);
    const QString file = QDir(Util::docPath()).filePath(QStringLiteral("PelluneIM.sql"));
    QFile::remove(file);
    Persistence* p = SQL::persistence();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->path(), file);
    EXPECT_EQ(SQL::queryLong(QStringLiteral("SELECT Version FROM Version")), 13);
    EXPECT_EQ(SQL::persistence(), p);

    SQL::close();
    // The object outlives its connection. Closing differs from setting the store to null, after
    // which the next use opens a file again as it did above.
    EXPECT_EQ(p->connection(), nullptr);
    EXPECT_EQ(SQL::persistence(), p) << "a closed store is not reopened";
    // With the store closed a write reports false and a read gives a null string; neither of them
    // throws.
    EXPECT_FALSE(SQL::store(QStringLiteral("chatHintsShownCount"), QStringLiteral("1")));
    EXPECT_TRUE(SQL::retrieve(QStringLiteral("chatHintsShownCount")).isNull());
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("database is closed")));
    expectFullSchema(file);
}

// Others lose what they could read; what the owner chose for themselves stays, and a file they
// made read-only is read but not written.
TEST_F(SchemaTest, TheFileIsClosedToOthersAndAReadOnlyFileStaysReadOnly)
{
    {
        // Created and closed within the block, so each case below opens an existing store at the
        // current version.
        Persistence fresh(path);
    }
    struct Case {
        int before;
        int after;
        bool readOnly;
    };
    // The mode afterwards is the owner's part of the mode before: 0640 loses the group's read bit
    // and becomes 0600. 0440 becomes 0400, and the write bit its owner lacked is not given back,
    // so that store is read-only.
    const Case cases[] = {{0644, 0600, false},
                          {0640, 0600, false},
                          {0600, 0600, false},
                          {0400, 0400, true},
                          {0440, 0400, true}};
    // A process that is not held to file modes, such as one run by root, could write to a 0400
    // file, and the read-only cases would prove nothing.
    ptest::ModesEnforced modes;
    if (!modes.isEnforced())
        GTEST_SKIP() << modes.whyNot().toStdString();
    for (const Case& c : cases) {
        // Printed in decimal when a check fails: 0644 appears as 420 and 0400 as 256.
        SCOPED_TRACE(c.before);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(c.before)), 0);
        Persistence p(path);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask drops the file type, which st_mode holds in its higher bits.
        EXPECT_EQ(int(st.st_mode & 07777), c.after);
        EXPECT_EQ(p.isReadOnly(), c.readOnly);
        // Reading must work in every case, including the two where the write below is refused.
        EXPECT_EQ(p.queryLong(QStringLiteral("SELECT MAX(Version) FROM Version")),
                  Persistence::kSchemaVersion);
        EXPECT_EQ(p.update(QStringLiteral("INSERT INTO Variables (Key,Value) VALUES ('k','v')")),
                  !c.readOnly);
        // Removes the row so the next case can insert the same primary key again. On a read-only
        // store this fails without effect, and the result is left unread.
        p.update(QStringLiteral("DELETE FROM Variables"));
    }
    ::chmod(QFile::encodeName(path).constData(), 0600);
}

// Runs every step on a file with one active and one closed chat, and checks both that the old
// values survive and that the steps fill the new columns.
TEST_F(SchemaTest, Version1FileUpgradesWithRowsIntactAndDataUpdatesApplied)
{
    // In chat 1 the latest local time is 1600000102.25, from message 11, and the earliest is
    // 1600000001.5, from message 10. The server times differ from these, so a last message time
    // worked out from the wrong column would not match.
    makeFile({kVersion1,
              "INSERT INTO Chat VALUES (1,'svc:ann',1);"
              "INSERT INTO Chat VALUES (2,'svc:bob',0);"
              "INSERT INTO Message VALUES (10,1,'m10','ann',1,1600000000,1600000001.5,'sent by me');"
              "INSERT INTO Message VALUES (11,1,'m11','ann',0,1600000100,1600000102.25,'O''Brien says hi');"
              "INSERT INTO Message VALUES (12,2,'m12','bob',1,0,1600000200,'closed chat');"
              "INSERT INTO Variables VALUES ('lastSvrUrlOnErr','http://relay:8780/');"});
    Persistence(path).close();
    expectFullSchema(path);

    // A row comes back as one text with bars between its columns and NULL for a null. The times
    // are compared inside the query, where a 1 means equal, so no number formatting enters into
    // it.
    RawDb db(path);
    // Old columns keep their values; outgoing messages count as confirmed; nothing is parsed.
    EXPECT_EQ(db.rows("SELECT MessageID,ChatID,MessageNo,Username,Outgoing,Message,OutgoingState,ParseState,"
                      "ServerThreadID FROM Message ORDER BY MessageID"),
              (QStringList{QStringLiteral("10|1|m10|ann|1|sent by me|2|0|NULL"),
                           QStringLiteral("11|1|m11|ann|0|O'Brien says hi|NULL|0|NULL"),
                           QStringLiteral("12|2|m12|bob|1|closed chat|2|0|NULL")}));
    // Active chats get counts, first/last ids and times counted from 2001; closed ones nothing.
    EXPECT_EQ(db.rows("SELECT ChatID,BuddyAccountKey,Active,MessageCount,FirstMessageID,LastMessageID,"
                      "LastMessageTime=1600000102.25-978307200,CreateTime=1600000001.5-978307200 "
                      "FROM Chat ORDER BY ChatID"),
              (QStringList{QStringLiteral("1|svc:ann|1|2|10|11|1|1"),
                           QStringLiteral("2|svc:bob|0|NULL|NULL|NULL|NULL|NULL")}));
    // The upgrade works on chats and messages; a stored variable passes through unchanged.
    EXPECT_EQ(db.one("SELECT Value FROM Variables WHERE Key='lastSvrUrlOnErr'"),
              QStringLiteral("http://relay:8780/"));
}

// Starts in the middle of the upgrade. The states given to the messages differ from what the
// earlier steps write into empty columns, so a step run again by mistake would show.
TEST_F(SchemaTest, Version8FileRunsOnlyTheLaterSteps)
{
    // Values a step before 9 would have changed must stay as they are.
    makeFile({kVersion1, kVersion1To8,
              "INSERT INTO Chat (ChatID,BuddyAccountKey,Active,RoomKey) VALUES (1,'svc:ann',1,NULL);"
              "INSERT INTO Chat (ChatID,BuddyAccountKey,Active,RoomKey) VALUES (2,NULL,1,'room@svc');"
              "INSERT INTO Chat (ChatID,BuddyAccountKey,Active,RoomKey) VALUES (3,'svc:cy',1,NULL);"
              "INSERT INTO Message (MessageID,ChatID,Outgoing,LocalTime,OutgoingState,ParseState,Message) "
              "VALUES (20,1,1,1700000000,1,2,'a');"
              "INSERT INTO Message (MessageID,ChatID,Outgoing,LocalTime,OutgoingState,ParseState,Message) "
              "VALUES (21,1,0,1700000500.75,NULL,1,'b');"
              "INSERT INTO Message (MessageID,ChatID,Outgoing,LocalTime,OutgoingState,ParseState,Message) "
              "VALUES (22,2,0,1700000300,NULL,1,'c');"
              "INSERT INTO ChatRoomEvent VALUES (5,2,'joined','ann,bob',1700000300,1700000301);"});
    Persistence(path).close();
    expectFullSchema(path);

    RawDb db(path);
    EXPECT_EQ(
        db.rows("SELECT MessageID,OutgoingState,ParseState FROM Message ORDER BY MessageID"),
        (QStringList{QStringLiteral("20|1|2"), QStringLiteral("21|NULL|1"), QStringLiteral("22|NULL|1")}));
    // Times are moved by 978307200 seconds: 1700000500.75 becomes 721693300.75 as the last time of
    // chat 1, and 1700000000 becomes 721692800 as its create time. The room in chat 2 is counted
    // like any chat. Chat 3 is active but has no messages, so it gets a count of 0 while its ids
    // and times stay NULL.
    EXPECT_EQ(db.rows("SELECT ChatID,MessageCount,FirstMessageID,LastMessageID,LastMessageTime,CreateTime "
                      "FROM Chat ORDER BY ChatID"),
              (QStringList{QStringLiteral("1|2|20|21|721693300.75|721692800.0"),
                           QStringLiteral("2|1|22|22|721693100.0|721693100.0"),
                           QStringLiteral("3|0|NULL|NULL|NULL|NULL")}));
    // Only the times kept in Chat change their starting point; those of a room event stay counted
    // from 1970.
    EXPECT_EQ(db.one("SELECT * FROM ChatRoomEvent"),
              QStringLiteral("5|2|joined|ann,bob|1700000300.0|1700000301.0"));
}

// Chat 1 keeps 500000000.5, although its messages would give 521693700. Chat 2 gets 1500000000 -
// 978307200 = 521692800 for both times, taken from its only message, since no shift by that amount
// turns -950000000 into it. Chat 3 holds times from 1970 too, but it is closed and is left out.
TEST_F(SchemaTest, Step11ConvertsOnlyTimesStillCountedFrom1970)
{
    makeFile(
        {kVersion1, kVersion1To8, kVersion8To10,
         "INSERT INTO Message (MessageID,ChatID,LocalTime) VALUES (1,1,1500000000);"
         "INSERT INTO Message (MessageID,ChatID,LocalTime) VALUES (2,1,1500000900);"
         "INSERT INTO Message (MessageID,ChatID,LocalTime) VALUES (3,2,1500000000);"
         "INSERT INTO Message (MessageID,ChatID,LocalTime) VALUES (4,3,1500000000);"
         // already counted from 2001: kept
         "INSERT INTO Chat (ChatID,Active,LastMessageTime,CreateTime) VALUES (1,1,500000000.5,400000000);"
         // counted from 1970, and a create time gone far negative: converted
         "INSERT INTO Chat (ChatID,Active,LastMessageTime,CreateTime) VALUES (2,1,1500000000,-950000000);"
         // closed: kept
         "INSERT INTO Chat (ChatID,Active,LastMessageTime,CreateTime) VALUES "
         "(3,0,1500000000,1500000000);"});
    Persistence(path).close();

    RawDb db(path);
    EXPECT_EQ(
        db.rows("SELECT ChatID,LastMessageTime,CreateTime FROM Chat ORDER BY ChatID"),
        (QStringList{QStringLiteral("1|500000000.5|400000000.0"), QStringLiteral("2|521692800.0|521692800.0"),
                     QStringLiteral("3|1500000000.0|1500000000.0")}));
    EXPECT_EQ(db.one("SELECT Version FROM Version"), QStringLiteral("13"));
}

// Makes a step fail halfway by means of a trigger, then checks that neither the columns it had
// added nor a new version number remain, and that the shared store tries again by itself once the
// trigger is gone.
TEST_F(SchemaTest, FailingStepRollsBackToThePreviousVersionAndIsRetriedOnNextUse)
{
    // Step 9 adds its three columns, then its update of the chats is refused.
    makeFile({kVersion1, kVersion1To8,
              "INSERT INTO Chat (ChatID,BuddyAccountKey,Active) VALUES (1,'svc:ann',1);"
              "INSERT INTO Message (MessageID,ChatID,LocalTime) VALUES (7,1,1600000000);"
              "CREATE TRIGGER Refuse BEFORE UPDATE ON Chat BEGIN SELECT RAISE(ABORT,'chat rows are locked'); "
              "END;"});
    // Taken before the upgrade, to show later that the columns added ahead of the failure were
    // rolled back with it.
    const QStringList chatColumns = RawDb(path).columns(QStringLiteral("Chat"));

    // Caught by hand and not with EXPECT_THROW, because the text matters: it names the version
    // being reached for and passes on the database's own message.
    try {
        Persistence p(path);
        ADD_FAILURE() << "the upgrade should fail";
    } catch (const PelluneException& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("Failed to upgrade database to version 9 with message "
                                             "'chat rows are locked'."));
    }
    {
        RawDb db(path);
        EXPECT_EQ(db.rows("SELECT Version FROM Version"), QStringList{QStringLiteral("8")});
        EXPECT_EQ(db.columns(QStringLiteral("Chat")), chatColumns);
        // Six values, for the six columns of a version 8 chat; three more would mean that the
        // additions of step 9 had stayed.
        EXPECT_EQ(db.one("SELECT * FROM Chat"), QStringLiteral("1|svc:ann|1|NULL|NULL|NULL"));
    }
    // 19 is SQLite's code for a failed constraint, which RAISE(ABORT) reports together with the
    // trigger's text.
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("update:exec [19,chat rows are locked]")));

    // Through the shared store: no store while the step fails, the upgrade again once it can pass.
    const QString shared = Persistence::databasePath();
    // QFile::copy does not overwrite, so a file left there by another test would make the copy
    // fail.
    QFile::remove(shared);
    ASSERT_TRUE(QFile::copy(path, shared));
    // The shared store answers a failed opening with null where the constructor throws.
    EXPECT_EQ(SQL::persistence(), nullptr);
    // Needs no table and would give 5 on any open store, so 0 shows that there is none.
    EXPECT_EQ(SQL::queryLong(QStringLiteral("SELECT 5")), 0);
    RawDb(shared).exec("DROP TRIGGER Refuse;");
    // No reset is needed in between: a failed opening is not remembered, unlike a closed store.
    ASSERT_NE(SQL::persistence(), nullptr);
    SQL::close();
    expectFullSchema(shared);
    // Chat 1 with its one message, number 7. The row of the copied file is still there, so the
    // failure did not lead to an empty new store.
    EXPECT_EQ(RawDb(shared).one("SELECT ChatID,MessageCount,FirstMessageID FROM Chat"),
              QStringLiteral("1|1|7"));
}

namespace {

// The columns the upgrade steps add, by step.
struct AddedColumn {
    int step;
    const char* table;
    const char* column;
};
// Must stay in ascending step order, and within a step in the order in which the step adds its
// columns: addColumn appends them in this order, and expectFullSchema compares the places. Step 11
// has no entry because it changes values, not columns. The table that belongs to step 8 is created
// separately in the test.
const AddedColumn kAddedColumns[] = {
    {2, "Message", "ErrorCode INTEGER"},        {2, "Message", "ErrorMessage INTEGER"},
    {2, "Message", "AutoReply INTEGER"},        {2, "Message", "Offline INTEGER"},
    {2, "Chat", "LastResource TEXT"},           {3, "Chat", "ReadMessagesCount INTEGER"},
    {4, "Message", "OutgoingState INTEGER"},    {5, "Message", "ParseState INTEGER"},
    {6, "Message", "IsFile INTEGER"},           {6, "Message", "FileTransferToken TEXT"},
    {6, "Message", "FileName TEXT"},            {6, "Message", "FileLength INTEGER"},
    {6, "Message", "FileCompletedLength INTEGER"}, {6, "Message", "FileTransferState INTEGER"},
    {6, "Message", "FilePath TEXT"},            {7, "Message", "IsLink INTEGER"},
    {7, "Message", "LinkURL TEXT"},             {8, "Chat", "RoomKey TEXT"},
    {9, "Chat", "MessageCount INTEGER"},        {9, "Chat", "LastMessageTime REAL"},
    {9, "Chat", "CreateTime REAL"},             {10, "Chat", "FirstMessageID INTEGER"},
    {10, "Chat", "LastMessageID INTEGER"},      {12, "Chat", "Subject TEXT"},
    {12, "Chat", "IsThread INTEGER"},           {13, "Message", "ServerThreadID TEXT"},
};

// The statement is put together as text because SQLite takes no bound values for table or column
// names. The UTF-8 bytes are a temporary that lives until exec returns, so the pointer stays valid
// for the call.
void addColumn(RawDb& db, const AddedColumn& c)
{
    db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2;")
                .arg(QLatin1String(c.table), QLatin1String(c.column))
                .toUtf8()
                .constData());
}

} // namespace

// Builds two files for each step from 2 on and opens each of them. A step that added its columns
// without looking would fail here on a duplicate column name.
TEST_F(SchemaTest, HalfFinishedUpgradeStepsCountAsDoneAndTheFileOpens)
{
    // A file at the version before each step that already has part or all of what the step adds,
    // as an upgrade cut short between its statements leaves it.
    enum Present { FirstColumn, EveryColumn };
    for (int step = 2; step <= Persistence::kSchemaVersion; ++step) {
        for (const Present present : {FirstColumn, EveryColumn}) {
            SCOPED_TRACE(::testing::Message() << "step " << step << (present == FirstColumn ? " first" : " all"));
            // makeFile adds to an existing file, so the one from the previous round has to go.
            QFile::remove(path);
            makeFile({kVersion1, "INSERT INTO Chat (ChatID,BuddyAccountKey,Active) VALUES (1,'svc:ann',1);"
                                 "INSERT INTO Message (MessageID,ChatID,Outgoing,LocalTime,Message) "
                                 "VALUES (5,1,1,1600000000,'kept');"});
            {
                RawDb db(path);
                bool first = true;
                for (const AddedColumn& c : kAddedColumns) {
                    // For step 6 this adds all columns of steps 2 to 5, then either IsFile alone
                    // or all seven columns of step 6. For step 11, which has no columns, both
                    // rounds build the same file.
                    if (c.step < step || (c.step == step && (present == EveryColumn || first)))
                        addColumn(db, c);
                    // Updated after the test above, so the first column of the step is still let
                    // through; from then on it stays false for the rest of the table.
                    first = first && c.step != step;
                }
                // The room-event table arrives with step 8, so it exists only in files whose next
                // step is a later one. For step 8 itself the RoomKey column is there and the table
                // is not.
                if (step > 8)
                    db.exec("CREATE TABLE ChatRoomEvent (ChatRoomEventID INTEGER PRIMARY KEY, ChatID INTEGER, "
                            "EventType TEXT, UserNames TEXT, ServerTime REAL, LocalTime REAL);");
                // The version is still the one before the step, as it was when the step was cut
                // short, so the opening will run that step again.
                db.exec(QStringLiteral("UPDATE Version SET Version=%1;").arg(step - 1).toUtf8().constData());
            }
            try {
                Persistence(path).close();
            } catch (const PelluneException& e) {
                ADD_FAILURE() << e.reason().toStdString();
                // Goes on with the next file, so one failing step does not hide the results of the
                // others.
                continue;
            }
            expectFullSchema(path);
            EXPECT_EQ(RawDb(path).one("SELECT Message FROM Message WHERE MessageID=5"), QStringLiteral("kept"));
        }
    }
}

// Things that exist already must neither stop the upgrade nor be created a second time, and a step
// that fills a column may write only where nothing stands yet.
TEST_F(SchemaTest, TablesAndIndexesAlreadyPresentAndValuesAlreadyWrittenAreKept)
{
    // Step 4 was cut short after its column, and the client went on writing states into it; the
    // room-event table and the page index exist already too.
    makeFile({kVersion1,
              "ALTER TABLE Message ADD COLUMN ErrorCode INTEGER;"
              "ALTER TABLE Message ADD COLUMN ErrorMessage INTEGER;"
              "ALTER TABLE Message ADD COLUMN AutoReply INTEGER;"
              "ALTER TABLE Message ADD COLUMN Offline INTEGER;"
              "ALTER TABLE Chat ADD COLUMN LastResource TEXT;"
              "ALTER TABLE Chat ADD COLUMN ReadMessagesCount INTEGER;"
              "ALTER TABLE Message ADD COLUMN OutgoingState INTEGER;"
              "UPDATE Version SET Version=3;"
              "CREATE TABLE ChatRoomEvent (ChatRoomEventID INTEGER PRIMARY KEY, ChatID INTEGER, "
              "EventType TEXT, UserNames TEXT, ServerTime REAL, LocalTime REAL);"
              "CREATE INDEX MessageChatIndex ON Message (ChatID, MessageID);"
              "INSERT INTO Message (MessageID,ChatID,Outgoing,OutgoingState) VALUES (1,1,1,NULL);"
              "INSERT INTO Message (MessageID,ChatID,Outgoing,OutgoingState) VALUES (2,1,1,3);"
              "INSERT INTO Message (MessageID,ChatID,Outgoing,OutgoingState) VALUES (3,1,0,NULL);"
              "INSERT INTO ChatRoomEvent VALUES (4,2,'joined','ann',1,2);"});
    Persistence(path).close();
    expectFullSchema(path);
    RawDb db(path);
    // Message 1 is outgoing and has no state, so it gets 2. Message 2 keeps the 3 it already had.
    // Message 3 is incoming and stays NULL.
    EXPECT_EQ(db.rows("SELECT MessageID,OutgoingState FROM Message ORDER BY MessageID"),
              (QStringList{QStringLiteral("1|2"), QStringLiteral("2|3"), QStringLiteral("3|NULL")}));
    // Inserted as 1 and 2 but read as 1.0 and 2.0, because both time columns are of type REAL.
    EXPECT_EQ(db.one("SELECT * FROM ChatRoomEvent"), QStringLiteral("4|2|joined|ann|1.0|2.0"));
}

// A failed query and an empty file could both read as version 0. They have to be told apart, or
// the upgrade would start building a new schema in a file it cannot read.
TEST_F(SchemaTest, UnreadableVersionIsAnErrorNotANewStore)
{
    makeFile({"CREATE TABLE Version (Number INTEGER); INSERT INTO Version VALUES (5);"});
    EXPECT_THROW(Persistence p(path), PelluneException);
    RawDb db(path);
    EXPECT_EQ(db.rows("SELECT * FROM Version"), QStringList{QStringLiteral("5")});
    // The one table the file came with is still the only entry, so nothing was created before the
    // error was raised.
    EXPECT_EQ(db.rows("SELECT name FROM sqlite_master"), QStringList{QStringLiteral("Version")});
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("query:prepare [1,no such column: Version]")));
}

// kVersion1To8 updates Version without a WHERE, so both rows say 8 when the file is opened.
TEST_F(SchemaTest, DuplicateVersionRowsReadAsTheHighest)
{
    makeFile({kVersion1, "INSERT INTO Version VALUES (1);", kVersion1To8});
    Persistence(path).close();
    // The upgrade writes its number into both rows and does not merge them, which is why the
    // single-row check of expectFullSchema is not used here.
    EXPECT_EQ(RawDb(path).rows("SELECT Version FROM Version"),
              (QStringList{QStringLiteral("13"), QStringLiteral("13")}));
}

namespace {

// One kind of damaged file: a name for the test and a function that produces the bytes. The
// function is given a scratch path, used only by the one that starts from a real store.
struct BadFile {
    const char* name;
    QByteArray (*make)(const QString& scratch);
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of BadFile. Without
// it a failure would print the raw bytes of the struct.
void PrintTo(const BadFile& file, std::ostream* os)
{
    *os << file.name;
}

// 43 characters repeated 200 times make 8600 bytes, none of which form the signature SQLite
// expects at the start.
QByteArray plainText(const QString&)
{
    return QByteArray("This is a chat transcript, not a database.\n").repeated(200);
}

// The length of 16 takes in the string's closing zero byte, which belongs to SQLite's signature.
// The file is therefore recognised at first and fails on what follows. The bytes come from a
// formula (7, 138, 13 and so on), so every run builds the same file.
QByteArray headerThenGarbage(const QString&)
{
    QByteArray bytes("SQLite format 3", 16);
    for (int i = 0; i < 8192; ++i)
        bytes.append(char((i * 131 + 7) & 0xff));
    return bytes;
}

// A real store whose schema page was overwritten.
QByteArray scrambledSchemaPage(const QString& scratch)
{
    {
        // The block closes the store, so the file is complete when its bytes are read.
        Persistence p(scratch);
    }
    QByteArray bytes = storetest::readFile(scratch);
    // The first 100 bytes are the file header and stay valid, so the damage is met only when the
    // schema is read. The loop ends at 4096, or sooner if the file is shorter.
    for (int i = 100; i < 4096 && i < bytes.size(); ++i)
        bytes[i] = char(0xA5);
    return bytes;
}

class BadFileTest : public SchemaTest, public ::testing::WithParamInterface<BadFile> {};

} // namespace

// The same bytes are opened in two ways. Persistence itself throws and leaves the file as it was;
// the shared store moves the file aside and begins a new one in its place.
TEST_P(BadFileTest, IsReportedAndTheClientsStoreSetsItAsideIntactForAFreshOne)
{
    // Built under another name than path, so a real store made along the way leaves nothing beside
    // the file under test.
    const QByteArray bytes = GetParam().make(dir.filePath(QStringLiteral("scratch.sql")));
    storetest::writeFile(path, bytes);
    try {
        Persistence p(path);
        ADD_FAILURE() << "opening should fail";
    } catch (const PelluneException& e) {
        // Only the beginning is compared, because the rest is the database's own message and can
        // differ from one kind of damage to another.
        EXPECT_TRUE(e.reason().startsWith(QStringLiteral("Failed to open database with message '")))
            << e.reason().toStdString();
    }
    // The failed opening must not have written to the file, since these bytes are what is later
    // kept for the owner.
    EXPECT_EQ(storetest::readFile(path), bytes);

    EXPECT_TRUE(Persistence::isDamagedDatabase(path));

    const QString shared = Persistence::databasePath();
    QDir folder = QFileInfo(shared).dir();
    // Also clears journals and files set aside by earlier cases, so the single .corrupt- file
    // counted below belongs to this one.
    for (const QString& old : folder.entryList({QFileInfo(shared).fileName() + QStringLiteral("*")}, QDir::Files))
        folder.remove(old);
    storetest::writeFile(shared, bytes);
    ASSERT_NE(SQL::persistence(), nullptr) << "the client's store starts afresh";
    // Writing and reading back show that the replacement is a working store and not just an
    // object.
    EXPECT_TRUE(SQL::store(QStringLiteral("chatHintsShownCount"), QStringLiteral("2")));
    EXPECT_EQ(SQL::retrieve(QStringLiteral("chatHintsShownCount")), QStringLiteral("2"));
    EXPECT_FALSE(Persistence::isDamagedDatabase(shared));
    const QStringList aside =
        folder.entryList({QFileInfo(shared).fileName() + QStringLiteral(".corrupt-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(storetest::readFile(folder.filePath(aside.front())), bytes) << "kept intact";
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("Failed to open database with message '")));
}

// The last argument names each case after its struct, where GoogleTest would otherwise use a
// running number, so the names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Files, BadFileTest,
                         ::testing::Values(BadFile{"PlainText", plainText},
                                           BadFile{"HeaderThenGarbage", headerThenGarbage},
                                           BadFile{"ScrambledSchemaPage", scrambledSchemaPage}),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers the contract of the static functions: a failure comes back as 0, false or an empty
// statement together with a log line, and values reach the database only by binding.
TEST_F(SchemaTest, StatementsReportFailuresAndTakeValuesOnlyAsArguments)
{
    // SQL takes ownership of this store, so TearDown's null is what destroys it.
    SQL::setPersistence(std::make_unique<Persistence>(path));

    EXPECT_EQ(SQL::queryLong(QStringLiteral("SELEKT 1")), 0);
    EXPECT_TRUE(
        Log::logContent().contains(QStringLiteral("query:prepare [1,near \"SELEKT\": syntax error]")));
    bool ok = true;
    // 0 alone cannot tell a failed query from a true zero; the optional flag can.
    EXPECT_EQ(SQL::queryLong(QStringLiteral("SELECT count(*) FROM Nowhere"), {}, &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(SQL::queryLong(QStringLiteral("SELECT ChatID FROM Chat"), {}, &ok), 0);
    EXPECT_TRUE(ok) << "no row is an answer of 0, not a failure";
    EXPECT_EQ(SQL::queryLong(QStringLiteral("SELECT ?*2"), {21}, &ok), 42);
    // A fraction is cut off, not rounded.
    EXPECT_EQ(SQL::queryLong(QStringLiteral("SELECT 7.9")), 7);
    EXPECT_FALSE(SQL::query(QStringLiteral("SELEKT 1")));
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("------ [1,near \"SELEKT\": syntax error]")));

    // Several statements run in turn up to the first failure.
    EXPECT_FALSE(SQL::update(QStringLiteral("INSERT INTO Chat (ChatID) VALUES (1);"
                                            "INSERT INTO Chat (ChatID) VALUES (1);"
                                            "INSERT INTO Chat (ChatID) VALUES (2);")));
    EXPECT_TRUE(
        Log::logContent().contains(QStringLiteral("update:exec [19,UNIQUE constraint failed: Chat.ChatID]")));
    // Only the first insert took effect. It is not undone when the second fails on the duplicate
    // id, and the third, which would have succeeded, is not run.
    EXPECT_EQ(SQL::queryLong(QStringLiteral("SELECT count(*) FROM Chat")), 1);

    // Bound values: a text with quotes stays a value, a null text is NULL, numbers keep their type.
    const QString nasty = QStringLiteral("x'); DROP TABLE Message; --");
    EXPECT_TRUE(
        SQL::update(QStringLiteral("INSERT INTO Chat (ChatID,BuddyAccountKey,LastResource,LastMessageTime) "
                                   "VALUES (?,?,?,?)"),
                    {3, nasty, QString(), 0.5}));
    Statement st =
        SQL::query(QStringLiteral("SELECT BuddyAccountKey,LastResource IS NULL,LastMessageTime FROM Chat "
                                  "WHERE BuddyAccountKey=?"),
                   {nasty});
    ASSERT_TRUE(st);
    // Steps the statement directly, since query hands it back prepared and bound but not yet on a
    // row.
    ASSERT_EQ(sqlite3_step(st.get()), SQLITE_ROW);
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0))), nasty);
    // The null QString was bound as NULL and not as an empty text, so IS NULL gives 1.
    EXPECT_EQ(sqlite3_column_int(st.get(), 1), 1);
    EXPECT_EQ(sqlite3_column_double(st.get(), 2), 0.5);
    // Releases the statement before the next calls; the text pointer read above was valid only
    // while the statement stood on its row, and QString has copied it.
    st.reset();
    // The table named in the text still exists, so the text was stored and not run.
    EXPECT_EQ(SQL::queryLong(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='Message'")), 1);

    // A wrong number of values, a value with no stored form, or a second statement run nothing.
    EXPECT_FALSE(SQL::update(QStringLiteral("DELETE FROM Chat WHERE ChatID=? OR ChatID=?"), {3}));
    EXPECT_FALSE(SQL::update(QStringLiteral("DELETE FROM Chat WHERE ChatID=?"), {QVariant(QPoint(1, 2))}));
    EXPECT_FALSE(SQL::update(QStringLiteral("DELETE FROM Chat WHERE ChatID=?; DELETE FROM Chat"), {3}));
    // Rows 1 and 3 remain. Row 3 is the id passed to each statement, so it would be gone if the
    // one with a missing value or the one with a second statement had run.
    EXPECT_EQ(SQL::queryLong(QStringLiteral("SELECT count(*) FROM Chat")), 2);
}

// For text built inside the program, where no value can be bound. A null string turns into the
// word NULL and an empty one into a pair of quotes, so the two stay different in SQL.
TEST_F(SchemaTest, QuotingForProgramBuiltText)
{
    EXPECT_EQ(SQL::quoteSQLNullable(QString()), QStringLiteral("NULL"));
    EXPECT_EQ(SQL::quoteSQLNullable(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(SQL::quoteSQLNullable(QStringLiteral("")), QStringLiteral("''"));
    // Doubles the quotes but adds none around the text: two in front become four, and the one
    // behind becomes two.
    EXPECT_EQ(SQL::toSQL(QStringLiteral("''a'")), QStringLiteral("''''a''"));
}

// Follows a few keys through being written, replaced and removed, with the number of rows as proof
// that nothing is left over.
TEST_F(SchemaTest, VariablesStoreRetrieveAndDelete)
{
    SQL::setPersistence(std::make_unique<Persistence>(path));
    EXPECT_TRUE(SQL::retrieve(QStringLiteral("chatHintsShownCount")).isNull());

    EXPECT_TRUE(SQL::store(QStringLiteral("chatHintsShownCount"), QStringLiteral("1")));
    EXPECT_TRUE(SQL::store(QStringLiteral("chatHintsShownCount"), QStringLiteral("2")));
    EXPECT_EQ(SQL::retrieve(QStringLiteral("chatHintsShownCount")), QStringLiteral("2"));
    // The second store replaced the value under the same key and added no row.
    EXPECT_EQ(SQL::queryLong(QStringLiteral("SELECT count(*) FROM Variables")), 1);

    // Keys and values with quotes are values, never SQL.
    const QString key = QStringLiteral("it's");
    const QString value = QStringLiteral("http://h/'); DELETE FROM Variables; --");
    EXPECT_TRUE(SQL::store(key, value));
    EXPECT_EQ(SQL::retrieve(key), value);
    EXPECT_TRUE(SQL::store(QStringLiteral("empty"), QStringLiteral("")));
    // An empty value is still a value: it reads back as empty but not null, and null is left to
    // mean that the key is absent.
    EXPECT_FALSE(SQL::retrieve(QStringLiteral("empty")).isNull());
    EXPECT_TRUE(SQL::retrieve(QStringLiteral("empty")).isEmpty());

    // Storing a null string removes the key, as the row count at the end confirms.
    EXPECT_TRUE(SQL::store(QStringLiteral("chatHintsShownCount"), QString()));
    EXPECT_TRUE(SQL::retrieve(QStringLiteral("chatHintsShownCount")).isNull());
    EXPECT_TRUE(SQL::deleteKey(key));
    EXPECT_TRUE(SQL::retrieve(key).isNull());
    // Three keys were written; one went by a null value and one by deleteKey, so the row named
    // "empty" is the one left.
    EXPECT_EQ(SQL::queryLong(QStringLiteral("SELECT count(*) FROM Variables")), 1);
}

/*
 * Tests the layer that carries records between memory and SQLite, along with the small pieces it
 * rests on: status changes, counters and text columns. A test record and its mapper are registered
 * under two kinds over the real Chat table, so one table serves both. DomainPort finds the mapper
 * by the record's kind, and the record's status decides whether a store inserts, updates, deletes
 * or does nothing. Fixture tests call open() themselves, often after planting rows over a raw
 * connection, because the first id drawn from a store depends on the rows it finds.
 */
#include "StoreTestSupport.h"

#include "foundation/Log.h"
#include "platform/core/Exception.h"
#include "model/Domain.h"
#include "model/DomainPort.h"
#include "store/StoreDomainPort.h"
#include "foundation/IntMap.h"
#include "store/Persist.h"
#include "store/Persistence.h"
#include "store/SQL.h"
#include "store/SqliteColumn.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

using storetest::RawDb;

namespace {

// A small record kind over the real Chat table: one-to-one rows ("tchat", keyed by
// BuddyAccountKey) and room rows ("troom", keyed by RoomKey) share the table and its sequence.
class TestChat : public Domain {
public:
    // The kind is given per object, so the same class serves "tchat" and "troom" records. It must
    // match a registered mapper name for the record to be stored.
    explicit TestChat(QString kind) : kind_(std::move(kind)) {}
    QString domain() const override { return kind_; }
    // Stays 0 until a mapper sets the id in create() or load().
    int identifier() const override { return chatID; }

    int chatID = 0;
    QString key;
    bool active = false;
    double lastTime = 0;
    // Count the hook calls below, so that a test can see a transition that wrongly runs a hook
    // twice as well as one that misses it.
    int created = 0, edited = 0, deleted = 0;

protected:
    void onCreate() override { ++created; }
    void onEdit() override { ++edited; }
    void onDelete() override { ++deleted; }

private:
    QString kind_;
};

// Maps both kinds with one class: only the key column and the row condition differ. The base class
// combines the pieces given here into whole statements, runs them and hands out ids.
class TestChatPersist : public Persist {
public:
    TestChatPersist(QString name, QString keyColumn, QString condition)
        : Persist(std::move(name)), keyColumn_(std::move(keyColumn)), condition_(std::move(condition))
    {
    }
    // The same for both kinds, which is what makes them draw ids from one sequence. SQLite ignores
    // case in table names, so this and the "Chat" in the statements are one table.
    QString tableName() const override { return QStringLiteral("chat"); }
    QString idColumn() const override { return QStringLiteral("ChatID"); }

    std::shared_ptr<Domain> create() override
    {
        auto chat = std::make_shared<TestChat>(name());
        // The id is taken before any row exists, so a record knows it from the start. It is used
        // up even if the record is never stored.
        chat->chatID = getID();
        return chat;
    }
    bool insert(const Domain& record) override
    {
        // The cast is unchecked: it relies on the mapper being found by domain(), so that only
        // TestChat records arrive here.
        const auto& c = static_cast<const TestChat&>(record);
        // A column name can't be bound as a parameter, so it is put into the text. It comes from
        // the fixture, while the values, which may hold quotes, are bound.
        return execute(QStringLiteral("INSERT INTO Chat (ChatID,%1,Active,LastMessageTime) VALUES (?,?,?,?)")
                           .arg(keyColumn_),
                       {c.chatID, c.key, c.active, c.lastTime});
    }
    bool update(const Domain& record) override
    {
        const auto& c = static_cast<const TestChat&>(record);
        // The id is bound last because its placeholder stands in the WHERE at the end. The other
        // kind's key column is not touched.
        return execute(QStringLiteral("UPDATE Chat SET %1=?, Active=?, LastMessageTime=? WHERE ChatID=?")
                           .arg(keyColumn_),
                       {c.key, c.active, c.lastTime, c.chatID});
    }
    bool remove(const Domain& record) override
    {
        return removeRow(static_cast<const TestChat&>(record).chatID);
    }
    std::shared_ptr<Domain> load(sqlite3_stmt* row) override
    {
        auto chat = std::make_shared<TestChat>(name());
        // The column numbers follow the order in selectSQL(), so the two have to be changed
        // together. No status is set here, yet records from a select arrive as StatusRead.
        chat->chatID = sqlite3_column_int(row, 0);
        chat->key = sqlite3_column_string(row, 1);
        chat->active = sqlite3_column_int(row, 2) != 0;
        chat->lastTime = sqlite3_column_double(row, 3);
        return chat;
    }

protected:
    QString selectSQL() const override
    {
        // Has no WHERE of its own: condition() and the caller's filter are added to it, and a
        // clause here would collide with them.
        return QStringLiteral("SELECT ChatID,%1,Active,LastMessageTime FROM Chat").arg(keyColumn_);
    }
    QString condition() const override { return condition_; }

private:
    QString keyColumn_;
    QString condition_;
};

// Null for a null record or one of another class, so tests can check the outcome of a create or
// select in one step.
std::shared_ptr<TestChat> asChat(const std::shared_ptr<Domain>& d)
{
    return std::dynamic_pointer_cast<TestChat>(d);
}

// Keeps the order of the records, which the ordering cases depend on. Meant for lists of TestChat
// alone, as the cast is not checked.
QList<int> ids(const DomainList& records)
{
    QList<int> out;
    for (const auto& r : records)
        out << asChat(r)->chatID;
    return out;
}

class RecordFrameworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("PelluneIM.sql"));
        Log::setLevel(Log::Trace);
        // Creates the file with its tables and closes it again, so that a test can plant rows with
        // RawDb before the store under test opens.
        Persistence(path).close();
        StoreDomainPort::install();
        // The two conditions split the table with no overlap: a row with neither key counts as a
        // "tchat", since its RoomKey is NULL.
        Persist::registerPersist(std::make_shared<TestChatPersist>(
            QStringLiteral("tchat"), QStringLiteral("BuddyAccountKey"), QStringLiteral("RoomKey IS NULL")));
        Persist::registerPersist(std::make_shared<TestChatPersist>(
            QStringLiteral("troom"), QStringLiteral("RoomKey"), QStringLiteral("RoomKey IS NOT NULL")));
    }
    // Closes the store while the temporary folder still exists: dir is a member and is removed
    // only after this.
    void TearDown() override { SQL::setPersistence(nullptr); }

    // Called again within a test, it replaces the store by a new one on the same file, as a
    // restart would.
    void open() { SQL::setPersistence(std::make_unique<Persistence>(path)); }

    QTemporaryDir dir;
    QString path;
};

} // namespace

TEST(DomainTest, StatusTransitions)
{
    struct Case {
        std::int32_t from;
        void (Domain::*op)();
        std::int32_t to;
    };
    // Only a read record turns edited. A new or created one has no row to update yet, and a
    // removed one must not come back to life through an edit.
    const Case cases[] = {
        {Domain::StatusNew, &Domain::create, Domain::StatusCreated},
        {Domain::StatusRead, &Domain::create, Domain::StatusCreated},
        {Domain::StatusNew, &Domain::edit, Domain::StatusNew},
        {Domain::StatusCreated, &Domain::edit, Domain::StatusCreated},
        {Domain::StatusRemoved, &Domain::edit, Domain::StatusRemoved},
        {Domain::StatusEdited, &Domain::edit, Domain::StatusEdited},
        {Domain::StatusRead, &Domain::edit, Domain::StatusEdited},
        {Domain::StatusCreated, &Domain::remove, Domain::StatusRemoved},
        {Domain::StatusRead, &Domain::remove, Domain::StatusRemoved},
        {Domain::StatusEdited, &Domain::read, Domain::StatusRead},
    };
    for (const Case& c : cases) {
        TestChat d(QStringLiteral("tchat"));
        d.setStatus(c.from);
        (d.*c.op)();
        EXPECT_EQ(d.status(), c.to) << "from " << c.from;
    }

    TestChat d(QStringLiteral("tchat"));
    EXPECT_EQ(d.status(), Domain::StatusNew);
    d.create();
    d.edit(); // still created: no edit hook
    // Does what a successful store does to the status, so the next edit counts as a change again.
    d.read();
    d.edit();
    d.edit(); // already edited: no second hook
    d.remove();
    EXPECT_EQ(d.created, 1);
    EXPECT_EQ(d.edited, 1);
    EXPECT_EQ(d.deleted, 1);

    // The bare base class has an empty kind and id 0.
    // RecordsOfUnknownKindsAreSettledWithoutWriting builds on this.
    Domain plain;
    EXPECT_TRUE(plain.domain().isEmpty());
    EXPECT_EQ(plain.identifier(), 0);
}

TEST(IntMapTest, CountersStartAtZeroOnFirstUse)
{
    IntMap m;
    EXPECT_EQ(m.tally(QStringLiteral("a")), 0);
    EXPECT_EQ(m.increment(QStringLiteral("a")), 1);
    EXPECT_EQ(m.increment(QStringLiteral("a"), 5), 6);
    EXPECT_EQ(m.decrement(QStringLiteral("a")), 5);
    // Not seen before, so it starts at 0 and goes below it: counters have no floor.
    EXPECT_EQ(m.decrement(QStringLiteral("b")), -1);
    // A reference held while another counter is added, then read again: 1 + 5 - 1 leaves 5.
    IntObj& a = m.get(QStringLiteral("a"));
    EXPECT_EQ(m.set(QStringLiteral("c"), 40), 40);
    EXPECT_EQ(a.value, 5) << "a counter stays the same object as others are added";
    // Sets the value in place instead of dropping the counter, so the reference taken above sees
    // the 0 too.
    EXPECT_EQ(m.reset(QStringLiteral("a")), 0);
    EXPECT_EQ(a.value, 0);
}

TEST(SqliteColumnTest, TextColumnsAsStrings)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT NULL, '', 'Grüße ✓', 42, 2.5", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // NULL and '' both count as empty in Qt, so isNull() is what keeps them apart.
    EXPECT_TRUE(sqlite3_column_string(st, 0).isNull());
    EXPECT_FALSE(sqlite3_column_string(st, 1).isNull());
    EXPECT_TRUE(sqlite3_column_string(st, 1).isEmpty());
    EXPECT_EQ(sqlite3_column_string(st, 2), QStringLiteral("Grüße ✓"));
    // Numbers are turned into text by SQLite itself, so a column of another type still reads as a
    // string.
    EXPECT_EQ(sqlite3_column_string(st, 3), QStringLiteral("42"));
    EXPECT_EQ(sqlite3_column_string(st, 4), QStringLiteral("2.5"));
    // Has to come before the close: sqlite3_close refuses to close a connection that still has
    // statements.
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST_F(RecordFrameworkTest, IdsComeFromTheTableSequenceSharedByKinds)
{
    {
        RawDb db(path);
        for (int id = 1; id <= 7; ++id)
            db.exec(QStringLiteral("INSERT INTO Chat (ChatID,Active) VALUES (%1,1)")
                        .arg(id)
                        .toUtf8()
                        .constData());
    }
    open();
    const auto room = asChat(DomainPort::create(QStringLiteral("troom")));
    ASSERT_TRUE(room);
    // One above the largest id in the table, which holds 1 to 7.
    EXPECT_EQ(room->chatID, 8);
    EXPECT_EQ(room->status(), Domain::StatusCreated);
    EXPECT_EQ(room->created, 1);
    // The other kind goes on from the same sequence. Were each to count for itself, both would get
    // 8 and the second insert would clash.
    const auto chat = asChat(DomainPort::create(QStringLiteral("tchat")));
    EXPECT_EQ(chat->chatID, 9);

    // The table is asked once; later ids come from memory, and a delete does not give ids back.
    storetest::StatementCounter counter(SQL::persistence()->connection());
    EXPECT_EQ(Persist::persist(QStringLiteral("tchat"))->getID(), 10);
    EXPECT_EQ(counter.count(), 0);
    // With the table empty, asking it again would give 1, so the 11 below shows that the sequence
    // is kept in memory.
    SQL::update(QStringLiteral("DELETE FROM Chat"));
    EXPECT_EQ(Persist::persist(QStringLiteral("troom"))->getID(), 11);
    // Records that make themselves draw from the same sequence.
    EXPECT_EQ(DomainPort::nextID(QStringLiteral("tchat")), 12);

    // An unknown kind is answered with null and with 0, which is never a real id here since ids
    // start at 1.
    EXPECT_EQ(DomainPort::create(QStringLiteral("nosuchkind")), nullptr);
    EXPECT_EQ(DomainPort::nextID(QStringLiteral("nosuchkind")), 0);
}

TEST_F(RecordFrameworkTest, EmptyTableStartsAtOneAndANewStoreIsAskedAgain)
{
    open();
    EXPECT_EQ(Persist::persist(QStringLiteral("tchat"))->getID(), 1);
    EXPECT_EQ(Persist::persist(QStringLiteral("tchat"))->getID(), 2);

    RawDb(path).exec("INSERT INTO Chat (ChatID) VALUES (40)");
    // The ids kept in memory belong to the store that was replaced. Carried over, they would give
    // 3 here instead of 41, and creeping up they would in time hit row 40.
    open();
    EXPECT_EQ(Persist::persist(QStringLiteral("tchat"))->getID(), 41);
}

TEST_F(RecordFrameworkTest, CreateStoreSelectEditAndRemove)
{
    open();
    auto ann = asChat(DomainPort::create(QStringLiteral("tchat")));
    ann->key = QStringLiteral("svc:o'brien");
    ann->active = true;
    ann->lastTime = 721692800.123456789;
    ann->edit(); // still created: the insert carries the latest values
    EXPECT_TRUE(DomainPort::store(ann));
    EXPECT_EQ(ann->status(), Domain::StatusRead);

    auto room = asChat(DomainPort::create(QStringLiteral("troom")));
    room->key = QStringLiteral("room@svc");
    room->active = true;
    EXPECT_TRUE(DomainPort::store(room));

    // A read record writes nothing.
    {
        storetest::StatementCounter counter(SQL::persistence()->connection());
        EXPECT_TRUE(DomainPort::store(ann));
        EXPECT_EQ(counter.count(), 0);
    }

    // Reads the row into a new object, so the edits to loaded further down don't reach ann.
    const auto loaded = asChat(DomainPort::select(QStringLiteral("tchat"), ann->chatID));
    ASSERT_TRUE(loaded);
    EXPECT_NE(loaded, ann);
    EXPECT_EQ(loaded->status(), Domain::StatusRead);
    EXPECT_EQ(loaded->key, ann->key);
    EXPECT_TRUE(loaded->active);
    // Compared exactly: the value is bound as a double, which SQLite keeps in all its bits, where
    // a detour through text could lose digits.
    EXPECT_EQ(loaded->lastTime, ann->lastTime);
    // The mapper's condition holds for a select by id too, though the row with that id exists.
    EXPECT_EQ(DomainPort::select(QStringLiteral("tchat"), room->chatID), nullptr)
        << "a room row is not a chat";

    loaded->active = false;
    loaded->edit();
    EXPECT_TRUE(DomainPort::store(loaded));
    EXPECT_EQ(RawDb(path).one("SELECT BuddyAccountKey,Active FROM Chat WHERE ChatID=1"),
              QStringLiteral("svc:o'brien|0"));

    // Only marks the record. The row goes with the store that follows, and the status then returns
    // to read.
    loaded->remove();
    EXPECT_TRUE(DomainPort::store(loaded));
    EXPECT_EQ(loaded->status(), Domain::StatusRead);
    EXPECT_EQ(RawDb(path).rows("SELECT ChatID FROM Chat"), QStringList{QString::number(room->chatID)});

    // Deletes the row at once with no store after it, and unlike the path above leaves the record
    // as removed.
    EXPECT_TRUE(DomainPort::remove(room));
    EXPECT_EQ(room->status(), Domain::StatusRemoved);
    EXPECT_EQ(RawDb(path).rows("SELECT ChatID FROM Chat"), QStringList());
}

TEST_F(RecordFrameworkTest, SelectBindsArgumentsOrdersLimitsAndKeepsTheMapperCondition)
{
    {
        // Rows 1 to 4 are chats and 5 and 6 rooms, with active and inactive ones in both. The
        // doubled quotes make the key of row 3 the text x' OR '1'='1.
        RawDb db(path);
        db.exec("INSERT INTO Chat (ChatID,BuddyAccountKey,Active) VALUES (1,'svc:ann',1);"
                "INSERT INTO Chat (ChatID,BuddyAccountKey,Active) VALUES (2,'svc:bob',0);"
                "INSERT INTO Chat (ChatID,BuddyAccountKey,Active) VALUES (3,'x'' OR ''1''=''1',1);"
                "INSERT INTO Chat (ChatID,BuddyAccountKey,Active) VALUES (4,'svc:cy',1);"
                "INSERT INTO Chat (ChatID,RoomKey,Active) VALUES (5,'room@svc',1);"
                "INSERT INTO Chat (ChatID,RoomKey,Active) VALUES (6,'other@svc',0);");
    }
    open();
    const QString chat = QStringLiteral("tchat");
    const QString room = QStringLiteral("troom");

    struct Case {
        const char* what;
        QString domain;
        QString where;
        QVariantList args;
        QString order;
        int limit;
        QList<int> expected;
    };
    // The OR case fails if the filter is joined to the condition without brackets: AND binds
    // tighter, so RoomKey IS NULL AND Active=0 OR Active=1 would also let in room 5.
    const QList<Case> cases = {
        {"filter with an argument", chat, QStringLiteral("Active<>?"), {0}, {}, 0, {1, 3, 4}},
        {"order, limit 0 adds none",
         chat,
         QStringLiteral("Active<>0"),
         {},
         QStringLiteral("ChatID DESC"),
         0,
         {4, 3, 1}},
        {"order and limit", chat, QStringLiteral("Active<>0"), {}, QStringLiteral("ChatID DESC"), 2, {4, 3}},
        {"negative limit adds none",
         chat,
         QStringLiteral("Active<>0"),
         {},
         QStringLiteral("ChatID"),
         -1,
         {1, 3, 4}},
        {"empty filter keeps the condition", chat, QString(), {}, QStringLiteral("ChatID"), 0, {1, 2, 3, 4}},
        {"empty filter, other kind", room, QString(), {}, QStringLiteral("ChatID"), 0, {5, 6}},
        {"OR stays inside the filter",
         chat,
         QStringLiteral("Active=? OR Active=?"),
         {0, 1},
         QStringLiteral("ChatID"),
         0,
         {1, 2, 3, 4}},
        {"quotes in a value stay a value",
         chat,
         QStringLiteral("BuddyAccountKey=?"),
         {QStringLiteral("x' OR '1'='1")},
         {},
         0,
         {3}},
        {"injection text matches nothing",
         chat,
         QStringLiteral("BuddyAccountKey=?"),
         {QStringLiteral("' OR 1=1 --")},
         {},
         0,
         {}},
        {"broken filter answers nothing", chat, QStringLiteral("Active<>"), {}, {}, 0, {}},
        {"unknown kind answers nothing", QStringLiteral("nosuchkind"), QStringLiteral("1"), {}, {}, 0, {}},
    };
    for (const Case& c : cases) {
        const DomainList found = DomainPort::select(c.domain, c.where, c.args, c.order, c.limit);
        EXPECT_EQ(ids(found), c.expected) << c.what;
        for (const auto& r : found)
            EXPECT_EQ(r->status(), Domain::StatusRead) << c.what;
    }

    EXPECT_EQ(ids(DomainPort::selectAll(room)), (QList<int>{5, 6}));
    EXPECT_EQ(asChat(DomainPort::selectOne(chat, QStringLiteral("ChatID=?"), {4}))->key,
              QStringLiteral("svc:cy"));
    // Row 5 exists but is a room, so for this kind there is no match, and no match is null and not
    // an exception.
    EXPECT_EQ(DomainPort::selectOne(chat, QStringLiteral("ChatID=?"), {5}), nullptr);
    try {
        // Chats 1, 3 and 4 are active. Several matches raise instead of quietly returning the
        // first.
        DomainPort::selectOne(chat, QStringLiteral("Active<>0"));
        ADD_FAILURE() << "more rows should raise";
    } catch (const PelluneException& e) {
        EXPECT_EQ(e.name(), QStringLiteral("TOO MANY ROWS"));
        EXPECT_EQ(e.reason(), QStringLiteral("selectOne query returned multiple rows"));
    }
    // Exactly one row or nothing.
    RawDb(path).exec("INSERT INTO Chat (ChatID,BuddyAccountKey,Active) VALUES (7,'svc:dup',1)");
    // The row was written by another connection after the store had opened, and is found all the
    // same.
    EXPECT_EQ(Persist::persist(chat)->selectByID(7)->status(), Domain::StatusRead);
    EXPECT_EQ(Persist::persist(chat)->selectByID(70), nullptr);
}

TEST_F(RecordFrameworkTest, FailedStoreLeavesTheRecordDirtyUntilItSucceeds)
{
    open();
    // Created: the id is taken by a row written behind the mapper's back.
    auto chat = asChat(DomainPort::create(QStringLiteral("tchat")));
    chat->key = QStringLiteral("svc:ann");
    // Takes the id the record was given, so its own insert breaks the primary key.
    SQL::update(QStringLiteral("INSERT INTO Chat (ChatID) VALUES (?)"), {chat->chatID});
    EXPECT_FALSE(DomainPort::store(chat));
    // Remains created and not read, so the next store tries the insert again. As read it would
    // write nothing and the record would be lost.
    EXPECT_EQ(chat->status(), Domain::StatusCreated);
    SQL::update(QStringLiteral("DELETE FROM Chat WHERE ChatID=?"), {chat->chatID});
    EXPECT_TRUE(DomainPort::store(chat));
    EXPECT_EQ(chat->status(), Domain::StatusRead);

    // Edited and removed: the store is closed, then a new one opens on the same file.
    auto edited = asChat(DomainPort::select(QStringLiteral("tchat"), chat->chatID));
    // A second object for the same row, so an edit and a removal can wait side by side.
    auto removed = asChat(DomainPort::select(QStringLiteral("tchat"), chat->chatID));
    edited->active = true;
    edited->edit();
    removed->remove();
    SQL::close();
    for (const auto& record : {edited, removed}) {
        const std::int32_t before = record->status();
        EXPECT_FALSE(DomainPort::store(record));
        EXPECT_EQ(record->status(), before);
    }
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("update:exec [21,database is closed]")));

    open();
    EXPECT_TRUE(DomainPort::store(edited));
    EXPECT_EQ(RawDb(path).one("SELECT Active FROM Chat"), QStringLiteral("1"));
    // Comes after the edited copy on purpose: both stand for one row, and once it is deleted the
    // update would find nothing to change.
    EXPECT_TRUE(DomainPort::store(removed));
    EXPECT_EQ(RawDb(path).rows("SELECT * FROM Chat"), QStringList());
    EXPECT_EQ(removed->status(), Domain::StatusRead);
}

TEST_F(RecordFrameworkTest, RecordsOfUnknownKindsAreSettledWithoutWriting)
{
    open();
    auto plain = std::make_shared<Domain>();
    plain->create();
    EXPECT_FALSE(DomainPort::store(plain));
    // Unlike a failed write, this settles the record although store() answers false: with no
    // mapper, trying again could never succeed.
    EXPECT_EQ(plain->status(), Domain::StatusRead);
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("no mapper for domain ''")));
}

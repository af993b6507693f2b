#include "foundation/Log.h"
#include "store/Persistence.h"
#include "store/SQL.h"
#include "store/SqliteColumn.h"

#include "StoreTestSupport.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

using storetest::RawDb;

namespace {

QStringList values(Statement& statement)
{
    QStringList out;
    while (sqlite3_step(statement.get()) == SQLITE_ROW)
        out.append(sqlite3_column_string(statement.get(), 0));
    return out;
}

} // namespace

class StatementCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("PelluneIM.sql"));
        store = std::make_unique<Persistence>(path);
        ASSERT_TRUE(store->update(
            QStringLiteral("INSERT INTO Variables (Key,Value) VALUES ('a','1'),('b','2'),('c','3')")));
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<Persistence> store;
};

// A statement handed back starts over for its next user, with that user's values.
TEST_F(StatementCacheTest, AReusedStatementStartsOverWithNewValues)
{
    const QString sql = QStringLiteral("SELECT Value FROM Variables WHERE Key>=? ORDER BY Key");
    sqlite3_stmt* first = nullptr;
    {
        Statement s = store->query(sql, {QStringLiteral("a")});
        first = s.get();
        ASSERT_EQ(sqlite3_step(s.get()), SQLITE_ROW); // left in the middle of its rows
    }
    Statement again = store->query(sql, {QStringLiteral("b")});
    EXPECT_EQ(again.get(), first);
    EXPECT_EQ(values(again), (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
}

// The same text asked again while in use gets a statement of its own.
TEST_F(StatementCacheTest, NestedUsesOfOneTextAreIndependent)
{
    const QString sql = QStringLiteral("SELECT Value FROM Variables WHERE Key<>? ORDER BY Key");
    Statement outer = store->query(sql, {QStringLiteral("b")});
    ASSERT_EQ(sqlite3_step(outer.get()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_string(outer.get(), 0), QStringLiteral("1"));
    {
        Statement inner = store->query(sql, {QStringLiteral("a")});
        EXPECT_NE(inner.get(), outer.get());
        EXPECT_EQ(values(inner), (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
    }
    ASSERT_EQ(sqlite3_step(outer.get()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_string(outer.get(), 0), QStringLiteral("3"));
}

// A failed step, a failed bind and a write all leave the statement usable and the file unlocked.
TEST_F(StatementCacheTest, FailuresDoNotSpoilTheStatementOrLockTheFile)
{
    const QString insert = QStringLiteral("INSERT INTO Variables (Key,Value) VALUES (?,?)");
    EXPECT_FALSE(store->update(insert, {QStringLiteral("a"), QStringLiteral("dup")})); // primary key
    EXPECT_FALSE(store->update(insert, {QStringLiteral("only one value")}));
    EXPECT_TRUE(store->update(insert, {QStringLiteral("d"), QStringLiteral("4")}));
    {
        Statement reading = store->query(QStringLiteral("SELECT Value FROM Variables"));
        ASSERT_EQ(sqlite3_step(reading.get()), SQLITE_ROW);
    }
    // Another connection can write: nothing kept holds a lock.
    RawDb(path).exec("INSERT INTO Variables (Key,Value) VALUES ('e','5');");
    EXPECT_EQ(store->queryLong(QStringLiteral("SELECT count(*) FROM Variables")), 5);
}

// Closing with a statement still out is safe; the statement is finalized when it is let go.
TEST_F(StatementCacheTest, ClosingWithAStatementOut)
{
    Statement out = store->query(QStringLiteral("SELECT Value FROM Variables"));
    ASSERT_EQ(sqlite3_step(out.get()), SQLITE_ROW);
    store->close();
    EXPECT_FALSE(store->query(QStringLiteral("SELECT Value FROM Variables")));
    out.reset();
    store.reset();
    EXPECT_EQ(RawDb(path).one("SELECT count(*) FROM Variables"), QStringLiteral("3"));
}

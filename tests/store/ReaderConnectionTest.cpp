#include "store/Persistence.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>

// A second connection reading the store, as the chat log job does on its thread, never holds up
// the client's writes: the store keeps a write-ahead log.
TEST(ReaderConnectionTest, WritesGoOnWhileAnotherConnectionReads)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PelluneIM.sql"));
    auto store = std::make_unique<Persistence>(path);
    ASSERT_TRUE(store->update(QStringLiteral("INSERT INTO Variables (Key,Value) VALUES ('a','1')")));

    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &reader, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(reader, sqlite3_close);
    sqlite3_stmt* read = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT Key FROM Variables", -1, &read, nullptr), SQLITE_OK);
    // Holds its read lock while it stands on a row.
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);

    // Without a write-ahead log this write would wait for the reader, then fail.
    sqlite3_busy_timeout(store->connection(), 0);
    EXPECT_TRUE(store->update(QStringLiteral("INSERT INTO Variables (Key,Value) VALUES ('b','2')")));
    EXPECT_EQ(store->queryLong(QStringLiteral("SELECT count(*) FROM Variables")), 2);
    sqlite3_finalize(read);

    // The reader sees what was written once its read is over.
    ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT count(*) FROM Variables", -1, &read, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(read, 0), 2);
    sqlite3_finalize(read);
}

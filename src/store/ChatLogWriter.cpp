/*
 * Writes the log's opening text, then streams the messages from SQLite in batches. Each round
 * steps the query to its end, collects the text, resets the statement and only then writes to the
 * output. The last message id read becomes the lower bound of the next round. A failure or stop
 * returns false, and what was already written stays in the output.
 */
#include "store/ChatLogWriter.h"

#include "model/ChatLogBuilder.h"
#include "model/ChatLogRow.h"
#include "store/SqliteColumn.h"
#include "store/StoreTime.h"

#include <QFile>
#include <QIODevice>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

struct ConnectionCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};
struct StatementFinalize {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};

// Forces a stored number into the unsigned 32-bit range instead of letting it wrap: -1 becomes 0
// and 5000000000 becomes 4294967295. SQLite reads NULL as 0.
std::uint32_t byteCount(sqlite3_stmt* row, int column)
{
    const sqlite3_int64 value = sqlite3_column_int64(row, column);
    return std::uint32_t(std::clamp<sqlite3_int64>(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

ChatLogRow rowFrom(sqlite3_stmt* statement)
{
    ChatLogRow row;
    row.messageID = sqlite3_column_int(statement, 0);
    row.chatID = sqlite3_column_int(statement, 1);
    row.username = sqlite3_column_string(statement, 2);
    row.outgoing = sqlite3_column_int64(statement, 3) != 0;
    row.serverTime = StoreTime::fromStored(statement, 4);
    row.errorCode = sqlite3_column_int(statement, 5);
    row.text = sqlite3_column_string(statement, 6);
    row.isFile = sqlite3_column_int64(statement, 7) != 0;
    // For plain messages the file columns are ignored and these fields keep the defaults of a new
    // row.
    if (row.isFile) {
        row.fileName = sqlite3_column_string(statement, 8);
        row.fileLength = byteCount(statement, 9);
        row.fileCompletedLength = byteCount(statement, 10);
        row.fileState = sqlite3_column_int(statement, 11);
        row.linkUrl = sqlite3_column_string(statement, 12);
    }
    return row;
}

bool put(QIODevice& out, const QString& text, QString* reason)
{
    if (text.isEmpty())
        return true;
    const QByteArray bytes = text.toUtf8();
    // The count is compared in UTF-8 bytes, not characters, since an accented letter takes more
    // than one. A short write counts as a failure.
    if (out.write(bytes) == bytes.size())
        return true;
    *reason = out.errorString();
    return false;
}

bool stopped(const std::atomic_bool* stop, QString* reason)
{
    if (stop == nullptr || !stop->load())
        return false;
    *reason = QStringLiteral("stopped");
    return true;
}

} // namespace

bool ChatLogWriter::write(const ChatLogSnapshot& snapshot, const QString& databasePath, QIODevice& out,
                          QString* reason, const std::atomic_bool* stop)
{
    // Gives the helpers somewhere to put the reason when the caller passes null, so they can write
    // it unchecked.
    QString ignored;
    if (reason == nullptr)
        reason = &ignored;
    ChatLogBuilder builder(snapshot);
    if (!put(out, builder.begin(), reason))
        return false;
    // The opening text is then the whole log, and the database is not opened.
    if (!snapshot.hasMessages || snapshot.parts.isEmpty())
        return true;

    sqlite3* raw = nullptr;
    // SQLITE_OPEN_NOMUTEX leaves out the connection's own locking, so it must stay with one thread
    // at a time; here it never leaves this call.
    const int opened =
        sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &raw,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE, nullptr);
    // Owned before the result is checked, because SQLite usually hands out a handle even when
    // opening fails, and that handle must still be closed.
    const std::unique_ptr<sqlite3, ConnectionCloser> db(raw);
    if (opened != SQLITE_OK) {
        *reason = raw != nullptr ? QString::fromUtf8(sqlite3_errmsg(raw))
                                 : QString::fromUtf8(sqlite3_errstr(opened));
        return false;
    }
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

    QString chats;
    for (qsizetype i = 0; i < snapshot.parts.size(); ++i)
        chats += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    const QByteArray sql =
        QStringLiteral(
            "SELECT MessageID,ChatID,Username,Outgoing,ServerTime,ErrorCode,Message,IsFile,FileName,"
            "FileLength,FileCompletedLength,FileTransferState,LinkURL FROM Message "
            "WHERE ChatID IN (%1) AND MessageID>? AND MessageID<=? ORDER BY MessageID LIMIT ?")
            .arg(chats)
            .toUtf8();
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.constData(), int(sql.size()), &prepared, nullptr) != SQLITE_OK) {
        *reason = QString::fromUtf8(sqlite3_errmsg(db.get()));
        sqlite3_finalize(prepared);
        return false;
    }
    // Declared after the connection so that it is destroyed first: sqlite3_close refuses to close
    // while a statement is unfinalized.
    const std::unique_ptr<sqlite3_stmt, StatementFinalize> statement(prepared);
    // The chat ids come first: with three parts they take placeholders 1 to 3, the lower bound
    // takes 4, the upper bound 5 and the limit 6.
    const int parts = int(snapshot.parts.size());
    for (int i = 0; i < parts; ++i)
        sqlite3_bind_int(statement.get(), i + 1, snapshot.parts.at(i).chatID);
    // Bindings survive sqlite3_reset, so the upper bound and the limit are bound once and only the
    // lower bound changes per round.
    sqlite3_bind_int(statement.get(), parts + 2, snapshot.lastMessageID);
    sqlite3_bind_int(statement.get(), parts + 3, kBatchSize);

    std::int32_t after = 0;
    for (;;) {
        if (stopped(stop, reason))
            return false;
        // Must follow the reset of the round before, as SQLite refuses to bind on a statement
        // still being stepped. Continuing from an id rather than an offset skips and repeats
        // nothing when earlier rows are deleted meanwhile.
        sqlite3_bind_int(statement.get(), parts + 1, after);
        QString batch;
        int rows = 0;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
            const ChatLogRow row = rowFrom(statement.get());
            after = row.messageID;
            batch += builder.append(row);
            ++rows;
        }
        // The message is copied before the reset, since later calls on the connection may replace
        // it. A null string stands for success.
        const QString failure = rc == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(db.get()));
        // Done with the batch: the read lock goes before the file is written.
        sqlite3_reset(statement.get());
        if (!failure.isNull()) {
            *reason = failure;
            return false;
        }
        if (!put(out, batch, reason))
            return false;
        // A short batch is the last: 1200 messages come as 500, 500 and 200. With exactly 1000, a
        // third, empty batch ends the loop.
        if (rows < kBatchSize)
            return true;
    }
}

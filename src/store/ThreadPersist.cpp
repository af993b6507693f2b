/*
 * Stores threads as marked rows of the Chat table, supplying the SQL and the row reader that the
 * inherited selection works with. Values travel by position, so the column list, load(), insert()
 * and update() have to change together. Both writes set IsThread to 1, which condition() then asks
 * for, so a thread saved with a non-null key is found again by this mapper.
 */
#include "store/ThreadPersist.h"

#include "foundation/Log.h"
#include "model/Thread.h"
#include "store/SqliteColumn.h"

#include <sqlite3.h>

ThreadPersist::ThreadPersist() : ChatPersist(QStringLiteral("thread")) {}

QString ThreadPersist::selectSQL() const
{
    return QStringLiteral("SELECT ChatID,RoomKey,Subject,Active,LastResource,ReadMessagesCount,MessageCount,"
                          "LastMessageTime,CreateTime,FirstMessageID,LastMessageID FROM Chat");
}

QString ThreadPersist::condition() const
{
    return QStringLiteral("RoomKey IS NOT NULL AND IsThread=1");
}

std::shared_ptr<Domain> ThreadPersist::create()
{
    auto thread = std::make_shared<Thread>();
    thread->setChatID(getID());
    return thread;
}

void ThreadPersist::logThread(const char* what, const Thread& thread) const
{
    Log::debug([&] {
        return QStringLiteral("%1 THREAD ID: %2, subject: %3, firstMessageID: %4, lastMessageID: %5")
            .arg(QLatin1String(what), thread.threadId(), thread.subject(),
                 QString::number(thread.firstMessageID()), QString::number(thread.lastMessageID()));
    });
}

bool ThreadPersist::insert(const Domain& record)
{
    const auto& thread = static_cast<const Thread&>(record);
    // Eleven placeholders take three values from here and eight from streamValues(), which has to
    // yield them in column order from Active to LastMessageID.
    const bool ok =
        execute(QStringLiteral("INSERT INTO Chat (ChatID,RoomKey,Subject,Active,LastResource,"
                               "ReadMessagesCount,MessageCount,LastMessageTime,CreateTime,"
                               "FirstMessageID,LastMessageID,IsThread) "
                               "VALUES (?,?,?,?,?,?,?,?,?,?,?,1)"),
                QVariantList{thread.chatID(), thread.threadKey(), thread.subject()} + streamValues(thread));
    logThread("INSERTED", thread);
    return ok;
}

bool ThreadPersist::update(const Domain& record)
{
    const auto& thread = static_cast<const Thread&>(record);
    // Here ChatID is bound last, for the WHERE clause, and the key and subject move to the front.
    const bool ok = execute(QStringLiteral("UPDATE CHAT SET RoomKey=?, Subject=?, Active=?, LastResource=?, "
                                           "ReadMessagesCount=?, MessageCount=?, LastMessageTime=?, "
                                           "CreateTime=?, FirstMessageID=?, LastMessageID=?, IsThread=1 "
                                           "WHERE ChatID=?"),
                            QVariantList{thread.threadKey(), thread.subject()} + streamValues(thread) +
                                QVariantList{thread.chatID()});
    logThread("UPDATED", thread);
    return ok;
}

// Column numbers follow selectSQL(): 0 to 2 are the id, key and subject, and loadStream() carries
// on from 3, which is Active.
std::shared_ptr<Domain> ThreadPersist::load(sqlite3_stmt* row)
{
    auto thread = std::make_shared<Thread>();
    thread->setChatID(sqlite3_column_int(row, 0));
    thread->setRoomKey(sqlite3_column_string(row, 1));
    thread->setSubject(sqlite3_column_string(row, 2));
    loadStream(*thread, row, 3, true);
    logThread("LOADED", *thread);
    return thread;
}

std::shared_ptr<Thread> ThreadPersist::selectThreadByThreadKey(const QString& threadKey)
{
    if (threadKey.isNull())
        return nullptr;
    // Two rows are enough to tell a single match from an ambiguous one; a key held by two threads
    // gives null, as does an unknown key.
    const DomainList rows = select(QStringLiteral("RoomKey=?"), {threadKey}, QString(), 2);
    return rows.size() == 1 ? std::static_pointer_cast<Thread>(rows.first()) : nullptr;
}

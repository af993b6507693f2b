/*
 * Answers the chat model's reading questions from the local store. Message lists and the thread
 * lookup are handed to the mapper registered under a name, while the transfer paths and the room
 * timeline run their own SQL and read the rows here. When the mapper or the statement cannot be
 * had, the answer is an empty list, an empty set or null, so callers cannot tell that from a store
 * with nothing to show.
 */
#include "store/StoreChatPort.h"

#include "model/Thread.h"
#include "store/MessagePersist.h"
#include "store/SQL.h"
#include "store/SqliteColumn.h"
#include "store/ThreadPersist.h"

#include <sqlite3.h>

namespace {

// Every event of the room, and for the senders of incoming messages only the first message of
// each sender between two events: later ones cannot change who is in the room. Times are cut to
// whole seconds as records read them; at the same second an event comes before a message.
const QString kRoomTimelineSQL =
    QStringLiteral("SELECT 1, EventType, UserNames, CAST(LocalTime AS INTEGER) AS t, ChatRoomEventID AS id "
                   "FROM ChatRoomEvent WHERE ChatID=?1 "
                   "UNION ALL "
                   "SELECT 0, NULL, Username, MIN(t), MIN(id) FROM ("
                   "SELECT m.Username AS Username, CAST(m.LocalTime AS INTEGER) AS t, m.MessageID AS id, "
                   "(SELECT COUNT(*) FROM ChatRoomEvent e WHERE e.ChatID=?1 AND "
                   "CAST(e.LocalTime AS INTEGER)<=CAST(m.LocalTime AS INTEGER)) AS span "
                   "FROM Message m WHERE m.ChatID=?1 AND m.Outgoing=0 AND m.Username IS NOT NULL) "
                   "GROUP BY Username, span "
                   "ORDER BY 4, 1 DESC, 5");

// Null when no mapper has that name and also when the one found is of another class, so each
// caller checks a single pointer for both cases. The lookup is done anew at each call; nothing is
// kept between calls.
template <class Mapper> std::shared_ptr<Mapper> mapper(const QString& name)
{
    return std::dynamic_pointer_cast<Mapper>(Persist::persist(name));
}

} // namespace

InstantMessageList StoreChatPort::messagesFromChat(std::int32_t chatID, std::int32_t beforeMessageID,
                                                   std::int32_t limit)
{
    const auto messages = mapper<MessagePersist>(QStringLiteral("message"));
    return messages ? messages->messagesFromChat(chatID, beforeMessageID, limit) : InstantMessageList();
}

InstantMessageList StoreChatPort::messagesFromChatArray(const QList<std::shared_ptr<Chat>>& chats,
                                                        std::int32_t beforeMessageID, std::int32_t limit)
{
    const auto messages = mapper<MessagePersist>(QStringLiteral("message"));
    return messages ? messages->messagesFromChatArray(chats, beforeMessageID, limit) : InstantMessageList();
}

InstantMessageList StoreChatPort::unsettledOutgoingMessages()
{
    const auto messages = mapper<MessagePersist>(QStringLiteral("message"));
    return messages ? messages->unsettledOutgoingMessages() : InstantMessageList();
}

InstantMessageList StoreChatPort::interruptedTransfers()
{
    const auto messages = mapper<MessagePersist>(QStringLiteral("message"));
    return messages ? messages->interruptedTransfers() : InstantMessageList();
}

// Paths of the messages marked as files. The set folds together messages that share a path, and
// the query leaves out rows without one, so no null string gets in.
QSet<QString> StoreChatPort::savedTransferPaths()
{
    QSet<QString> paths;
    Statement statement =
        SQL::query(QStringLiteral("SELECT FilePath FROM Message WHERE IsFile<>0 AND FilePath IS NOT NULL"));
    // The statement is tested first because SQL::query answers an empty one when the store cannot
    // be opened.
    while (statement && sqlite3_step(statement.get()) == SQLITE_ROW)
        paths.insert(sqlite3_column_string(statement.get(), 0));
    return paths;
}

std::shared_ptr<Thread> StoreChatPort::selectThreadByThreadKey(const QString& threadKey)
{
    const auto threads = mapper<ThreadPersist>(QStringLiteral("thread"));
    return threads ? threads->selectThreadByThreadKey(threadKey) : nullptr;
}

// Steps come in time order, fit for replaying who was in the room. With events at seconds 10 and
// 20 and one sender's messages at 12, 15 and 25, the messages have 1, 1 and 2 events at or before
// them, so the steps are 10, 12, 20 and 25; the one at 15 is dropped.
QList<RoomTimelineStep> StoreChatPort::roomTimeline(std::int32_t chatID)
{
    QList<RoomTimelineStep> steps;
    Statement statement = SQL::query(kRoomTimelineSQL, {chatID});
    if (!statement)
        return steps;
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        // The column numbers follow the order of the SELECT list in kRoomTimelineSQL, so the two
        // change together.
        RoomTimelineStep step;
        step.isEvent = sqlite3_column_int(statement.get(), 0) != 0;
        // NULL in the message half of the query, so a message step has a null string here.
        step.typeLetter = sqlite3_column_string(statement.get(), 1);
        // The event's UserNames, or the single sender of a message.
        step.names = sqlite3_column_string(statement.get(), 2);
        step.localTime = sqlite3_column_int64(statement.get(), 3);
        step.id = sqlite3_column_int(statement.get(), 4);
        steps.append(std::move(step));
    }
    return steps;
}

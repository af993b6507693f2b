/*
 * Maps rooms to and from the Chat table, which they share with other kinds of chat. The SELECT
 * text, the two write statements and load() all rely on one column order: id, room key, then the
 * eight stream columns that ChatPersist handles. A column added to one of them has to be added to
 * the others at the same place.
 */
#include "store/GroupChatPersist.h"

#include "foundation/Log.h"
#include "model/GroupChat.h"
#include "store/SqliteColumn.h"

#include <sqlite3.h>

GroupChatPersist::GroupChatPersist() : ChatPersist(QStringLiteral("groupchat")) {}

QString GroupChatPersist::selectSQL() const
{
    return QStringLiteral("SELECT ChatID,RoomKey,Active,LastResource,ReadMessagesCount,MessageCount,"
                          "LastMessageTime,CreateTime,FirstMessageID,LastMessageID FROM Chat");
}

QString GroupChatPersist::condition() const
{
    // IsThread is NULL in rows written before that column existed. NULL<>1 is not true in SQL, so
    // without the IS NULL test those rooms would vanish. The brackets keep the OR from escaping
    // the ANDs around it.
    return QStringLiteral("RoomKey is NOT NULL AND (IsThread IS NULL or IsThread<>1)");
}

std::shared_ptr<Domain> GroupChatPersist::create()
{
    auto chat = std::make_shared<GroupChat>();
    chat->setChatID(getID());
    return chat;
}

bool GroupChatPersist::insert(const Domain& record)
{
    const auto& chat = static_cast<const GroupChat&>(record);
    // Two values here and eight from streamValues() fill the ten placeholders, in the order of the
    // column list.
    return execute(QStringLiteral("INSERT INTO Chat (ChatID,RoomKey,Active,LastResource,ReadMessagesCount,"
                                  "MessageCount,LastMessageTime,CreateTime,FirstMessageID,LastMessageID) "
                                  "VALUES (?,?,?,?,?,?,?,?,?,?)"),
                   QVariantList{chat.chatID(), chat.roomKey()} + streamValues(chat));
}

bool GroupChatPersist::update(const Domain& record)
{
    const auto& chat = static_cast<const GroupChat&>(record);
    // The same values as the insert, but the id moves to the end, where the WHERE clause takes it.
    return execute(QStringLiteral("UPDATE CHAT SET RoomKey=?, Active=?, LastResource=?, ReadMessagesCount=?, "
                                  "MessageCount=?, LastMessageTime=?, CreateTime=?, FirstMessageID=?, "
                                  "LastMessageID=? WHERE ChatID=?"),
                   QVariantList{chat.roomKey()} + streamValues(chat) + QVariantList{chat.chatID()});
}

std::shared_ptr<Domain> GroupChatPersist::load(sqlite3_stmt* row)
{
    auto chat = std::make_shared<GroupChat>();
    chat->setChatID(sqlite3_column_int(row, 0));
    // The stream columns start at 2 (Active); column 5 is MessageCount, whose NULL tells that no
    // counts were stored.
    chat->setRoomKey(sqlite3_column_string(row, 1));
    // Rooms stored before their counts were kept have none.
    loadStream(*chat, row, 2, sqlite3_column_type(row, 5) != SQLITE_NULL);
    Log::debug([&] {
        return QStringLiteral("GROUP CHAT BA: %1, firstMessageID: %2, lastMessageID: %3")
            .arg(chat->roomKey(), QString::number(chat->firstMessageID()),
                 QString::number(chat->lastMessageID()));
    });
    return chat;
}

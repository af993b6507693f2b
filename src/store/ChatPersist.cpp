/*
 * Maps Chat objects to rows of the Chat table and back. Inserting and updating both take their
 * values from streamValues, and load hands the same eight columns to loadStream. Everything is
 * matched by position, so the select, insert and update texts and these two helpers must change
 * together.
 */
#include "store/ChatPersist.h"

#include "foundation/Log.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/User.h"
#include "store/SqliteColumn.h"
#include "store/StoreTime.h"

#include <sqlite3.h>

ChatPersist::ChatPersist() : ChatPersist(QStringLiteral("chat")) {}

ChatPersist::ChatPersist(QString name) : Persist(std::move(name)) {}

QString ChatPersist::selectSQL() const
{
    // The order is fixed by load: column 0 is the id, column 1 the contact key, and the eight
    // stream columns start at 2.
    return QStringLiteral("SELECT ChatID,BuddyAccountKey,Active,LastResource,ReadMessagesCount,MessageCount,"
                          "LastMessageTime,CreateTime,FirstMessageID,LastMessageID FROM Chat");
}

QString ChatPersist::condition() const
{
    // The insert does not set RoomKey; a row must have it NULL to meet this condition.
    return QStringLiteral("RoomKey is NULL");
}

// The chat gets its id here, before it has a row, and insert later stores that id explicitly.
std::shared_ptr<Domain> ChatPersist::create()
{
    auto chat = std::make_shared<Chat>();
    chat->setChatID(getID());
    return chat;
}

QVariantList ChatPersist::streamValues(const Chat& chat)
{
    // The flag is stored as 1 or 0 and read back as true for anything but 0. The two times go out
    // through StoreTime::sixDecimals and come back through StoreTime::absoluteTime.
    return {chat.isActive() ? 1 : 0,
            chat.lastResource(),
            chat.readMessagesCount(),
            chat.messageCount(),
            StoreTime::sixDecimals(chat.lastMessageLocalTimeInAbsoluteTime()),
            StoreTime::sixDecimals(chat.createTimeInAbsoluteTime()),
            chat.firstMessageID(),
            chat.lastMessageID()};
}

// With first at 2, the flag is column 2, the message count 5, the times 6 and 7, and the message
// ids 8 and 9.
void ChatPersist::loadStream(Chat& chat, sqlite3_stmt* row, int first, bool withCounts)
{
    chat.setActive(sqlite3_column_int64(row, first) != 0);
    chat.setLastResource(sqlite3_column_string(row, first + 1));
    chat.setReadMessagesCount(sqlite3_column_int(row, first + 2));
    // Skipping these does not move the later columns: the ids are still read at first + 6 and
    // first + 7, so the query must select all eight either way.
    if (withCounts) {
        chat.lazyLoadWithMessageCount(sqlite3_column_int(row, first + 3));
        chat.setLastMessageLocalTimeInAbsoluteTime(StoreTime::absoluteTime(row, first + 4));
        chat.setCreateTimeInAbsoluteTime(StoreTime::absoluteTime(row, first + 5));
    }
    chat.setFirstMessageID(sqlite3_column_int(row, first + 6));
    chat.setLastMessageID(sqlite3_column_int(row, first + 7));
}

bool ChatPersist::insert(const Domain& record)
{
    // The cast is unchecked, so the record must really be a Chat; update and remove rely on the
    // same.
    const auto& chat = static_cast<const Chat&>(record);
    // Ten placeholders take the id, the contact key and the eight stream values, in that order.
    const bool ok = execute(QStringLiteral("INSERT INTO Chat (ChatID,BuddyAccountKey,Active,LastResource,"
                                           "ReadMessagesCount,MessageCount,LastMessageTime,CreateTime,"
                                           "FirstMessageID,LastMessageID) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                            QVariantList{chat.chatID(), chat.buddyAccountKey()} + streamValues(chat));
    // Logged whether or not the insert succeeded; the outcome is only in the returned value.
    Log::debug([&] {
        return QStringLiteral("INSERT CHAT OBJECT %1, msgCount=%2")
            .arg(QString::number(chat.chatID()), QString::number(chat.messageCount()));
    });
    return ok;
}

bool ChatPersist::update(const Domain& record)
{
    const auto& chat = static_cast<const Chat&>(record);
    // The id moves to the end here because its placeholder is in the WHERE clause, behind the key
    // and the eight stream values.
    const bool ok =
        execute(QStringLiteral("UPDATE CHAT SET BuddyAccountKey=?, Active=?, LastResource=?, "
                               "ReadMessagesCount=?, MessageCount=?, LastMessageTime=?, "
                               "CreateTime=?, FirstMessageID=?, LastMessageID=? WHERE ChatID=?"),
                QVariantList{chat.buddyAccountKey()} + streamValues(chat) + QVariantList{chat.chatID()});
    Log::debug([&] {
        return QStringLiteral("UPDATED CHAT OBJECT %1, msgCount=%2")
            .arg(QString::number(chat.chatID()), QString::number(chat.messageCount()));
    });
    return ok;
}

bool ChatPersist::remove(const Domain& record)
{
    return removeRow(static_cast<const Chat&>(record).chatID());
}

std::shared_ptr<Domain> ChatPersist::load(sqlite3_stmt* row)
{
    // Built directly, since create() would ask getID for an id although the row already has one.
    auto chat = std::make_shared<Chat>();
    chat->setChatID(sqlite3_column_int(row, 0));
    const QString key = sqlite3_column_string(row, 1);
    // A contact no longer known comes back as a placeholder; a key no contact can be made of
    // (its account is gone) is kept as stored.
    if (auto contact = user().buddyAccountFromKey(key, true))
        chat->setBuddyAccount(contact);
    else
        chat->setBuddyAccountKey(key);
    // Starts at 2 because the id and key are already read, and takes the counts and times as
    // stored.
    loadStream(*chat, row, 2, true);
    Log::debug([&] {
        return QStringLiteral("CHAT BA: %1, msgCount:%2, firstMessageID: %3, lastMessageID: %4, "
                              "createTime=%5, lastMessageTime=%6, ")
            .arg(key, QString::number(chat->messageCount()), QString::number(chat->firstMessageID()),
                 QString::number(chat->lastMessageID()),
                 QString::number(chat->createTimeInAbsoluteTime(), 'f', 6),
                 QString::number(chat->lastMessageLocalTimeInAbsoluteTime(), 'f', 6));
    });
    return chat;
}

/*
 * Maps chat room events to rows of the ChatRoomEvent table and back. Values and columns are
 * matched by position, so the SQL texts, their value lists and load must keep the same order. The
 * event type and name list are stored as text, and both times pass through the StoreTime
 * conversions.
 */
#include "store/ChatRoomEventPersist.h"

#include "model/ChatRoomEvent.h"
#include "store/SqliteColumn.h"
#include "store/StoreTime.h"

#include <sqlite3.h>

namespace {

// Events without a name list keep NULL, so they read back without one.
QString storedNames(const ChatRoomEvent& event)
{
    return event.buddyUsernames() ? event.buddyUsernamesAsString() : QString();
}

} // namespace

ChatRoomEventPersist::ChatRoomEventPersist() : Persist(QStringLiteral("chatroomevent")) {}

QString ChatRoomEventPersist::selectSQL() const
{
    // load reads these by position, 0 to 5; a new column is best added at the end.
    return QStringLiteral(
        "SELECT ChatRoomEventID,ChatID,EventType,UserNames,ServerTime,LocalTime FROM ChatRoomEvent");
}

std::shared_ptr<Domain> ChatRoomEventPersist::create()
{
    // The id is set before any row exists, and insert writes that same id.
    auto event = std::make_shared<ChatRoomEvent>();
    event->setChatRoomEventID(getID());
    return event;
}

bool ChatRoomEventPersist::insert(const Domain& record)
{
    // The cast is unchecked: the record must be a ChatRoomEvent, here and in update and remove.
    const auto& event = static_cast<const ChatRoomEvent&>(record);
    return execute(QStringLiteral("INSERT INTO ChatRoomEvent (ChatRoomEventID,ChatID,EventType,UserNames,"
                                  "ServerTime,LocalTime) VALUES (?,?,?,?,?,?)"),
                   {event.chatRoomEventID(), event.chatID(), event.typeString(), storedNames(event),
                    StoreTime::toStored(event.serverTime()), StoreTime::toStored(event.localTime())});
}

bool ChatRoomEventPersist::update(const Domain& record)
{
    const auto& event = static_cast<const ChatRoomEvent&>(record);
    // The id is bound last, for the WHERE clause, whereas the insert has it first.
    return execute(
        QStringLiteral("UPDATE ChatRoomEvent SET ChatID=?, EventType=?, UserNames=?, ServerTime=?, "
                       "LocalTime=? WHERE ChatRoomEventID=?"),
        {event.chatID(), event.typeString(), storedNames(event), StoreTime::toStored(event.serverTime()),
         StoreTime::toStored(event.localTime()), event.chatRoomEventID()});
}

bool ChatRoomEventPersist::remove(const Domain& record)
{
    return removeRow(static_cast<const ChatRoomEvent&>(record).chatRoomEventID());
}

std::shared_ptr<Domain> ChatRoomEventPersist::load(sqlite3_stmt* row)
{
    auto event = std::make_shared<ChatRoomEvent>();
    event->setChatRoomEventID(sqlite3_column_int(row, 0));
    event->setChatID(sqlite3_column_int(row, 1));
    // Takes the text that typeString gave when the row was written, so changing those words would
    // affect rows already stored.
    event->setType(sqlite3_column_string(row, 2));
    event->setUserNames(sqlite3_column_string(row, 3));
    // fromStored must undo what toStored did on writing, so the pair has to change together.
    event->setServerTime(StoreTime::fromStored(row, 4));
    event->setLocalTime(StoreTime::fromStored(row, 5));
    return event;
}

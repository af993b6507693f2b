/*
 * Keeps two key lists, current and former, plus a flag for the user's own presence, and turns room
 * events into changes to them. The apply method picks the rule for an event type, works through
 * add, remove, join and leave, and reports what came of it. A key is in at most one list at a
 * time, since add takes it out of the former list and remove takes it out of the current one.
 */
#include "model/RoomRoster.h"

#include "model/ChatRoomEvent.h"

#include <utility>

RoomRoster::RoomRoster(QString myKey, bool inRoom) : myKey_(std::move(myKey)), inRoom_(inRoom) {}

bool RoomRoster::add(const QString& key)
{
    if (key.isEmpty() || key == myKey_)
        return false;
    bool changed = false;
    if (!current_.contains(key)) {
        current_.append(key);
        changed = true;
    }
    if (former_.removeAll(key) > 0)
        changed = true;
    return changed;
}

bool RoomRoster::remove(const QString& key)
{
    if (key.isEmpty())
        return false;
    const bool wasIn = current_.removeAll(key) > 0;
    if (!former_.contains(key))
        former_.append(key);
    return wasIn;
}

bool RoomRoster::leave(QStringList* departed)
{
    const bool wasIn = inRoom_;
    inRoom_ = false;
    // A copy, because remove edits current_ while the loop runs.
    const QStringList leaving = current_;
    for (const QString& key : leaving)
        remove(key);
    if (departed != nullptr)
        *departed += leaving;
    return wasIn;
}

RoomRoster::Outcome RoomRoster::apply(std::int32_t type, const QStringList& keys)
{
    Outcome out;
    switch (type) {
    case ChatRoomEvent::TypeMembersAdded:
        for (const QString& key : keys) {
            if (add(key))
                out.itemKeys.append(key);
            // Reported even when add changed nothing: for keys a and b with a already in the room,
            // itemKeys is b alone while arrived holds both.
            out.arrived.append(key);
        }
        out.stateChanged = !out.itemKeys.isEmpty();
        break;
    case ChatRoomEvent::TypeMembersRemoved:
        for (const QString& key : keys) {
            if (remove(key))
                out.itemKeys.append(key);
            out.departed.append(key);
        }
        out.stateChanged = !out.itemKeys.isEmpty();
        break;
    case ChatRoomEvent::TypeJoined:
        join();
        out.itemWithoutContact = true;
        out.stateChanged = true;
        break;
    case ChatRoomEvent::TypeClosed:
    case ChatRoomEvent::TypeEnded:
        out.itemWithoutContact = leave(&out.departed);
        out.stateChanged = true;
        break;
    case ChatRoomEvent::TypeMemberList:
        // Those not listed are simply gone: they do not join the former participants.
        current_.clear();
        for (const QString& key : keys) {
            add(key);
            out.arrived.append(key);
        }
        out.stateChanged = true;
        break;
    default:
        break;
    }
    return out;
}

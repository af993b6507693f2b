#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// Who is in a room, by contact key: the user's own presence, the participants now in the room
// and those seen earlier who left. The rules of room events and message senders live here, so a
// room's live state and a title worked out from the store alone agree.
class RoomRoster {
public:
    // What one event did: the keys to show a line for, whether a line without contact is due,
    // and whether the room's state changed for its watchers.
    struct Outcome {
        QStringList itemKeys;
        bool itemWithoutContact = false;
        bool stateChanged = false;
        // Keys that were added or listed (shown as available when placeholders), and keys
        // that were removed or moved out (set offline when placeholders).
        QStringList arrived;
        QStringList departed;
    };

    // `myKey` is the user's own contact key in the room's account, never a participant.
    explicit RoomRoster(QString myKey = QString(), bool inRoom = true);

    bool isInRoom() const { return inRoom_; }
    const QStringList& current() const { return current_; }
    const QStringList& former() const { return former_; }

    // A contact came in; whether anything changed.
    bool add(const QString& key);
    // A contact went out; whether it was in.
    bool remove(const QString& key);
    void join() { inRoom_ = true; }
    // The user is out and every participant with them; whether the user was in.
    bool leave(QStringList* departed = nullptr);

    // Applies one room event of that type (ChatRoomEvent::Type) naming those keys.
    Outcome apply(std::int32_t type, const QStringList& keys);
    // An incoming message: its sender is in the room.
    bool messageFrom(const QString& key) { return add(key); }

private:
    QString myKey_;
    bool inRoom_;
    QStringList current_;
    QStringList former_;
};

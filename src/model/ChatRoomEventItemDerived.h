#pragma once

#include <QDateTime>

#include <cstdint>
#include <memory>

class BuddyAccount;
class GroupChat;

// One line of a room event among the messages, about one participant (none for join, close and
// end lines). Rooms make them when they apply or replay their events; memory only.
class ChatRoomEventItemDerived {
public:
    // The room; a back reference.
    std::shared_ptr<GroupChat> groupChat() const { return groupChat_.lock(); }
    void setGroupChat(const std::shared_ptr<GroupChat>& room) { groupChat_ = room; }
    const QDateTime& serverTime() const { return serverTime_; }
    void setServerTime(const QDateTime& time) { serverTime_ = time; }
    const QDateTime& localTime() const { return localTime_; }
    void setLocalTime(const QDateTime& time) { localTime_ = time; }
    const std::shared_ptr<BuddyAccount>& buddyAccount() const { return buddyAccount_; }
    void setBuddyAccount(const std::shared_ptr<BuddyAccount>& contact) { buddyAccount_ = contact; }
    // The event's type code (ChatRoomEvent::Type).
    std::int32_t type() const { return type_; }
    void setType(std::int32_t type) { type_ = type; }

private:
    std::weak_ptr<GroupChat> groupChat_;
    QDateTime serverTime_;
    QDateTime localTime_;
    std::shared_ptr<BuddyAccount> buddyAccount_;
    std::int32_t type_ = 0;
};

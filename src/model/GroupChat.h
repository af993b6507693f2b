#pragma once

#include "model/Chat.h"
#include "model/ChatRoomEvent.h"
#include "model/ChatRoomEventItemDerived.h"
#include "model/RoomRoster.h"
#include "platform/core/Notice.h"

#include <QLatin1String>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class GroupChatAccount;
class UserAccount;

// Posted at once with the room as object when its state or participants changed.
inline constexpr Notice<> ChatRoomStateChangeNotification("PelluneChatRoomStateChange");
// Posted at once with the room as object and the line made from a room event.
inline constexpr Notice<std::shared_ptr<ChatRoomEventItemDerived>>
    ChatRoomEventNotification("PelluneChatRoomEvent");

using ChatRoomEventList = QList<std::shared_ptr<ChatRoomEvent>>;
using ChatRoomEventItemList = QList<std::shared_ptr<ChatRoomEventItemDerived>>;
using BuddyAccountList = QList<std::shared_ptr<BuddyAccount>>;
using RoomEventOrMessage = std::variant<std::shared_ptr<ChatRoomEvent>, std::shared_ptr<InstantMessage>>;
using RoomItemOrMessage =
    std::variant<std::shared_ptr<ChatRoomEventItemDerived>, std::shared_ptr<InstantMessage>>;

// The stream of one chat room of one own account: a chat of the "groupchat" kind, stored in the
// Chat table under its room key ("<account key>|<room>"). Besides its messages it keeps the
// room's events (their own table), replays them when it is loaded again, and knows who is in the
// room. Main thread only.
class GroupChat : public Chat {
public:
    // In the room, no room key yet.
    GroupChat();
    ~GroupChat() override;

    static std::shared_ptr<GroupChat> initWithChatRoom(const QString& room,
                                                       const std::shared_ptr<UserAccount>& account);

    QString domain() const override;

    std::shared_ptr<Account> buddyIconOwner() override;
    std::shared_ptr<Account> peerAccount() override;
    bool isGroupChat() const override { return true; }
    bool isP2PChat() const override { return false; }
    Image iconForDisplay(float width, float height) override;
    Image iconForDisplay() override;
    std::int32_t service() const override;
    Image modeImage() override;
    QString roomDisplay() const override;
    QString chatKey() const override { return roomKey_; }
    QString title() const override { return roomDisplay(); }

    // A room pages in its whole history at once.
    std::int32_t numberOfMessagesToLoad() const override;
    void lazyLoadWithMessageCount(std::int32_t count) override;
    // Adds like a chat; the sender of an incoming message is then in the room.
    void addMessage(const std::shared_ptr<InstantMessage>& message) override;
    void addBuddyStatusChangeObserver(const Owner& owner, NotificationCenter::Handler handler) override;
    void addBuddyIconChangeObserver(const Owner& owner, NotificationCenter::Handler handler) override;
    ChatLogSnapshot chatLogSnapshot() override;
    QString chatHeadingAsText() override;

    std::shared_ptr<UserAccount> userAccount() const override { return userAccount_; }
    QString buddyUsername() const override { return QString(); }
    // The part of the room key after its first "|"; null (logged) for a key without one.
    QString room() const override;
    // The room up to its first "@".
    QString roomShortName() const;
    // The room after its first "@"; null without one.
    QString roomServer() const;

    const QString& roomKey() const { return roomKey_; }
    // The loader's: the account is looked up by the key's first part. The key is kept as it is
    // stored, also when its account is gone or the key is malformed (logged).
    void setRoomKey(const QString& roomKey);
    // Marks the record edited.
    void setChatRoomKeyFromRoom(const QString& room, const std::shared_ptr<UserAccount>& account);
    // Until the events are loaded, as the stored ones leave it.
    bool isInRoom() const { return events_ ? roster_.isInRoom() : titleRoster().isInRoom(); }
    // The room's peer object, made on first use; it points back at the room without owning it.
    std::shared_ptr<GroupChatAccount> groupChatAccount();

    // Posts the room's state change, then the presence change of its peer object.
    void postGroupChatDataChangeNotification();
    void postDataChanged() { postGroupChatDataChangeNotification(); }
    // Asks to join again a bookmarked room the user is not in once its account is online.
    virtual void checkAutoJoin();
    // Ends the room when its account went offline: an ended event, stored at once.
    virtual void disconnectedOnUserAccountOffline();

    // Events and their lines, oldest first; the stored ones are loaded and replayed first.
    ChatRoomEventList events();
    ChatRoomEventItemList chatEventItems();
    // Events (or lines) and every message, by local time.
    QList<RoomEventOrMessage> chatEventsAndMessagesSortedByLocalTime();
    QList<RoomItemOrMessage> chatEventItemsAndMessagesSortedByLocalTime();
    // Keeps an event whose chat id is set (the stored events are loaded first) and applies it.
    void addEvent(const std::shared_ptr<ChatRoomEvent>& event);
    void processEvent(const ChatRoomEvent& event);
    void
    addChatRoomEventObserver(const Owner& owner,
                             std::function<void(const std::shared_ptr<ChatRoomEventItemDerived>&)> handler);

    BuddyAccountList chatParticipants();
    BuddyAccountList participantsNoLongerInChat();
    int participantsCount();
    // Current and former participants, by display name.
    BuddyAccountList allChatParticipants();
    bool isParticipant(const BuddyAccount& contact);
    // In the current list as it is, without loading anything.
    bool isActiveParticipant(const BuddyAccount& contact) const;
    bool addActiveParticipant(const std::shared_ptr<BuddyAccount>& contact);
    bool removeActiveParticipants(const std::shared_ptr<BuddyAccount>& contact);
    void checkParticipantsInMessage(const InstantMessage& message);
    bool joinedRoom();
    // Whether the user was in the room.
    bool leftRoom();

    bool isBookmarked() const;
    void setBookmarked(bool bookmarked);
    // Bookmarks the room with the password its automatic joins are to use.
    void setBookmarkedWithPassword(const QString& password);

    // The room's name when the account can use rooms and the name is not a generated one.
    static QString displayableRoomName(const QString& room, const UserAccount* account);
    // The text starts with the prefix and is longer; with scanLong the rest starts with a number.
    static bool isPrivateChatString(const QString& text, const QString& prefix, bool scanLong);

    bool isEqual(const Chat& other) const override;
    std::size_t hash() const override;
    QString description() const override;

protected:
    std::shared_ptr<InstantMessage> newOutgoingMessage(const QString& text) override;
    QString logKey() const override { return roomKey_; }
    // The name of the log's heading.
    virtual QString logName();

private:
    QString myKey() const;
    QString contactKey(const QString& username) const;
    std::shared_ptr<BuddyAccount> contactOf(const QString& key) const;
    BuddyAccountList contactsOf(const QStringList& keys) const;
    // Loads the stored events and replays them with the senders of the stored messages.
    void loadEvents();
    void applyEvent(const ChatRoomEvent& event);
    void applySender(const QString& key);
    void departed(const QStringList& keys) const;
    void chatEventPosted(const ChatRoomEvent& event, const std::shared_ptr<BuddyAccount>& contact);
    // Who is in the room as the store tells, worked out without loading the history.
    const RoomRoster& titleRoster() const;
    QString participantsTitle(const QStringList& keys, bool etAl) const;

    QString roomKey_;
    std::shared_ptr<UserAccount> userAccount_;
    std::shared_ptr<GroupChatAccount> groupChatAccount_;
    std::optional<ChatRoomEventList> events_;
    ChatRoomEventItemList chatEventItems_;
    RoomRoster roster_;
    // Kept for titles until the events are loaded; dropped when something new arrives.
    mutable std::optional<RoomRoster> titleRoster_;
};

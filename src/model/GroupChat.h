#pragma once

#include "model/Chat.h"

#include <QLatin1String>
#include <QString>

#include <memory>

class GroupChatAccount;
class UserAccount;

// Posted at once with the room as object when its state or participants changed.
inline constexpr QLatin1String ChatRoomStateChangeNotification("PelluneChatRoomStateChange");

// The stream of one chat room of one own account: a chat of the "groupchat" kind, stored in the
// Chat table under its room key ("<account key>|<room>"). Main thread only.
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
    bool isInRoom() const { return inRoom_; }
    // The room's peer object, made on first use; it points back at the room without owning it.
    std::shared_ptr<GroupChatAccount> groupChatAccount();

    // Posts the room's state change, then the presence change of its peer object.
    void postGroupChatDataChangeNotification();
    void postDataChanged() { postGroupChatDataChangeNotification(); }
    // Asks to join again a bookmarked room the user is not in once its account is online.
    virtual void checkAutoJoin();
    // Ends the room when its account went offline.
    virtual void disconnectedOnUserAccountOffline();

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
    virtual QString logName() const;

private:
    QString roomKey_;
    std::shared_ptr<UserAccount> userAccount_;
    std::shared_ptr<GroupChatAccount> groupChatAccount_;
    bool inRoom_ = true;
};

#pragma once

#include "model/Account.h"
#include "model/ChatHeading.h"
#include "platform/core/Archivable.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>

class BuddyAccount;
class FileTransfer;
class KeyedUnarchiver;
class UserAccount;

// An invitation from a contact to join a room of one own account. The chat list shows an open
// one like a chat with one unread message, and it stands for its inviter in tiles; the registry
// keeps the open ones, newest first, and archives them. Main thread only; make it with
// std::make_shared.
class ChatRoomInvite : public ChatHeading,
                       public Account,
                       public Archivable,
                       public std::enable_shared_from_this<ChatRoomInvite> {
public:
    enum State : std::int32_t {
        StateNew = 0,
        StateReceived = 1,
        StateAcceptRequested = 2,
        StateAccepted = 3,
        StateDeclined = 4,
        StateAcceptFailed = 5,
    };

    // State new, created now.
    ChatRoomInvite(std::shared_ptr<UserAccount> account, QString fromBuddy, QString roomName,
                   QString invitationMessage, QString token);
    ~ChatRoomInvite() override;

    static constexpr const char* kClassName = "ChatRoomInvite";
    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    // The account is looked up by its key; one that is gone leaves the invitation without.
    static std::shared_ptr<ChatRoomInvite> initWithCoder(KeyedUnarchiver& coder);

    const QDateTime& localTime() const { return localTime_; }
    void setLocalTime(const QDateTime& time) { localTime_ = time; }
    const std::shared_ptr<UserAccount>& userAccount() const { return userAccount_; }
    const QString& roomName() const { return roomName_; }
    const QString& invitationMessage() const { return invitationMessage_; }
    const QString& token() const { return token_; }
    // The inviter's user name.
    const QString& from() const { return buddyUsername_; }
    std::int32_t invitationState() const { return state_; }
    // A new state is told to the registry, which files or drops the invitation and posts.
    void setInvitationState(std::int32_t state);
    // Accepted, declined or failed to accept.
    bool isHandled() const;
    // The inviter, filed as a placeholder when not on the roster; null without an account.
    std::shared_ptr<BuddyAccount> buddyAccount() const;

    // Asks the server to join; failures reach the caller.
    void accept();
    // Declined in every case; a failing call is only logged.
    void decline();

    // The invitation as one incoming room message ("..." without text), made once.
    InstantMessageList allMessages();
    InstantMessageList messagesWithMinimumLoaded() { return allMessages(); }
    bool isFullyLoaded() const { return true; }
    bool isEmpty() const { return false; }
    void markRead() {}
    bool generateMessage(const QString&) { return false; }
    std::shared_ptr<FileTransfer> sendFile(const QString&, const QByteArray&) { return nullptr; }
    QString chatHeadingAsText() const { return QString(); }
    QString chatBodyAsText() const { return QString(); }

    // ChatHeading
    double createTimeInAbsoluteTime() const override;
    double lastMessageLocalTimeInAbsoluteTime() const override { return createTimeInAbsoluteTime(); }
    std::shared_ptr<Account> buddyIconOwner() override { return shared_from_this(); }
    std::shared_ptr<Account> peerAccount() override { return shared_from_this(); }
    bool isInvite() const override { return true; }
    bool isThread() const override { return false; }
    bool isMetaChat() const override { return false; }
    bool isGroupChat() const override { return true; }
    bool isP2PChat() const override { return false; }
    // While open, the invitation's message; none once handled.
    InstantMessageList unreadMessages() override;
    InstantMessageList newestUnreadMessages(int limit) override;
    std::int32_t unreadMessageCount() const override { return isHandled() ? 0 : 1; }
    std::int32_t messageCount() const override { return 1; }
    Image iconForDisplay(float width, float height) override;
    Image iconForDisplay() override;
    std::int32_t service() const override;
    Image modeImage() override;
    // The room's name unless it is a generated one.
    QString roomDisplay() const override;
    // "<account key>|i|<token>", built once.
    QString chatKey() const override;
    QString title() const override { return display(); }

    // Account: the inviter's answers, the invited account's service, the chat key.
    std::shared_ptr<Icon> iconObject() override { return nullptr; }
    void clearIconCache() override {}
    std::shared_ptr<AddressBookPerson> ABPerson() const override;
    std::shared_ptr<BuddyAccount> buddyAccountForChat() override { return buddyAccount(); }
    bool isAddressBookObject() const override { return false; }
    bool isGTalk() const override;
    bool isFBIM() const override;
    bool isOSCAR() const override;
    bool isJabber() const override;
    bool isXMPP() const override;
    bool isBlocked() const override;
    bool isMobile() const override;
    bool isIdle() const override;
    QString statusMessage() const override { return QString(); }
    std::int32_t mode() const override;
    bool pelluneUser() const override { return false; }
    bool online() const override;
    QString display() const override;
    QString usernameForDisplay() const override;
    QString username() const override;
    QString key() const override { return chatKey(); }

private:
    bool inviterSays(bool (Account::*question)() const) const;

    QString invitationMessage_;
    QString token_;
    QString buddyUsername_;
    QDateTime localTime_;
    std::shared_ptr<UserAccount> userAccount_;
    QString roomName_;
    std::int32_t state_ = StateNew;
    mutable QString inviteKey_;
    std::shared_ptr<InstantMessage> inviteAsMsg_;
};

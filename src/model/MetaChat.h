#pragma once

#include "model/ChatStream.h"
#include "model/MessageWindow.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Notice.h"

#include <QList>

#include <memory>
#include <optional>

class BuddyAccount;
class Chat;

// Posted at once with the person's merged chat as object when its current chat changes from one
// chat to another.
inline constexpr Notice<> CurrentChatPeerChangeNotification("PelluneCurrentChatPeerChange");

// Every one-to-one chat with one person shown as one conversation: the chats in the order they
// joined, a merged window of their loaded messages, and the current chat (where the person last
// wrote, or the one last chosen), through which everything is sent. Not stored; it relays its
// chats' notices as its own. Identity is the object. Main thread only.
class MetaChat : public ChatStream, public std::enable_shared_from_this<MetaChat> {
public:
    MetaChat();
    ~MetaChat() override;
    MetaChat(const MetaChat&) = delete;
    MetaChat& operator=(const MetaChat&) = delete;

    static std::shared_ptr<MetaChat> initWithChat(const std::shared_ptr<Chat>& chat);

    // Joins the chat when it is new to the person and makes it current.
    void setCurrentChat(const std::shared_ptr<Chat>& chat);
    const QList<std::shared_ptr<Chat>>& p2pChats() const { return p2pChats_; }
    const std::shared_ptr<Chat>& currentChat() const { return currentChat_; }
    std::shared_ptr<BuddyAccount> currentPeerBuddyAccount() const;
    // The person of the current chat's contact, or that contact when it has none.
    std::shared_ptr<Account> metaBuddy() const;

    // ChatHeading
    double createTimeInAbsoluteTime() const override;
    double lastMessageLocalTimeInAbsoluteTime() const override;
    std::shared_ptr<Account> buddyIconOwner() override { return peerAccount(); }
    std::shared_ptr<Account> peerAccount() override { return metaBuddy(); }
    bool isInvite() const override { return false; }
    bool isThread() const override { return false; }
    bool isMetaChat() const override { return true; }
    bool isGroupChat() const override { return false; }
    bool isP2PChat() const override { return true; }
    InstantMessageList unreadMessages() override;
    InstantMessageList newestUnreadMessages(int limit) override;
    std::int32_t unreadMessageCount() const override;
    std::int32_t messageCount() const override;
    Image iconForDisplay(float width, float height) override;
    Image iconForDisplay() override;
    std::int32_t service() const override;
    Image modeImage() override;
    QString roomDisplay() const override { return QString(); }
    QString chatKey() const override;
    QString title() const override;

    // ChatStream
    void loadMessagesBefore() override;
    void postUnreadMessageChangeNotification() override;
    void setLastDisplayedInAbsoluteTime(double time) override;
    double lastDisplayedInAbsoluteTime() const override;
    void unloadMessagesOnReceiveMemoryWarning() override;
    void addBuddyStatusChangeObserver(const Owner& owner, NotificationCenter::Handler handler) override;
    void addBuddyIconChangeObserver(const Owner& owner, NotificationCenter::Handler handler) override;
    ChatLogSnapshot chatLogSnapshot() override;
    QString chatHeadingAsText() override;
    bool isFullyLoaded() const override;
    InstantMessageList messagesWithMinimumLoaded() override;
    InstantMessageList allMessages() override;
    InstantMessageList loadedMessages() override;
    std::shared_ptr<FileTransfer> sendFile(const QString& fileName, const QByteArray& data) override;
    std::shared_ptr<FileTransfer> sendFileFromPath(const QString& fileName, const QString& path) override;
    bool generateMessage(const QString& text) override;
    void markRead() override;

    std::int32_t numberOfMessagesToLoad() const;
    // One page over all the chats together; each chat also takes its own part where it joins
    // that chat's own window.
    void loadMessagesBeforeWithCount(std::int32_t count);
    void setMessagesBeforeInList(const InstantMessageList& page);
    std::int32_t earliestMsgIDInMemory() const;

private:
    void checkChat(const std::shared_ptr<Chat>& chat);
    void onMessagePosted(const std::shared_ptr<Chat>& chat, const std::shared_ptr<InstantMessage>& message);
    void relayPeerNotice(const Notice<>& notice);
    NotificationObject asNotificationObject();
    void loadPageBefore(std::int32_t count);
    InstantMessageList peekAll();
    void letGoOfOldPages();

    // Bounded as a chat's own window is (Chat).
    MessageWindow window_;
    QList<std::shared_ptr<Chat>> p2pChats_;
    std::shared_ptr<Chat> currentChat_;
    bool notificationPostPending_ = false;
    Lifetime lifetime_;         // the chats' notices, the deferred unread notice
    Lifetime contactObserving_; // the current contact's notices; renewed with the current chat
};

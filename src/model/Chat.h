#pragma once

#include "model/ChatStream.h"
#include "model/Domain.h"
#include "model/InstantMessage.h"
#include "model/MessageChat.h"
#include "model/MessageWindow.h"
#include "platform/core/Lifetime.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class BuddyAccount;
class FileTransfer;
class UserAccount;

// The message stream between one own account and one contact: a stored record of the "chat"
// kind, one row of the Chat table. It knows its size in the store, keeps a window of the most
// recent messages (oldest first) and pages older ones in, counts unread messages, sends, and
// posts the notices the chat screens follow. It keeps the contact's key, never the contact.
// Rooms and threads derive from it. Main thread only; make it with std::make_shared.
//
// The window stays bounded while no reader holds it (MessageWindow): the public reads of the
// window (paging, the window with its first page, everything, the window as it is) hold it for
// the caller until the stream drops its window (a memory warning, a new count from the store).
class Chat : public Domain, public ChatStream, public MessageChat {
public:
    // Seconds from 1970-01-01 to 2001-01-01, the origin of chat times.
    static constexpr double kReferenceOffset = 978307200.0;

    // Empty window, no messages, created now; the record is new until its creator marks it.
    Chat();
    ~Chat() override;
    Chat(const Chat&) = delete;
    Chat& operator=(const Chat&) = delete;

    static std::shared_ptr<Chat> initWithBuddyAccount(const std::shared_ptr<BuddyAccount>& contact);

    QString domain() const override;
    int identifier() const override { return chatID_; }

    // ChatHeading
    double createTimeInAbsoluteTime() const override { return createTime_; }
    double lastMessageLocalTimeInAbsoluteTime() const override { return lastMessageLocalTime_; }
    std::shared_ptr<Account> buddyIconOwner() override;
    std::shared_ptr<Account> peerAccount() override;
    bool isInvite() const override { return false; }
    bool isThread() const override { return false; }
    bool isMetaChat() const override { return false; }
    bool isGroupChat() const override { return false; }
    bool isP2PChat() const override { return true; }
    InstantMessageList unreadMessages() override;
    InstantMessageList newestUnreadMessages(int limit) override;
    // Never below 0, also for a row whose read count is off.
    std::int32_t unreadMessageCount() const override;
    std::int32_t messageCount() const override { return messagesCount_; }
    Image iconForDisplay(float width, float height) override;
    Image iconForDisplay() override;
    std::int32_t service() const override;
    Image modeImage() override;
    QString roomDisplay() const override { return QString(); }
    QString chatKey() const override { return buddyAccountKey_; }
    QString title() const override;

    // ChatStream
    void loadMessagesBefore() override;
    void postUnreadMessageChangeNotification() override;
    void setLastDisplayedInAbsoluteTime(double time) override { lastDisplayedTime_ = time; }
    double lastDisplayedInAbsoluteTime() const override { return lastDisplayedTime_; }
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

    // MessageChat
    std::shared_ptr<UserAccount> userAccount() const override;
    QString buddyUsername() const override;
    QString room() const override { return QString(); }

    // The contact of the stored key from the registry, filed as a placeholder when missing;
    // null when its account is gone.
    std::shared_ptr<BuddyAccount> buddyAccount() const;
    // Marks the record edited, then keeps the contact's key.
    void setBuddyAccount(const std::shared_ptr<BuddyAccount>& contact);
    const QString& buddyAccountKey() const { return buddyAccountKey_; }
    // For the loader: a stored key whose contact cannot be made is kept as it is.
    void setBuddyAccountKey(const QString& key) { buddyAccountKey_ = key; }

    std::int32_t chatID() const { return chatID_; }
    void setChatID(std::int32_t id) { chatID_ = id; }
    const QString& lastResource() const { return lastResource_; }
    // Marks the record edited only when the resource changes.
    void setLastResource(const QString& resource);
    std::int32_t readMessagesCount() const { return readMessagesCount_; }
    void setReadMessagesCount(std::int32_t count);
    bool isActive() const { return active_; }
    void setActive(bool active);
    std::int32_t firstMessageID() const { return firstMessageID_; }
    void setFirstMessageID(std::int32_t id) { firstMessageID_ = id; }
    std::int32_t lastMessageID() const { return lastMessageID_; }
    void setLastMessageID(std::int32_t id) { lastMessageID_ = id; }
    void setCreateTimeInAbsoluteTime(double time) { createTime_ = time; }
    void setLastMessageLocalTimeInAbsoluteTime(double time) { lastMessageLocalTime_ = time; }

    // Adds a message whose chat id is set: counts it (read at once when the chat is on screen),
    // posts it, stores it at once and the chat on the next run-loop turn.
    virtual void addMessage(const std::shared_ptr<InstantMessage>& message);
    // An offer from the contact, added to the chat. A short voice note from a contact on the
    // roster is accepted on the next run-loop turn; anything else waits for the user.
    std::shared_ptr<FileTransfer> receiveFileRequest(const QString& fileName, std::uint32_t length,
                                                     const QString& transferToken, const QString& message);

    // The first page holds every unread message.
    virtual std::int32_t numberOfMessagesToLoad() const;
    // Pages in at most `count` older messages (kAll: all of them; 0 or less: no limit) and posts
    // them; nothing for a chat without id.
    virtual void loadMessagesBeforeWithCount(std::int32_t count);
    // Puts an ascending page in front of the window, dropping what overlaps it.
    void setMessagesBeforeInList(const InstantMessageList& page);
    // 2147483647 for an empty window.
    std::int32_t earliestMsgIDInMemory() const;
    // The message of that id in the window, or one let go of that somebody still holds.
    std::shared_ptr<InstantMessage> heldMessage(std::int32_t messageID) const
    {
        return window_.find(messageID);
    }
    // Forgets the window and takes the stored count.
    virtual void lazyLoadWithMessageCount(std::int32_t count);
    void postMessagePostedNotification(const std::shared_ptr<InstantMessage>& message);

    // Another chat of the same id and an equal contact.
    virtual bool isEqual(const Chat& other) const;
    virtual std::size_t hash() const;
    virtual QString description() const;

    // The orderings every stream uses (Chat's class functions, so a person's merged chat
    // compares by the same rules).
    static ComparisonResult compareCreateTimeEarliestFirstFor(const ChatStream& a, const ChatStream* b);
    static ComparisonResult compareByUnreadThenCreateTimeEarliestFirstFor(const ChatStream& a,
                                                                          const ChatStream* b);
    static ComparisonResult compareByUnreadThenLastDisplayTimeLatestFirstFor(const ChatStream& a,
                                                                             const ChatStream* b);
    static ComparisonResult compareByLatestMessageTimeFor(const ChatStream& a, const ChatStream* b);
    static ComparisonResult compareDisplayTimeLatestFirstFor(const ChatStream& a, const ChatStream* b);
    static ComparisonResult compareByLastMessageTimeLatestFirstFor(const ChatStream& a, const ChatStream* b);
    static ComparisonResult compareByUnreadThenTitleFor(const ChatStream& a, const ChatStream* b);

    // Shared by every stream's log: one message's entry, and the heading line.
    static ChatLogSnapshot::Entry logEntry(const InstantMessage& message);
    static QString logHeading(const QString& name, bool empty, double createTime);
    // The page size rule for a window of `loaded` messages and `unread` unread ones.
    static std::int32_t pageSize(qsizetype loaded, std::int64_t unread);
    // Seconds since 2001 of a message's local time.
    static double absoluteTime(const QDateTime& time);
    static QDateTime dateFromAbsoluteTime(double time);

protected:
    // The message generateMessage() sends; raises when there is no one to send to.
    virtual std::shared_ptr<InstantMessage> newOutgoingMessage(const QString& text);
    // What log lines name the chat by.
    virtual QString logKey() const { return buddyAccountKey_; }
    // Posted notices carry the shared chat.
    NotificationObject asNotificationObject();
    // What messagesWithMinimumLoaded() and allMessages() answer, for the model's own looks (an
    // unread preview, a thread's first and last message, the chat log): no reader holds the
    // window for them.
    InstantMessageList peekWithMinimumLoaded();
    InstantMessageList peekAll();
    static void reportFailure(const char* logText, const QString& title, const std::exception& e);

    Lifetime lifetime_; // deferred stores and notices die with the chat

private:
    std::shared_ptr<FileTransfer> startSending(std::shared_ptr<FileTransfer> transfer);
    void scheduleStore();
    void loadPageBefore(std::int32_t count);
    void letGoOfOldPages();

    std::int32_t chatID_ = 0;
    QString buddyAccountKey_;
    QString lastResource_;
    MessageWindow window_;
    std::int32_t messagesCount_ = 0;
    std::int32_t readMessagesCount_ = 0;
    bool active_ = false;
    bool notificationPostPending_ = false;
    double createTime_ = 0;
    double lastDisplayedTime_ = 0;
    double lastMessageLocalTime_ = 0;
    std::int32_t firstMessageID_ = 0;
    std::int32_t lastMessageID_ = 0;
};

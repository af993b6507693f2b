#pragma once

#include "model/BubbleStylePort.h"
#include "model/Domain.h"
#include "model/TextSplicerPort.h"
#include "platform/core/Notice.h"
#include "platform/core/NotificationObject.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

class Account;
class BuddyAccount;
class MessageChat;
class UserAccount;

// Posted at once, with the message as object, when its outgoing state changes to another value.
inline constexpr Notice<> MsgOutgoingStateChangeNotification("PelluneMsgOutgoingStateChange");

// One chat message: an incoming or outgoing text of one own account, exchanged with a contact
// (and one of its resources) or posted in a room or thread. A stored record of the "message"
// kind; file transfers share the kind, its table and its id sequence. Main thread only.
//
// None of the plain setters marks the record edited; only the outgoing state and the parse
// state do.
class InstantMessage : public Domain {
public:
    enum OutgoingState : std::int32_t {
        OutgoingNew = 0,
        OutgoingSending = 1,
        OutgoingConfirmed = 2,
        OutgoingFailed = 100,
        OutgoingSendError = 101, // waits at the head of the queue for another attempt
    };
    enum ParseState : std::int32_t {
        ParseNotCut = 0,
        ParsePlainText = 1,
        ParseSegments = 2,
    };

    // Plain initialization, for the loader: it sets every field, then marks the record read.
    InstantMessage();
    ~InstantMessage() override;
    InstantMessage(const InstantMessage&) = delete;
    InstantMessage& operator=(const InstantMessage&) = delete;

    // A one-to-one or system message with a fresh id, marked created. The resource is kept only
    // when it is not empty; the local time is now.
    static std::shared_ptr<InstantMessage> initWithUserAccount(const std::shared_ptr<UserAccount>& account,
                                                               const QString& buddyUsername,
                                                               const QString& buddyResourceName,
                                                               bool isOutgoing, const QDateTime& serverTime,
                                                               const QString& text);
    // A room message the user writes, with a fresh id, marked created.
    static std::shared_ptr<InstantMessage> initWithUserAccount(const std::shared_ptr<UserAccount>& account,
                                                               const QString& roomName, bool isOutgoing,
                                                               const QDateTime& serverTime,
                                                               const QString& text);

    QString domain() const override;

    std::int32_t messageID() const { return messageID_; }
    void setMessageID(std::int32_t id) { messageID_ = id; }
    std::int32_t chatID() const { return chatID_; }
    void setChatID(std::int32_t id) { chatID_ = id; }
    const QString& serverMessageId() const { return serverMessageId_; }
    void setServerMessageId(const QString& id) { serverMessageId_ = id; }
    // Always lower case without spaces.
    const QString& buddyUsername() const { return buddyUsername_; }
    void setBuddyUsername(const QString& username);
    bool isOutgoing() const { return outgoing_; }
    void setOutgoing(bool outgoing) { outgoing_ = outgoing; }
    bool isIncoming() const { return !outgoing_; }
    const QDateTime& serverTime() const { return serverTime_; }
    void setServerTime(const QDateTime& time) { serverTime_ = time; }
    const QDateTime& localTime() const { return localTime_; }
    void setLocalTime(const QDateTime& time) { localTime_ = time; }
    const QString& text() const { return text_; }
    void setText(const QString& text) { text_ = text; }
    const QString& buddyResourceName() const { return buddyResourceName_; }
    void setBuddyResourceName(const QString& name) { buddyResourceName_ = name; }
    const QString& roomName() const { return roomName_; }
    void setRoomName(const QString& name) { roomName_ = name; }
    const std::shared_ptr<UserAccount>& userAccount() const { return userAccount_; }
    void setUserAccount(const std::shared_ptr<UserAccount>& account) { userAccount_ = account; }
    std::int32_t errorCode() const { return errorCode_; }
    const QString& errorMessage() const { return errorMessage_; }
    void setError(std::int32_t code, const QString& message);
    bool isAutoReply() const { return autoReply_; }
    void setAutoReply(bool autoReply) { autoReply_ = autoReply; }
    bool isOffline() const { return offline_; }
    void setOffline(bool offline) { offline_ = offline; }
    const QString& serverThreadId() const { return serverThreadId_; }
    void setServerThreadId(const QString& id) { serverThreadId_ = id; }

    std::int32_t outgoingMessageState() const { return outgoingMessageState_; }
    // A different state marks the record edited and posts the outgoing-state notice; the
    // message does not store itself.
    void setOutgoingMessageState(std::int32_t state);

    std::int32_t parseState() const { return parseState_; }
    // Only for state 2 and only in the run that made the cut; never stored.
    const MessageSegments& cachedSegments() const { return segments_; }
    // Marks the record edited.
    void setParseState(std::int32_t state, const MessageSegments& segments);
    // Cuts the text once, for the own account's service; answers whether it cut now. Without an
    // installed splicer nothing is cut. The caller stores the record to keep the new state.
    bool parse();

    bool isSendFailure() const { return outgoing_ && outgoingMessageState_ == OutgoingFailed; }
    bool isError() const { return errorCode_ != 0; }
    // The own account for an outgoing message, else the contact.
    std::shared_ptr<Account> fromIMAccount() const;
    // The own account's contact of that user name, filed as a placeholder when missing; null
    // without a user name or an account.
    std::shared_ptr<BuddyAccount> buddyAccount() const;
    // The loaded chat stream of the chat id, or null.
    std::shared_ptr<MessageChat> chat() const;
    // "user/resource" when that resource exists and has the contact's mode, else the user name.
    QString configureToAddress() const;
    // The same user name (ignoring case) on an equal own account.
    bool isForSameBuddyAccountAs(const InstantMessage& other) const;
    // By the chat (group chat or not) and the direction.
    BubbleStyleKind styleKind() const;
    // The shared balloon style of styleKind(), or null without the chat screens' styles.
    std::shared_ptr<BubbleStyle> style() const;
    virtual QString textForDisplay() const;
    virtual QString textForChatLog() const;

    // The id when set, else the object's identity.
    std::size_t hash() const;
    // Never equal to null or to another kind of record; records without an id are equal only to
    // themselves; else equal ids.
    bool isEqual(const Domain* other) const;

protected:
    explicit InstantMessage(const char* className);
    // The steps both creators share: a fresh id, status created, account, user name, resource,
    // direction, text and times.
    void setUp(const std::shared_ptr<UserAccount>& account, const QString& buddyUsername,
               const QString& buddyResourceName, bool isOutgoing, const QDateTime& serverTime,
               const QString& text);
    // Posted notices carry the shared record when there is one.
    NotificationObject asNotificationObject();

private:
    const char* className_;
    std::int32_t messageID_ = 0;
    std::int32_t chatID_ = 0;
    QString serverMessageId_;
    QString buddyUsername_;
    bool outgoing_ = false;
    QDateTime serverTime_;
    QDateTime localTime_;
    QString text_;
    QString buddyResourceName_;
    QString roomName_;
    std::shared_ptr<UserAccount> userAccount_;
    std::int32_t errorCode_ = 0;
    QString errorMessage_;
    bool autoReply_ = false;
    bool offline_ = false;
    QString serverThreadId_;
    std::int32_t outgoingMessageState_ = OutgoingNew;
    std::int32_t parseState_ = ParseNotCut;
    MessageSegments segments_;
};

using InstantMessageList = QList<std::shared_ptr<InstantMessage>>;

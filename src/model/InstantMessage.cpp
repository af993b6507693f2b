/*
 * Holds one chat message with its addressing, its sending state and the cached result of cutting
 * its text into segments. The factory methods make a shared object and then call setUp(), which
 * gives it an id and fills the fields. Later changes of state go through setters that call edit(),
 * and a change of sending state also posts a notification. Contact, chat and style are not stored
 * but looked up on each call, so they can be null and can change between calls.
 */
#include "model/InstantMessage.h"

#include "foundation/Log.h"
#include "foundation/StringUtil.h"
#include "model/BuddyAccount.h"
#include "model/DomainPort.h"
#include "model/MessageChat.h"
#include "model/Resource.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/NotificationCenter.h"

#include <functional>

namespace {

const QString kDomain = QStringLiteral("message");

// Messages and file transfers are counted together; the count is kept only while debug
// logging is on.
int& liveMessages()
{
    static int count = 0;
    return count;
}

} // namespace

InstantMessage::InstantMessage() : InstantMessage("InstantMessage") {}

InstantMessage::InstantMessage(const char* className) : className_(className)
{
    if (Log::isDebugEnabled())
        InstanceCount::logCreated(className_, ++liveMessages());
}

InstantMessage::~InstantMessage()
{
    if (Log::isDebugEnabled())
        InstanceCount::logDestroyed(className_, --liveMessages());
}

std::shared_ptr<InstantMessage>
InstantMessage::initWithUserAccount(const std::shared_ptr<UserAccount>& account, const QString& buddyUsername,
                                    const QString& buddyResourceName, bool isOutgoing,
                                    const QDateTime& serverTime, const QString& text)
{
    auto message = std::make_shared<InstantMessage>();
    // Set-up runs after make_shared rather than in the constructor, because weak_from_this() finds
    // an owner only once a shared pointer holds the object; asNotificationObject() needs that.
    message->setUp(account, buddyUsername, buddyResourceName, isOutgoing, serverTime, text);
    return message;
}

std::shared_ptr<InstantMessage>
InstantMessage::initWithUserAccount(const std::shared_ptr<UserAccount>& account, const QString& roomName,
                                    bool isOutgoing, const QDateTime& serverTime, const QString& text)
{
    auto message = std::make_shared<InstantMessage>();
    // A room message has no contact: the null username leaves buddyUsername_ unset, and
    // buddyAccount() then returns null.
    message->setUp(account, QString(), QString(), isOutgoing, serverTime, text);
    message->setRoomName(roomName);
    return message;
}

void InstantMessage::setUp(const std::shared_ptr<UserAccount>& account, const QString& buddyUsername,
                           const QString& buddyResourceName, bool isOutgoing, const QDateTime& serverTime,
                           const QString& text)
{
    messageID_ = DomainPort::nextID(kDomain);
    create();
    userAccount_ = account;
    // Tests for null, not empty, so a username that is given but empty still goes through the
    // setter.
    if (!buddyUsername.isNull())
        setBuddyUsername(buddyUsername);
    if (!buddyResourceName.isEmpty())
        buddyResourceName_ = buddyResourceName;
    outgoing_ = isOutgoing;
    text_ = text;
    serverTime_ = serverTime;
    localTime_ = QDateTime::currentDateTimeUtc();
    // Last on purpose: the state change can post a notification, and its receivers should find the
    // text, times and account already set.
    if (isOutgoing)
        setOutgoingMessageState(OutgoingNew);
}

QString InstantMessage::domain() const
{
    return kDomain;
}

void InstantMessage::setBuddyUsername(const QString& username)
{
    // Stored in normalized form, so text read back may differ from what was passed in.
    buddyUsername_ = lowercaseStringNoSpace(username);
}

void InstantMessage::setError(std::int32_t code, const QString& message)
{
    errorCode_ = code;
    errorMessage_ = message;
}

NotificationObject InstantMessage::asNotificationObject()
{
    // The shared form lets the notification hold the message. A message not owned by a shared
    // pointer, such as one on the stack, is passed as a plain pointer instead.
    if (auto me = std::static_pointer_cast<InstantMessage>(weak_from_this().lock()))
        return NotificationObject(me);
    return NotificationObject(this);
}

void InstantMessage::setOutgoingMessageState(std::int32_t state)
{
    // Setting the same state again does nothing, so observers hear only of real changes.
    if (state == outgoingMessageState_)
        return;
    outgoingMessageState_ = state;
    edit();
    Log::debug([&] {
        return QStringLiteral("message (%1) state: %2")
            .arg(QString::number(messageID_), QString::number(state));
    });
    // Posted after the field is updated and edit() has run, so an observer that reads the state
    // sees the new value.
    MsgOutgoingStateChangeNotification.post(asNotificationObject());
}

void InstantMessage::setParseState(std::int32_t state, const MessageSegments& segments)
{
    parseState_ = state;
    segments_ = segments;
    if (Log::isDebugEnabled())
        Log::writePieces(Log::Debug, {"set parsestate to ", LogNumber(state), ", cachedsegments=",
                                      segments.isEmpty() ? "false" : "true"});
    edit();
}

bool InstantMessage::parse()
{
    // The text is cut once; false means nothing was done now, either because a result is already
    // there or because no splicer is installed. In the second case the state stays ParseNotCut, so
    // a later call can still succeed.
    if (parseState_ != ParseNotCut)
        return false;
    TextSplicerPort* splicer = TextSplicerPort::current();
    if (splicer == nullptr)
        return false;
    if (Log::isDebugEnabled())
        Log::writePieces(Log::Debug, {"parsing message: ", text_});
    // The service is handed to the splicer along with the text; a message without an account falls
    // back to ServiceZW.
    const MessageSegments segments =
        splicer->splice(text_, userAccount_ ? userAccount_->service() : ServiceZW);
    // For plain text the segments are dropped and only the state is kept, so readers must take
    // text_ instead of expecting a segment.
    if (splicer->isPlainTextOnly(segments))
        setParseState(ParsePlainText, MessageSegments());
    else
        setParseState(ParseSegments, segments);
    return true;
}

std::shared_ptr<Account> InstantMessage::fromIMAccount() const
{
    // The sender: the own account for outgoing messages, the contact for incoming ones, which may
    // be null.
    if (outgoing_)
        return userAccount_;
    return buddyAccount();
}

std::shared_ptr<BuddyAccount> InstantMessage::buddyAccount() const
{
    // The lookup needs both the name and the own account, as the same name can exist under several
    // accounts.
    if (buddyUsername_.isEmpty() || !userAccount_)
        return nullptr;
    return user().buddyAccountByHandle(buddyUsername_, userAccount_, true);
}

std::shared_ptr<MessageChat> InstantMessage::chat() const
{
    return MessageChat::fromChatID(chatID_);
}

QString InstantMessage::configureToAddress() const
{
    if (!buddyResourceName_.isEmpty()) {
        if (const auto contact = buddyAccount()) {
            const auto resource = contact->resourceByName(buddyResourceName_);
            // The resource is added only while it is known and in the same mode as the contact as
            // a whole; otherwise the bare username is used. Username "anna" with resource "Home"
            // gives "anna/Home".
            if (resource && resource->mode() == contact->mode())
                return QStringLiteral("%1/%2").arg(buddyUsername_, buddyResourceName_);
        }
    }
    return buddyUsername_;
}

bool InstantMessage::isForSameBuddyAccountAs(const InstantMessage& other) const
{
    if (buddyUsername_.compare(other.buddyUsername_, Qt::CaseInsensitive) != 0)
        return false;
    // Two messages without an account match when their usernames do; if only one has an account
    // they do not. This also guards the dereference below.
    if (!userAccount_ || !other.userAccount_)
        return !userAccount_ && !other.userAccount_;
    return userAccount_->isEqual(*other.userAccount_);
}

BubbleStyleKind InstantMessage::styleKind() const
{
    const auto holder = chat();
    // A message whose chat cannot be found is styled as one-to-one, in the direction it was sent.
    if (holder && holder->isGroupChat())
        return outgoing_ ? BubbleStyleKind::GroupChatOutgoing : BubbleStyleKind::GroupChatIncoming;
    return outgoing_ ? BubbleStyleKind::Outgoing : BubbleStyleKind::Incoming;
}

std::shared_ptr<BubbleStyle> InstantMessage::style() const
{
    BubbleStylePort* styles = BubbleStylePort::current();
    return styles != nullptr ? styles->styleFor(styleKind()) : nullptr;
}

QString InstantMessage::textForDisplay() const
{
    return text_;
}

QString InstantMessage::textForChatLog() const
{
    return text_;
}

std::size_t InstantMessage::hash() const
{
    // Must agree with isEqual(): messages with an id hash by it, those without by address. Since
    // setUp() assigns the id, the hash changes there, so a message should not enter a hashed
    // container before that.
    if (messageID_ != 0)
        return static_cast<std::size_t>(messageID_);
    return std::hash<const void*>()(this);
}

bool InstantMessage::isEqual(const Domain* other) const
{
    const auto* message = dynamic_cast<const InstantMessage*>(other);
    if (message == nullptr)
        return false;
    // Id 0 means none was assigned, so two such messages are equal only if they are the same
    // object. Without this test all of them would compare equal.
    if (messageID_ == 0 || message->messageID_ == 0)
        return message == this;
    return messageID_ == message->messageID_;
}

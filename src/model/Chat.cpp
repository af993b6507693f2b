#include "model/Chat.h"

#include "foundation/DateUtil.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "foundation/Util.h"
#include "model/AppDelegatePort.h"
#include "model/BuddyAccount.h"
#include "model/ChatLogBuilder.h"
#include "model/ChatStorePort.h"
#include "model/DomainPort.h"
#include "model/ErrorAlertPort.h"
#include "model/FileTransfer.h"
#include "model/ModeImagePort.h"
#include "model/ModelKeys.h"
#include "model/OutgoingMessagePort.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/Exception.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kDomain = QStringLiteral("chat");
const QString kUnreadKey = QStringLiteral("unreadNotice");
constexpr std::int32_t kAll = ChatStorePort::kAll;
// Voice notes this small are taken without asking.
constexpr std::uint32_t kVoiceNoteAutoAcceptLimit = 499999;

QString exceptionText(const std::exception& e)
{
    if (const auto* pe = dynamic_cast<const PelluneException*>(&e))
        return pe->description();
    return QString::fromUtf8(e.what());
}

ComparisonResult byTitle(const ChatStream& a, const ChatStream& b)
{
    const int order = a.title().compare(b.title(), Qt::CaseInsensitive);
    return order < 0 ? OrderedAscending : (order > 0 ? OrderedDescending : OrderedSame);
}

// The earlier value first; ties by title.
ComparisonResult earlierFirst(double a, double b, const ChatStream& x, const ChatStream& y)
{
    if (a == b)
        return byTitle(x, y);
    return a < b ? OrderedAscending : OrderedDescending;
}

ComparisonResult laterFirst(double a, double b, const ChatStream& x, const ChatStream& y)
{
    if (a == b)
        return byTitle(x, y);
    return a > b ? OrderedAscending : OrderedDescending;
}

bool hasUnread(const ChatStream& s)
{
    return s.unreadMessageCount() != 0;
}

} // namespace

Chat::Chat() : createTime_(absoluteTime(QDateTime::currentDateTimeUtc()))
{
    window_.list();
}

Chat::~Chat() = default;

std::shared_ptr<Chat> Chat::initWithBuddyAccount(const std::shared_ptr<BuddyAccount>& contact)
{
    auto chat = std::make_shared<Chat>();
    chat->setBuddyAccount(contact);
    return chat;
}

QString Chat::domain() const
{
    return kDomain;
}

double Chat::absoluteTime(const QDateTime& time)
{
    return double(time.toMSecsSinceEpoch()) / 1000.0 - kReferenceOffset;
}

QDateTime Chat::dateFromAbsoluteTime(double time)
{
    const double ms = std::round((time + kReferenceOffset) * 1000.0);
    if (!std::isfinite(ms) || std::fabs(ms) > 1e15)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

// Contact

std::shared_ptr<BuddyAccount> Chat::buddyAccount() const
{
    if (buddyAccountKey_.isEmpty())
        return nullptr;
    return user().buddyAccountFromKey(buddyAccountKey_, true);
}

void Chat::setBuddyAccount(const std::shared_ptr<BuddyAccount>& contact)
{
    edit();
    buddyAccountKey_ = contact ? contact->key() : QString();
}

std::shared_ptr<UserAccount> Chat::userAccount() const
{
    const auto contact = buddyAccount();
    return contact ? contact->userAccount() : nullptr;
}

QString Chat::buddyUsername() const
{
    const auto contact = buddyAccount();
    return contact ? contact->username() : QString();
}

std::shared_ptr<Account> Chat::buddyIconOwner()
{
    return buddyAccount();
}

std::shared_ptr<Account> Chat::peerAccount()
{
    return buddyAccount();
}

Image Chat::iconForDisplay(float width, float height)
{
    const auto contact = buddyAccount();
    return contact ? contact->iconForDisplay(width, height) : Image();
}

Image Chat::iconForDisplay()
{
    const auto contact = buddyAccount();
    return contact ? contact->iconForDisplay() : Image();
}

std::int32_t Chat::service() const
{
    const auto contact = buddyAccount();
    return contact ? contact->service() : ServiceZW;
}

Image Chat::modeImage()
{
    const auto contact = buddyAccount();
    return ModeImagePort::imageFor(contact.get());
}

QString Chat::title() const
{
    const auto contact = buddyAccount();
    return contact ? contact->display() : buddyAccountKey_;
}

// Stored fields

void Chat::setLastResource(const QString& resource)
{
    if (resource.isNull() == lastResource_.isNull() && resource == lastResource_)
        return;
    edit();
    lastResource_ = resource;
}

void Chat::setReadMessagesCount(std::int32_t count)
{
    edit();
    readMessagesCount_ = count;
}

void Chat::setActive(bool active)
{
    edit();
    active_ = active;
}

std::int32_t Chat::unreadMessageCount() const
{
    const std::int64_t unread = std::int64_t(messagesCount_) - std::int64_t(readMessagesCount_);
    return unread > 0 ? std::int32_t(std::min<std::int64_t>(unread, std::numeric_limits<std::int32_t>::max()))
                      : 0;
}

// Messages

NotificationObject Chat::asNotificationObject()
{
    if (auto me = std::static_pointer_cast<Chat>(weak_from_this().lock()))
        return NotificationObject(me);
    return NotificationObject(this);
}

void Chat::addMessage(const std::shared_ptr<InstantMessage>& message)
{
    if (!message)
        return;
    const std::int32_t unreadBefore = unreadMessageCount();
    window_.list().append(message);
    const bool timed = message->localTime().isValid();
    const double t = timed ? absoluteTime(message->localTime()) : 0;
    if (timed && lastMessageLocalTime_ < t)
        lastMessageLocalTime_ = t;
    if (message->isIncoming() && !message->buddyResourceName().isEmpty())
        setLastResource(message->buddyResourceName());
    if (messagesCount_ < std::numeric_limits<std::int32_t>::max())
        ++messagesCount_;
    if (AppDelegatePort::visible(*message)) {
        readMessagesCount_ = messagesCount_;
        if (unreadBefore != 0)
            postUnreadMessageChangeNotification();
    } else {
        postUnreadMessageChangeNotification();
    }
    postMessagePostedNotification(message);
    if (timed && t < createTime_)
        createTime_ = t;
    // What arrives goes into the turn's one transaction; what the user sends is on disk at once.
    if (message->isIncoming())
        DomainPort::storeInTurn(message);
    else
        DomainPort::store(message);
    const std::int32_t id = message->messageID();
    if (firstMessageID_ == 0 || firstMessageID_ > id)
        firstMessageID_ = id;
    if (lastMessageID_ == 0 || lastMessageID_ < id)
        lastMessageID_ = id;
    edit();
    // A sent message's chat row follows it to disk at once: a stop before the next turn left the
    // row counting without it, and the next start showed the chat's history without it.
    if (const auto me = weak_from_this().lock(); me && message->isOutgoing() && chatID_ != 0)
        DomainPort::store(me);
    else
        scheduleStore();
    letGoOfOldPages();
}

void Chat::letGoOfOldPages()
{
    // Only what the store can page in again.
    if (chatID_ != 0 && ChatStorePort::current() != nullptr)
        window_.letGoOfOldPages(unreadMessageCount());
}

void Chat::scheduleStore()
{
    if (auto me = weak_from_this().lock())
        DomainPort::storeLater(me);
}

void Chat::postMessagePostedNotification(const std::shared_ptr<InstantMessage>& message)
{
    ChatMessagePostedNotification.post(asNotificationObject(), message);
}

std::shared_ptr<FileTransfer> Chat::receiveFileRequest(const QString& fileName, std::uint32_t length,
                                                       const QString& transferToken, const QString& message)
{
    const auto contact = buddyAccount();
    auto transfer = FileTransfer::initForReceiveFile(contact ? contact->userAccount() : nullptr,
                                                     contact ? contact->username() : QString(), fileName,
                                                     length, transferToken, message);
    transfer->setChatID(chatID_);
    addMessage(transfer);
    // Somebody off the roster could push files onto the device this way; they are asked about.
    const bool fromRosterContact = contact && !contact->isNonBuddy();
    if (transfer->extension() == QLatin1String("CAF") && length <= kVoiceNoteAutoAcceptLimit &&
        fromRosterContact) {
        std::weak_ptr<FileTransfer> weak = transfer;
        RunLoop::performLater(lifetime_, 0, [weak] {
            if (auto offer = weak.lock())
                offer->acceptReceiveFile();
        });
    }
    return transfer;
}

// Paging

std::int32_t Chat::pageSize(qsizetype loaded, std::int64_t unread)
{
    // Settings may say "no limit" (2147483647), so sums are worked out in 64 bits.
    const std::int64_t initial = Preferences::initialMessageLoadCount();
    const std::int64_t page =
        std::uint64_t(loaded) < std::uint64_t(initial) ? initial : Preferences::subsequentMessageLoadCount();
    if (unread > 0 && page + std::int64_t(loaded) < unread)
        return std::int32_t(std::min<std::int64_t>(unread, kAll));
    return std::int32_t(std::min<std::int64_t>(page, kAll));
}

std::int32_t Chat::numberOfMessagesToLoad() const
{
    return pageSize(window_.size(), unreadMessageCount());
}

void Chat::loadMessagesBefore()
{
    window_.hold();
    loadPageBefore(numberOfMessagesToLoad());
}

void Chat::loadMessagesBeforeWithCount(std::int32_t count)
{
    window_.hold();
    loadPageBefore(count);
}

void Chat::loadPageBefore(std::int32_t count)
{
    if (chatID_ == 0)
        return;
    ChatStorePort* store = ChatStorePort::current();
    const InstantMessageList page = store != nullptr
                                        ? store->messagesFromChat(chatID_, earliestMsgIDInMemory(), count)
                                        : InstantMessageList();
    setMessagesBeforeInList(page);
    ChatMessagesLoadedNotification.post(asNotificationObject(), page);
}

std::int32_t Chat::earliestMsgIDInMemory() const
{
    return window_.earliestID();
}

void Chat::setMessagesBeforeInList(const InstantMessageList& page)
{
    window_.mergePageBefore(page);
}

bool Chat::isFullyLoaded() const
{
    return messagesCount_ == window_.size();
}

InstantMessageList Chat::messagesWithMinimumLoaded()
{
    window_.hold();
    return peekWithMinimumLoaded();
}

InstantMessageList Chat::peekWithMinimumLoaded()
{
    if (!isFullyLoaded() && window_.size() < numberOfMessagesToLoad())
        loadPageBefore(numberOfMessagesToLoad());
    return window_.list();
}

InstantMessageList Chat::allMessages()
{
    window_.hold();
    return peekAll();
}

InstantMessageList Chat::peekAll()
{
    if (!isFullyLoaded())
        loadPageBefore(kAll);
    return window_.list();
}

InstantMessageList Chat::loadedMessages()
{
    window_.hold();
    return window_.list();
}

void Chat::unloadMessagesOnReceiveMemoryWarning()
{
    window_.drop();
    Log::info([&] {
        return QStringLiteral("unloaded chat messages for %1, messageCount=%2")
            .arg(logKey(), QString::number(messagesCount_));
    });
}

void Chat::lazyLoadWithMessageCount(std::int32_t count)
{
    window_.drop();
    messagesCount_ = count;
    Log::info([&] {
        return QStringLiteral("lazy loaded chat for %1, messagesCount=%2, readCount=%3")
            .arg(logKey(), QString::number(messagesCount_), QString::number(readMessagesCount_));
    });
}

// Unread

InstantMessageList Chat::unreadMessages()
{
    const std::int32_t unread = unreadMessageCount();
    if (unread <= 0)
        return {};
    const InstantMessageList loaded = peekWithMinimumLoaded();
    if (loaded.size() < unread)
        return loaded;
    return loaded.mid(loaded.size() - unread);
}

InstantMessageList Chat::newestUnreadMessages(int limit)
{
    const std::int32_t wanted = std::min<std::int32_t>(unreadMessageCount(), limit);
    if (wanted <= 0)
        return {};
    // The window always ends at the newest message.
    const qsizetype loaded = window_.size();
    if (loaded >= wanted)
        return window_.list().mid(loaded - wanted);
    ChatStorePort* store = ChatStorePort::current();
    if (chatID_ == 0 || store == nullptr)
        return loaded > 0 ? window_.list() : InstantMessageList();
    InstantMessageList newest = store->messagesFromChat(chatID_, kAll, wanted);
    // A message somebody holds is shown as that object, whose state changes the preview follows.
    for (std::shared_ptr<InstantMessage>& message : newest) {
        if (auto held = window_.find(message->messageID()))
            message = std::move(held);
    }
    return newest;
}

void Chat::markRead()
{
    if (unreadMessageCount() < 1 && readMessagesCount_ == messagesCount_)
        return;
    setReadMessagesCount(messagesCount_);
    postUnreadMessageChangeNotification();
}

void Chat::postUnreadMessageChangeNotification()
{
    if (notificationPostPending_)
        return;
    notificationPostPending_ = true;
    RunLoop::performLater(lifetime_, kUnreadKey, 0, [this] {
        if (notificationPostPending_)
            ChatUnreadChangeNotification.post(asNotificationObject());
        notificationPostPending_ = false;
    });
}

// Sending

void Chat::reportFailure(const char* logText, const QString& title, const std::exception& e)
{
    Log::error([&] { return QLatin1String(logText); }, &e);
    if (ErrorAlertPort* alerts = ErrorAlertPort::current())
        alerts->showError(title, exceptionText(e));
}

std::shared_ptr<InstantMessage> Chat::newOutgoingMessage(const QString& text)
{
    const auto contact = buddyAccount();
    if (!contact || !contact->userAccount())
        throw PelluneException(QStringLiteral("NSInvalidArgumentException"),
                               QStringLiteral("no contact for chat %1").arg(buddyAccountKey_));
    return InstantMessage::initWithUserAccount(contact->userAccount(), contact->username(), lastResource_,
                                               true, QDateTime::currentDateTimeUtc(), text);
}

bool Chat::generateMessage(const QString& text)
{
    std::shared_ptr<InstantMessage> message;
    try {
        message = newOutgoingMessage(text);
        message->setChatID(chatID_);
        // A message that cannot go is refused before anything keeps it.
        OutgoingMessagePort::validate(message);
    } catch (const std::exception& e) {
        reportFailure("Unable to send message", QStringLiteral("Send Message Error"), e);
        return false;
    }
    // Stored before it is queued: its call names it by its id, and a stop before the answer finds
    // it in the store to settle.
    try {
        message->parse();
        addMessage(message);
    } catch (const std::exception& e) {
        reportFailure("Unable to send message", QStringLiteral("Send Message Error"), e);
    }
    try {
        OutgoingMessagePort::send(message);
    } catch (const std::exception& e) {
        // Kept, so it shows as failed rather than as waiting for an answer that never comes.
        message->setOutgoingMessageState(InstantMessage::OutgoingFailed);
        DomainPort::store(message);
        reportFailure("Unable to send message", QStringLiteral("Send Message Error"), e);
    }
    return true;
}

std::shared_ptr<FileTransfer> Chat::sendFile(const QString& fileName, const QByteArray& data)
{
    return startSending(FileTransfer::initForSendFile(*this, fileName, data));
}

std::shared_ptr<FileTransfer> Chat::sendFileFromPath(const QString& fileName, const QString& path)
{
    return startSending(FileTransfer::initForSendFileFromPath(*this, fileName, path));
}

std::shared_ptr<FileTransfer> Chat::startSending(std::shared_ptr<FileTransfer> transfer)
{
    transfer->setChatID(chatID_);
    addMessage(transfer);
    // A file that could not be taken up shows as failed; there is nothing to send.
    if (transfer->state() == FileTransfer::StateFailed)
        return transfer;
    try {
        transfer->doSend();
    } catch (const std::exception& e) {
        reportFailure("Unable to send file", QStringLiteral("Send File Error"), e);
    }
    return transfer;
}

// Observers

void Chat::addBuddyStatusChangeObserver(const Owner& owner, NotificationCenter::Handler handler)
{
    if (owner.isNull() || !handler)
        return;
    BuddyStateChangeNotification.observe(owner, buddyAccount(), std::move(handler));
}

void Chat::addBuddyIconChangeObserver(const Owner& owner, NotificationCenter::Handler handler)
{
    if (owner.isNull() || !handler)
        return;
    BuddyIconChangeNotification.observe(owner, buddyAccount(), std::move(handler));
}

// Chat log

QString Chat::logHeading(const QString& name, bool empty, double createTime)
{
    const QString date =
        empty ? QStringLiteral("EMPTY") : stringFormattedAsDateLong(dateFromAbsoluteTime(createTime));
    return ChatLogBuilder::fill(
        Util::localizedString(QStringLiteral("format.chat"), QStringLiteral("Chat: %@, %@")), {name, date});
}

QString Chat::chatHeadingAsText()
{
    const auto contact = buddyAccount();
    QString name = buddyAccountKey_;
    if (contact) {
        const QString username = contact->username();
        const QString display = contact->display();
        name = username == display ? username : QStringLiteral("%1 (%2)").arg(display, username);
    }
    return logHeading(name, isEmpty(), createTime_);
}

ChatLogSnapshot Chat::chatLogSnapshot()
{
    ChatLogSnapshot snapshot = ChatLogSnapshot::begin(chatHeadingAsText(), !isEmpty());
    const auto account = userAccount();
    snapshot.parts.append({chatID_, account ? account->username() : QString(), QString()});
    snapshot.lastMessageID = lastMessageID_;
    return snapshot;
}

// Identity

bool Chat::isEqual(const Chat& other) const
{
    if (&other == this)
        return true;
    if (other.isGroupChat() != isGroupChat() || other.chatID_ != chatID_)
        return false;
    return ModelKeys::normalContactKey(other.buddyAccountKey_) ==
           ModelKeys::normalContactKey(buddyAccountKey_);
}

std::size_t Chat::hash() const
{
    return std::size_t(29) * std::size_t(std::uint32_t(chatID_)) + qHash(buddyAccountKey_);
}

QString Chat::description() const
{
    return QStringLiteral("Chat %1 - %2").arg(QString::number(chatID_), buddyAccountKey_);
}

// Orderings

ComparisonResult Chat::compareCreateTimeEarliestFirstFor(const ChatStream& a, const ChatStream* b)
{
    if (b == nullptr)
        return OrderedAscending;
    return earlierFirst(a.createTimeInAbsoluteTime(), b->createTimeInAbsoluteTime(), a, *b);
}

ComparisonResult Chat::compareByUnreadThenCreateTimeEarliestFirstFor(const ChatStream& a, const ChatStream* b)
{
    if (b == nullptr)
        return OrderedAscending;
    if (hasUnread(a) != hasUnread(*b))
        return hasUnread(a) ? OrderedAscending : OrderedDescending;
    return compareCreateTimeEarliestFirstFor(a, b);
}

ComparisonResult Chat::compareDisplayTimeLatestFirstFor(const ChatStream& a, const ChatStream* b)
{
    if (b == nullptr)
        return OrderedAscending;
    return laterFirst(a.lastDisplayedInAbsoluteTime(), b->lastDisplayedInAbsoluteTime(), a, *b);
}

ComparisonResult Chat::compareByUnreadThenLastDisplayTimeLatestFirstFor(const ChatStream& a,
                                                                        const ChatStream* b)
{
    if (b == nullptr)
        return OrderedAscending;
    if (!hasUnread(a) && !hasUnread(*b))
        return compareDisplayTimeLatestFirstFor(a, b);
    if (hasUnread(a) != hasUnread(*b))
        return hasUnread(a) ? OrderedAscending : OrderedDescending;
    return compareByUnreadThenTitleFor(a, b);
}

ComparisonResult Chat::compareByLatestMessageTimeFor(const ChatStream& a, const ChatStream* b)
{
    if (b == nullptr)
        return OrderedAscending;
    return laterFirst(a.lastMessageLocalTimeInAbsoluteTime(), b->lastMessageLocalTimeInAbsoluteTime(), a, *b);
}

ComparisonResult Chat::compareByLastMessageTimeLatestFirstFor(const ChatStream& a, const ChatStream* b)
{
    if (b == nullptr)
        return OrderedAscending;
    return laterFirst(a.lastMessageLocalTimeInAbsoluteTime(), b->lastMessageLocalTimeInAbsoluteTime(), a, *b);
}

ComparisonResult Chat::compareByUnreadThenTitleFor(const ChatStream& a, const ChatStream* b)
{
    if (b == nullptr)
        return OrderedAscending;
    if (hasUnread(a) != hasUnread(*b))
        return hasUnread(a) ? OrderedAscending : OrderedDescending;
    if (!hasUnread(a))
        return byTitle(a, *b);
    const double ta = a.lastMessageLocalTimeInAbsoluteTime();
    const double tb = b->lastMessageLocalTimeInAbsoluteTime();
    if (ta == tb)
        return OrderedSame;
    return ta > tb ? OrderedAscending : OrderedDescending;
}

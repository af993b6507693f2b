#include "model/MetaChat.h"

#include "foundation/Log.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/ChatStorePort.h"
#include "model/FileTransfer.h"
#include "model/Service.h"
#include "model/UserAccount.h"
#include "platform/core/RunLoop.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace {

const QString kUnreadKey = QStringLiteral("unreadNotice");

std::int32_t clamped(std::int64_t value)
{
    return std::int32_t(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

MetaChat::MetaChat() = default;

MetaChat::~MetaChat() = default;

std::shared_ptr<MetaChat> MetaChat::initWithChat(const std::shared_ptr<Chat>& chat)
{
    auto meta = std::make_shared<MetaChat>();
    meta->p2pChats_.reserve(3);
    meta->setCurrentChat(chat);
    return meta;
}

NotificationObject MetaChat::asNotificationObject()
{
    if (auto me = weak_from_this().lock())
        return NotificationObject(me);
    return NotificationObject(this);
}

InstantMessageList& MetaChat::window()
{
    if (!messages_)
        messages_.emplace();
    return *messages_;
}

void MetaChat::checkChat(const std::shared_ptr<Chat>& chat)
{
    if (p2pChats_.contains(chat))
        return;
    p2pChats_.append(chat);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(lifetime_, ChatMessagePostedNotification, chat,
                       [this](const Notification& n) { onMessagePosted(n); });
    center.addObserver(lifetime_, ChatUnreadChangeNotification, chat,
                       [this](const Notification&) { postUnreadMessageChangeNotification(); });
}

void MetaChat::setCurrentChat(const std::shared_ptr<Chat>& chat)
{
    if (!chat || chat == currentChat_)
        return;
    checkChat(chat);
    if (currentChat_) {
        contactObserving_.reset();
        currentChat_ = chat;
        NotificationCenter::defaultCenter().post(CurrentChatPeerChangeNotification, asNotificationObject());
    } else {
        currentChat_ = chat;
    }
    const auto contact = currentPeerBuddyAccount();
    const auto peer = metaBuddy();
    if (contact && peer.get() != static_cast<Account*>(contact.get())) {
        NotificationCenter& center = NotificationCenter::defaultCenter();
        center.addObserver(contactObserving_, BuddyStateChangeNotification, contact,
                           [this](const Notification&) { relayPeerNotice(BuddyStateChangeNotification); });
        center.addObserver(contactObserving_, BuddyIconChangeNotification, contact,
                           [this](const Notification&) { relayPeerNotice(BuddyIconChangeNotification); });
    }
}

void MetaChat::onMessagePosted(const Notification& notice)
{
    const auto chat = notice.objectAs<Chat>();
    if (!chat || !p2pChats_.contains(chat))
        return;
    setCurrentChat(chat);
    if (messages_) {
        if (const auto message = notice.userInfoValue<std::shared_ptr<InstantMessage>>(QStringLiteral("msg")))
            messages_->append(message);
    } else {
        // The message comes in with the next page.
        messages_.emplace();
    }
    NotificationCenter::defaultCenter().post(ChatMessagePostedNotification, asNotificationObject(),
                                             notice.userInfo());
}

void MetaChat::relayPeerNotice(const QString& name)
{
    const auto contact = currentPeerBuddyAccount();
    const auto peer = metaBuddy();
    if (!peer || peer.get() == static_cast<Account*>(contact.get()))
        return;
    NotificationCenter::defaultCenter().post(name, NotificationObject(peer));
}

std::shared_ptr<BuddyAccount> MetaChat::currentPeerBuddyAccount() const
{
    return currentChat_ ? currentChat_->buddyAccount() : nullptr;
}

std::shared_ptr<Account> MetaChat::metaBuddy() const
{
    const auto contact = currentPeerBuddyAccount();
    return contact ? contact->metaBuddy() : nullptr;
}

// Heading

double MetaChat::createTimeInAbsoluteTime() const
{
    if (p2pChats_.isEmpty())
        return Chat::absoluteTime(QDateTime::currentDateTimeUtc());
    double earliest = p2pChats_.first()->createTimeInAbsoluteTime();
    for (const auto& chat : p2pChats_)
        earliest = std::min(earliest, chat->createTimeInAbsoluteTime());
    return earliest;
}

double MetaChat::lastMessageLocalTimeInAbsoluteTime() const
{
    return currentChat_ ? currentChat_->lastMessageLocalTimeInAbsoluteTime() : 0;
}

InstantMessageList MetaChat::unreadMessages()
{
    InstantMessageList unread;
    for (const auto& chat : p2pChats_)
        unread.append(chat->unreadMessages());
    std::stable_sort(unread.begin(), unread.end(),
                     [](const std::shared_ptr<InstantMessage>& a, const std::shared_ptr<InstantMessage>& b) {
                         return a->localTime() < b->localTime();
                     });
    return unread;
}

std::int32_t MetaChat::unreadMessageCount() const
{
    std::int64_t sum = 0;
    for (const auto& chat : p2pChats_)
        sum += chat->unreadMessageCount();
    return clamped(sum);
}

std::int32_t MetaChat::messageCount() const
{
    std::int64_t sum = 0;
    for (const auto& chat : p2pChats_)
        sum += chat->messageCount();
    return clamped(sum);
}

Image MetaChat::iconForDisplay(float width, float height)
{
    return currentChat_ ? currentChat_->iconForDisplay(width, height) : Image();
}

Image MetaChat::iconForDisplay()
{
    return currentChat_ ? currentChat_->iconForDisplay() : Image();
}

std::int32_t MetaChat::service() const
{
    return currentChat_ ? currentChat_->service() : ServiceZW;
}

Image MetaChat::modeImage()
{
    return currentChat_ ? currentChat_->modeImage() : Image();
}

QString MetaChat::chatKey() const
{
    const auto peer = metaBuddy();
    return peer ? peer->key() : (currentChat_ ? currentChat_->chatKey() : QString());
}

QString MetaChat::title() const
{
    return currentChat_ ? currentChat_->title() : QString();
}

// Paging

std::int32_t MetaChat::numberOfMessagesToLoad() const
{
    return Chat::pageSize(messages_ ? messages_->size() : 0, unreadMessageCount());
}

void MetaChat::loadMessagesBefore()
{
    loadMessagesBeforeWithCount(numberOfMessagesToLoad());
}

std::int32_t MetaChat::earliestMsgIDInMemory() const
{
    if (!messages_ || messages_->isEmpty())
        return ChatStorePort::kAll;
    return messages_->first()->messageID();
}

void MetaChat::loadMessagesBeforeWithCount(std::int32_t count)
{
    ChatStorePort* store = ChatStorePort::current();
    const InstantMessageList page =
        store != nullptr ? store->messagesFromChatArray(p2pChats_, earliestMsgIDInMemory(), count)
                         : InstantMessageList();
    QHash<std::int32_t, InstantMessageList> parts;
    for (const auto& message : page)
        parts[message->chatID()].append(message);
    for (const auto& chat : p2pChats_) {
        const auto part = parts.constFind(chat->chatID());
        if (chat->chatID() != 0 && part != parts.cend())
            chat->setMessagesBeforeInList(*part);
    }
    setMessagesBeforeInList(page);
    NotificationCenter::defaultCenter().post(ChatMessagesLoadedNotification, asNotificationObject(),
                                             {{QStringLiteral("msgs"), page}});
}

void MetaChat::setMessagesBeforeInList(const InstantMessageList& page)
{
    if (page.isEmpty())
        return;
    Chat::mergePageBefore(window(), page);
}

bool MetaChat::isFullyLoaded() const
{
    return messageCount() == (messages_ ? messages_->size() : 0);
}

InstantMessageList MetaChat::messagesWithMinimumLoaded()
{
    if (!isFullyLoaded() && (messages_ ? messages_->size() : 0) < numberOfMessagesToLoad())
        loadMessagesBefore();
    return window();
}

InstantMessageList MetaChat::allMessages()
{
    if (!isFullyLoaded())
        loadMessagesBeforeWithCount(ChatStorePort::kAll);
    return window();
}

InstantMessageList MetaChat::loadedMessages()
{
    return window();
}

void MetaChat::unloadMessagesOnReceiveMemoryWarning()
{
    for (const auto& chat : p2pChats_)
        chat->unloadMessagesOnReceiveMemoryWarning();
    messages_.reset();
}

// Unread and display

void MetaChat::postUnreadMessageChangeNotification()
{
    if (notificationPostPending_)
        return;
    notificationPostPending_ = true;
    RunLoop::performLater(lifetime_, kUnreadKey, 0, [this] {
        if (notificationPostPending_)
            NotificationCenter::defaultCenter().post(ChatUnreadChangeNotification, asNotificationObject());
        notificationPostPending_ = false;
    });
}

void MetaChat::markRead()
{
    for (const auto& chat : p2pChats_)
        chat->markRead();
}

void MetaChat::setLastDisplayedInAbsoluteTime(double time)
{
    for (const auto& chat : p2pChats_)
        chat->setLastDisplayedInAbsoluteTime(time);
}

double MetaChat::lastDisplayedInAbsoluteTime() const
{
    double latest = 0;
    for (const auto& chat : p2pChats_)
        latest = std::max(latest, chat->lastDisplayedInAbsoluteTime());
    return latest;
}

void MetaChat::addBuddyStatusChangeObserver(const Owner& owner, NotificationCenter::Handler handler)
{
    if (owner.isNull() || !handler)
        return;
    NotificationCenter::defaultCenter().addObserver(owner, BuddyStateChangeNotification, peerAccount(),
                                                    std::move(handler));
}

void MetaChat::addBuddyIconChangeObserver(const Owner& owner, NotificationCenter::Handler handler)
{
    if (owner.isNull() || !handler)
        return;
    NotificationCenter::defaultCenter().addObserver(owner, BuddyIconChangeNotification, buddyIconOwner(),
                                                    std::move(handler));
}

// Sending

std::shared_ptr<FileTransfer> MetaChat::sendFile(const QString& fileName, const QByteArray& data)
{
    return currentChat_ ? currentChat_->sendFile(fileName, data) : nullptr;
}

bool MetaChat::generateMessage(const QString& text)
{
    return currentChat_ && currentChat_->generateMessage(text);
}

// Chat log

QString MetaChat::chatHeadingAsText()
{
    const auto peer = metaBuddy();
    return Chat::logHeading(peer ? peer->display() : chatKey(), isEmpty(), createTimeInAbsoluteTime());
}

ChatLogSnapshot MetaChat::chatLogSnapshot()
{
    ChatLogSnapshot snapshot;
    snapshot.heading = chatHeadingAsText();
    snapshot.hasMessages = !isEmpty();
    if (!snapshot.hasMessages)
        return snapshot;
    for (const auto& message : allMessages()) {
        if (message->isError())
            continue;
        ChatLogSnapshot::Entry entry = Chat::logEntry(*message);
        const auto contact = message->buddyAccount();
        const auto own = message->userAccount();
        entry.peerKey = contact ? contact->key() : QString(QLatin1String(""));
        entry.peerLine = QStringLiteral("Chatting on %1 with %2 from %3\n\n")
                             .arg(StringDisplayFromService(contact ? contact->service() : ServiceZW),
                                  contact ? contact->username() : message->buddyUsername(),
                                  own ? own->username() : QString());
        snapshot.entries.append(std::move(entry));
    }
    return snapshot;
}

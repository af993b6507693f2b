/*
 * Presents several one-to-one chats as one conversation. checkChat() takes a chat in and observes
 * it; a message posted there makes that chat current, joins the merged window and is posted again
 * with this object. Title, icon and sending go to the current chat, while counts, unread lists and
 * display times combine the chats. Older messages come in through loadPageBefore(), which feeds
 * both the chats' own windows and the merged one; letGoOfOldPages() shortens the merged window
 * again while no reader holds it.
 */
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

// The callers add up in 64 bits, and the sum is cut to what 32 bits hold: 3,000,000,000 becomes
// 2,147,483,647, and a negative sum becomes 0.
std::int32_t clamped(std::int64_t value)
{
    return std::int32_t(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

MetaChat::MetaChat() = default;

MetaChat::~MetaChat() = default;

// Goes through setCurrentChat(), so the first chat is observed like later ones. No chat was
// current before, so no peer change is posted. A null chat leaves the object without chats.
std::shared_ptr<MetaChat> MetaChat::initWithChat(const std::shared_ptr<Chat>& chat)
{
    auto meta = std::make_shared<MetaChat>();
    meta->p2pChats_.reserve(3);
    meta->setCurrentChat(chat);
    return meta;
}

NotificationObject MetaChat::asNotificationObject()
{
    // Empty while no shared pointer owns the object, as during its destruction; the notice then
    // carries the plain pointer.
    if (auto me = weak_from_this().lock())
        return NotificationObject(me);
    return NotificationObject(this);
}

void MetaChat::checkChat(const std::shared_ptr<Chat>& chat)
{
    // A chat already in the list has its observers and must not get them twice.
    if (p2pChats_.contains(chat))
        return;
    p2pChats_.append(chat);
    // The handler keeps only a weak reference to the chat, so observing does not prolong its life;
    // onMessagePosted() ignores a chat that is gone.
    ChatMessagePostedNotification.observe(
        lifetime_, chat,
        [this, watched = std::weak_ptr<Chat>(chat)](const std::shared_ptr<InstantMessage>& message) {
            onMessagePosted(watched.lock(), message);
        });
    ChatUnreadChangeNotification.observe(lifetime_, chat, [this] { postUnreadMessageChangeNotification(); });
}

void MetaChat::setCurrentChat(const std::shared_ptr<Chat>& chat)
{
    if (!chat || chat == currentChat_)
        return;
    checkChat(chat);
    if (currentChat_) {
        // Ends the relays of the previous contact's notices; those for the new contact are set up
        // below.
        contactObserving_.reset();
        // Changed before the post, so observers of the notice already read the new chat.
        currentChat_ = chat;
        CurrentChatPeerChangeNotification.post(asNotificationObject());
    } else {
        currentChat_ = chat;
    }
    const auto contact = currentPeerBuddyAccount();
    const auto peer = metaBuddy();
    // A relay is needed only when the contact belongs to a peer that is another object; otherwise
    // observers of the peer get the contact's notices directly.
    if (contact && peer.get() != static_cast<Account*>(contact.get())) {
        for (const Notice<>& notice : {BuddyStateChangeNotification, BuddyIconChangeNotification})
            notice.observe(contactObserving_, contact, [this, notice] { relayPeerNotice(notice); });
    }
}

void MetaChat::onMessagePosted(const std::shared_ptr<Chat>& chat,
                               const std::shared_ptr<InstantMessage>& message)
{
    if (!chat || !p2pChats_.contains(chat))
        return;
    // The chat becomes current before the message is posted on, so observers of that notice find
    // title and sending already switched to it.
    setCurrentChat(chat);
    // An absent window is only created in the other branch, still empty. From then on it counts as
    // loaded, and the next posted message is appended.
    if (window_.isLoaded()) {
        if (message)
            window_.list().append(message);
        letGoOfOldPages();
    } else {
        // The message comes in with the next page.
        window_.list();
    }
    ChatMessagePostedNotification.post(asNotificationObject(), message);
}

void MetaChat::relayPeerNotice(const Notice<>& notice)
{
    const auto contact = currentPeerBuddyAccount();
    const auto peer = metaBuddy();
    // Tested anew at each notice, because contact and peer are looked up anew. If they were the
    // same object, the post would come straight back to this handler.
    if (!peer || peer.get() == static_cast<Account*>(contact.get()))
        return;
    notice.post(peer);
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
    // Without chats the present moment stands in for the creation time.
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
    // The lists were joined chat by chat, so they are put in order of local time; messages with
    // equal times stay in the order of the chats.
    std::stable_sort(unread.begin(), unread.end(),
                     [](const std::shared_ptr<InstantMessage>& a, const std::shared_ptr<InstantMessage>& b) {
                         return a->localTime() < b->localTime();
                     });
    return unread;
}

InstantMessageList MetaChat::newestUnreadMessages(int limit)
{
    InstantMessageList newest;
    // The newest messages overall are among the newest of each chat, so no chat has to give more
    // than the limit. With two chats and a limit of 10, up to 20 are joined and sorted, and the
    // oldest beyond 10 are removed.
    for (const auto& chat : p2pChats_)
        newest.append(chat->newestUnreadMessages(limit));
    std::stable_sort(newest.begin(), newest.end(),
                     [](const std::shared_ptr<InstantMessage>& a, const std::shared_ptr<InstantMessage>& b) {
                         return a->localTime() < b->localTime();
                     });
    // A negative limit cuts nothing here.
    if (limit >= 0 && newest.size() > limit)
        newest.remove(0, newest.size() - limit);
    return newest;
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
    // The peer's key goes first; the current chat's own key serves only when its contact has no
    // peer.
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
    return Chat::pageSize(window_.size(), unreadMessageCount());
}

void MetaChat::loadMessagesBefore()
{
    window_.hold();
    loadPageBefore(numberOfMessagesToLoad());
}

std::int32_t MetaChat::earliestMsgIDInMemory() const
{
    return window_.earliestID();
}

void MetaChat::loadMessagesBeforeWithCount(std::int32_t count)
{
    window_.hold();
    loadPageBefore(count);
}

// Reads one page across the chats from before the earliest merged message, swaps in the objects
// the chats still hold, and splits the page by chat. Each part goes in front of its chat's window
// where it fits, the whole page in front of the merged one. The loaded notice is posted for an
// empty page too, as when there is no store.
void MetaChat::loadPageBefore(std::int32_t count)
{
    ChatStorePort* store = ChatStorePort::current();
    InstantMessageList page = store != nullptr
                                  ? store->messagesFromChatArray(p2pChats_, earliestMsgIDInMemory(), count)
                                  : InstantMessageList();
    // Where each chat's messages begin in the merged window: a chat whose own window begins later
    // (it let older messages go) would get a hole from a part older than the merged window.
    QHash<std::int32_t, std::int32_t> firstMerged;
    if (window_.isLoaded()) {
        // The window ascends by id, so the first message met for a chat is its earliest there.
        for (const auto& message : window_.list()) {
            if (!firstMerged.contains(message->chatID()))
                firstMerged.insert(message->chatID(), message->messageID());
        }
    }
    QHash<std::int32_t, InstantMessageList> parts;
    // Taken by reference: a held object replaces the copy in the page itself, and so reaches the
    // merged window and the notice as well.
    for (auto& message : page) {
        // A message a chat still holds stays one object, in both windows.
        for (const auto& chat : p2pChats_) {
            // A chat with id 0 has no row yet, so no stored message can be its own.
            if (chat->chatID() != 0 && chat->chatID() == message->chatID()) {
                if (auto held = chat->heldMessage(message->messageID()))
                    message = std::move(held);
                break;
            }
        }
        parts[message->chatID()].append(message);
    }
    for (const auto& chat : p2pChats_) {
        const auto part = parts.constFind(chat->chatID());
        if (chat->chatID() == 0 || part == parts.cend())
            continue;
        const auto first = firstMerged.constFind(chat->chatID());
        // Say the merged window has this chat's messages from id 40 on, and the part ends at 39. A
        // chat window that begins at 40 or earlier takes the part. One that begins at 70 has let
        // 40 to 69 go, and the part would leave that gap, so it is skipped. A chat with no message
        // in the merged window takes its part without this test.
        if (first == firstMerged.cend() || chat->earliestMsgIDInMemory() <= *first)
            chat->setMessagesBeforeInList(*part);
    }
    // Takes the whole page, also the parts that a chat's own window skipped. It has to follow the
    // loops above, which compare with the window as it was before this page.
    setMessagesBeforeInList(page);
    ChatMessagesLoadedNotification.post(asNotificationObject(), page);
}

void MetaChat::setMessagesBeforeInList(const InstantMessageList& page)
{
    window_.mergePageBefore(page);
}

void MetaChat::letGoOfOldPages()
{
    // Only what the store can page in again: every chat must have its row.
    if (ChatStorePort::current() == nullptr)
        return;
    // One chat without a row stops the trimming for all, since the messages of all chats lie mixed
    // in one window.
    for (const auto& chat : p2pChats_) {
        if (chat->chatID() == 0)
            return;
    }
    window_.letGoOfOldPages(unreadMessageCount());
}

bool MetaChat::isFullyLoaded() const
{
    // Compares numbers only, not ids: the window counts as complete when it is as long as the
    // chats' message counts together.
    return messageCount() == window_.size();
}

InstantMessageList MetaChat::messagesWithMinimumLoaded()
{
    window_.hold();
    // Reads at most one page per call, and none when the window already has a page's worth or
    // everything.
    if (!isFullyLoaded() && window_.size() < numberOfMessagesToLoad())
        loadPageBefore(numberOfMessagesToLoad());
    return window_.list();
}

InstantMessageList MetaChat::allMessages()
{
    window_.hold();
    return peekAll();
}

// Loads the rest without holding the window, so a caller that only looks does not stop later
// trimming; allMessages() takes the hold first.
InstantMessageList MetaChat::peekAll()
{
    if (!isFullyLoaded())
        loadPageBefore(ChatStorePort::kAll);
    return window_.list();
}

InstantMessageList MetaChat::loadedMessages()
{
    // Nothing is read from the store here, but the caller counts as a reader, so the window is no
    // longer trimmed.
    window_.hold();
    return window_.list();
}

void MetaChat::unloadMessagesOnReceiveMemoryWarning()
{
    for (const auto& chat : p2pChats_)
        chat->unloadMessagesOnReceiveMemoryWarning();
    // This ends the hold too: a reader has to take the window again to keep it from being trimmed.
    window_.drop();
}

// Unread and display

void MetaChat::postUnreadMessageChangeNotification()
{
    // Changes in several chats at once, as from markRead(), give one notice: the first call
    // schedules it, and the others return while it is pending.
    if (notificationPostPending_)
        return;
    notificationPostPending_ = true;
    RunLoop::performLater(lifetime_, kUnreadKey, 0, [this] {
        if (notificationPostPending_)
            ChatUnreadChangeNotification.post(asNotificationObject());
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
    // Stays 0 when there are no chats or none was displayed after that.
    double latest = 0;
    for (const auto& chat : p2pChats_)
        latest = std::max(latest, chat->lastDisplayedInAbsoluteTime());
    return latest;
}

void MetaChat::addBuddyStatusChangeObserver(const Owner& owner, NotificationCenter::Handler handler)
{
    if (owner.isNull() || !handler)
        return;
    // The account is looked up once, at this call. A later change of the current chat does not
    // move the observer; CurrentChatPeerChangeNotification tells of such a change.
    BuddyStateChangeNotification.observe(owner, peerAccount(), std::move(handler));
}

void MetaChat::addBuddyIconChangeObserver(const Owner& owner, NotificationCenter::Handler handler)
{
    if (owner.isNull() || !handler)
        return;
    BuddyIconChangeNotification.observe(owner, buddyIconOwner(), std::move(handler));
}

// Sending

std::shared_ptr<FileTransfer> MetaChat::sendFile(const QString& fileName, const QByteArray& data)
{
    // Only the current chat sends; without one nothing goes out and the result is null.
    return currentChat_ ? currentChat_->sendFile(fileName, data) : nullptr;
}

std::shared_ptr<FileTransfer> MetaChat::sendFileFromPath(const QString& fileName, const QString& path)
{
    return currentChat_ ? currentChat_->sendFileFromPath(fileName, path) : nullptr;
}

bool MetaChat::generateMessage(const QString& text)
{
    return currentChat_ && currentChat_->generateMessage(text);
}

// Chat log

QString MetaChat::chatHeadingAsText()
{
    const auto peer = metaBuddy();
    // Without a peer, chatKey() gives the current chat's own key as the name in the heading.
    return Chat::logHeading(peer ? peer->display() : chatKey(), isEmpty(), createTimeInAbsoluteTime());
}

ChatLogSnapshot MetaChat::chatLogSnapshot()
{
    ChatLogSnapshot snapshot = ChatLogSnapshot::begin(chatHeadingAsText(), !isEmpty());
    // One part for each chat, with a heading of its own, since service, contact and own account
    // can differ between them.
    for (const auto& chat : p2pChats_) {
        const auto contact = chat->buddyAccount();
        const auto own = chat->userAccount();
        const QString ownName = own ? own->username() : QString();
        // The three texts are filled in by one arg() call, so a user name that contains "%1" is
        // not itself replaced. A missing contact leaves the chat's own record of the user name.
        snapshot.parts.append({chat->chatID(), ownName,
                               QStringLiteral("Chatting on %1 with %2 from %3\n\n")
                                   .arg(StringDisplayFromService(contact ? contact->service() : ServiceZW),
                                        contact ? contact->username() : chat->buddyUsername(), ownName)});
        // Ends as the highest last id among the chats, not that of the chat visited last.
        snapshot.lastMessageID = std::max(snapshot.lastMessageID, chat->lastMessageID());
    }
    return snapshot;
}

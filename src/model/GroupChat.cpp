/*
 * Follows who is in a chat room by replaying its history and then applying what arrives. The first
 * call that needs participants or events runs loadEvents, which merges stored events with message
 * senders by time and feeds them to roster_; after that addEvent, addMessage, joinedRoom and
 * leftRoom work on the same roster. Titles avoid that load with a second roster, built from names
 * in the store and dropped when messages or events come in. Both rosters hold contact keys, which
 * are resolved to contact objects on request. Events also become items that are kept and posted to
 * observers.
 */
#include "model/GroupChat.h"

#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/BuddyAccount.h"
#include "model/ChatStorePort.h"
#include "model/DomainPort.h"
#include "model/GroupChatAccount.h"
#include "model/ImageFit.h"
#include "model/ModeImagePort.h"
#include "model/ModelKeys.h"
#include "model/RoomCallPort.h"
#include "model/Service.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/Exception.h"
#include "platform/core/NotificationCenter.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace {

const QString kDomain = QStringLiteral("groupchat");
const QString kGroupIcon = QStringLiteral("group_chat.png");

const QString kEventDomain = QStringLiteral("chatroomevent");

QString emptyChatLabel()
{
    return Util::localizedString(QStringLiteral("label.empty.chat"), QStringLiteral("Empty Chat"));
}

qint64 secondsOf(const QDateTime& time)
{
    // An invalid time counts as 0 and so sorts ahead of anything dated after 1970.
    return time.isValid() ? time.toSecsSinceEpoch() : 0;
}

// One step of a room's history: an event, or the sender of an incoming message.
struct ReplayStep {
    qint64 time = 0;
    const ChatRoomEvent* event = nullptr;
    QString sender;
};

// Events and messages by local time; at the same second the event comes first.
void sortSteps(QList<ReplayStep>& steps)
{
    // Stable, so two events of the same second, such as a leave and a rejoin, keep the order in
    // which they were appended.
    std::stable_sort(steps.begin(), steps.end(), [](const ReplayStep& a, const ReplayStep& b) {
        if (a.time != b.time)
            return a.time < b.time;
        return a.event != nullptr && b.event == nullptr;
    });
}

template <class Item> qint64 localSecondsOf(const Item& item)
{
    // One body serves both variants, whichever pointer type they hold; a null pointer counts as
    // time 0.
    return std::visit([](const auto& value) { return value ? secondsOf(value->localTime()) : qint64(0); },
                      item);
}

template <class Item> void sortByLocalTime(QList<Item>& items)
{
    // Stable, and the callers append events before messages, so within one second the events come
    // first.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return localSecondsOf(a) < localSecondsOf(b); });
}

} // namespace

GroupChat::GroupChat()
{
    Log::debug(QStringLiteral("***INIT CALLED ON GROUPCHAT..."));
}

GroupChat::~GroupChat() = default;

std::shared_ptr<GroupChat> GroupChat::initWithChatRoom(const QString& room,
                                                       const std::shared_ptr<UserAccount>& account)
{
    auto chat = std::make_shared<GroupChat>();
    // Without an account the room name is not recorded and the key stays empty.
    if (account)
        chat->setChatRoomKeyFromRoom(room, account);
    return chat;
}

QString GroupChat::domain() const
{
    return kDomain;
}

std::shared_ptr<GroupChatAccount> GroupChat::groupChatAccount()
{
    // Made on first use and not in the constructor, where weak_from_this is still empty.
    if (!groupChatAccount_)
        groupChatAccount_ =
            std::make_shared<GroupChatAccount>(std::static_pointer_cast<GroupChat>(weak_from_this().lock()));
    return groupChatAccount_;
}

std::shared_ptr<Account> GroupChat::buddyIconOwner()
{
    return groupChatAccount();
}

std::shared_ptr<Account> GroupChat::peerAccount()
{
    return groupChatAccount();
}

Image GroupChat::iconForDisplay(float width, float height)
{
    return imageScaledKeepingAspectRatioForSize(iconForDisplay(), QSizeF(width, height));
}

Image GroupChat::iconForDisplay()
{
    return Image::named(kGroupIcon);
}

std::int32_t GroupChat::service() const
{
    return userAccount_ ? userAccount_->service() : ServiceZW;
}

Image GroupChat::modeImage()
{
    return ModeImagePort::imageFor(groupChatAccount().get());
}

QString GroupChat::roomDisplay() const
{
    // Null here means there is no name worth showing, for instance a generated one; the title is
    // then made from the participants.
    const QString name = displayableRoomName(roomShortName(), userAccount_.get());
    if (!name.isNull())
        return name;
    // A title is asked for often (chat list rows, sorting): it never pages the history in.
    const RoomRoster& roster = events_ ? roster_ : titleRoster();
    return participantsTitle(roster.current(), roster.isInRoom());
}

// With etAl, keys of Ann and Bob give "Ann, et al"; a single key gives that contact's display
// name. No keys, or several without etAl, give the label for an empty chat. A key that resolves to
// no contact is shown as it is.
QString GroupChat::participantsTitle(const QStringList& keys, bool etAl) const
{
    if (etAl && keys.size() >= 2) {
        const auto first = contactOf(keys.first());
        return QStringLiteral("%1, et al").arg(first ? first->displayForGroupChat() : keys.first());
    }
    if (keys.size() == 1) {
        const auto only = contactOf(keys.first());
        return only ? only->display() : keys.first();
    }
    return emptyChatLabel();
}

const RoomRoster& GroupChat::titleRoster() const
{
    // Kept until addMessage, addEvent, loadEvents or lazyLoadWithMessageCount resets it.
    if (titleRoster_)
        return *titleRoster_;
    // The store's history is replayed on top of the live flag for being in the room.
    RoomRoster roster(myKey(), roster_.isInRoom());
    ChatStorePort* store = ChatStorePort::current();
    if (chatID() != 0 && store != nullptr) {
        for (const RoomTimelineStep& step : store->roomTimeline(chatID())) {
            // For a message the names field holds just its sender; for an event it is a stored
            // list that must be split.
            if (!step.isEvent) {
                roster.messageFrom(contactKey(step.names));
                continue;
            }
            QStringList keys;
            for (const QString& name : ChatRoomEvent::splitStoredNames(step.names).value_or(QStringList()))
                keys.append(contactKey(name));
            roster.apply(ChatRoomEvent::typeFromString(step.typeLetter), keys);
        }
    }
    titleRoster_ = std::move(roster);
    return *titleRoster_;
}

std::int32_t GroupChat::numberOfMessagesToLoad() const
{
    return std::numeric_limits<std::int32_t>::max();
}

void GroupChat::lazyLoadWithMessageCount(std::int32_t count)
{
    Chat::lazyLoadWithMessageCount(count);
    titleRoster_.reset();
}

void GroupChat::addMessage(const std::shared_ptr<InstantMessage>& message)
{
    if (!message)
        return;
    Chat::addMessage(message);
    // The title may depend on the new sender, so the next request builds it again.
    titleRoster_.reset();
    checkParticipantsInMessage(*message);
}

void GroupChat::addBuddyStatusChangeObserver(const Owner& owner, NotificationCenter::Handler handler)
{
    if (owner.isNull() || !handler)
        return;
    // Observes the room's own account object, the one that postGroupChatDataChangeNotification
    // posts with; both sides get it from groupChatAccount.
    BuddyStateChangeNotification.observe(owner, groupChatAccount(), std::move(handler));
}

// The room's icon is a fixed image, so there is no change to report.
void GroupChat::addBuddyIconChangeObserver(const Owner&, NotificationCenter::Handler) {}

QString GroupChat::logName()
{
    const QString r = room();
    // Only a Jabber room with a name of its own is logged under that name. Others are named after
    // the people, and unlike in roomDisplay this counts those who have left and loads the events.
    const bool generated = !userAccount_ || !userAccount_->isJabber() || r.isNull() ||
                           r.startsWith(QLatin1String("private-chat")) ||
                           r.startsWith(QLatin1String("PelluneIM"));
    if (!generated)
        return r;
    const BuddyAccountList everyone = allChatParticipants();
    if (everyone.size() >= 2)
        return QStringLiteral("%1, et al").arg(everyone.first()->displayForGroupChat());
    if (everyone.size() == 1)
        return everyone.first()->display();
    return emptyChatLabel();
}

QString GroupChat::chatHeadingAsText()
{
    return logHeading(logName(), isEmpty(), createTimeInAbsoluteTime());
}

ChatLogSnapshot GroupChat::chatLogSnapshot()
{
    ChatLogSnapshot snapshot = Chat::chatLogSnapshot();
    if (snapshot.hasMessages)
        snapshot.preamble =
            QStringLiteral("%1 Chat Room: %2\n\n").arg(StringDisplayFromService(service()), room());
    return snapshot;
}

QString GroupChat::room() const
{
    const qsizetype bar = roomKey_.indexOf(QLatin1Char('|'));
    // The key is the account's key, a bar and the room: "k|dev@host" gives "dev@host". Only the
    // first bar splits, so the room may contain others; an empty account part makes the key
    // invalid.
    if (bar <= 0) {
        Log::error([&] { return QStringLiteral("invalid room key, %1").arg(roomKey_); });
        return QString();
    }
    return roomKey_.mid(bar + 1);
}

QString GroupChat::roomShortName() const
{
    const QString r = room();
    const qsizetype at = r.indexOf(QLatin1Char('@'));
    // "dev@host" gives "dev"; a room without a server part is returned whole.
    return at < 0 ? r : r.left(at);
}

QString GroupChat::roomServer() const
{
    const QString r = room();
    const qsizetype at = r.indexOf(QLatin1Char('@'));
    // Null when the room has no server part.
    return at < 0 ? QString() : r.mid(at + 1);
}

void GroupChat::setRoomKey(const QString& roomKey)
{
    // Kept even when it turns out invalid; the account then stays as it was.
    roomKey_ = roomKey;
    const qsizetype bar = roomKey.indexOf(QLatin1Char('|'));
    if (bar <= 0) {
        Log::error([&] { return QStringLiteral("invalid room key, %1").arg(roomKey); });
        return;
    }
    // A stored room never brings a removed account back into the registry.
    userAccount_ = user().userAccountForArchivedKey(roomKey.left(bar));
    // The roster is built around the user's own key, which depends on the account. Once events are
    // loaded it holds replayed participants and must not be replaced.
    if (!events_)
        roster_ = RoomRoster(myKey(), roster_.isInRoom());
}

void GroupChat::setChatRoomKeyFromRoom(const QString& room, const std::shared_ptr<UserAccount>& account)
{
    // Unlike setRoomKey, which takes a stored key, this is a change to the record.
    edit();
    roomKey_ = ModelKeys::room(account ? account->key() : QString(), room);
    userAccount_ = account;
    if (!events_)
        roster_ = RoomRoster(myKey(), roster_.isInRoom());
}

void GroupChat::postGroupChatDataChangeNotification()
{
    // Two posts for two audiences: those who watch the chat, and those who watch the room's
    // account as they would a contact.
    ChatRoomStateChangeNotification.post(asNotificationObject());
    BuddyStateChangeNotification.post(groupChatAccount());
}

void GroupChat::checkAutoJoin()
{
    // Only a bookmarked room is rejoined, once its account is online, and not when the user is
    // already inside.
    if (!userAccount_ || !userAccount_->online() || isInRoom() || !isBookmarked())
        return;
    // A join that cannot go out is logged and goes no further, so the caller can carry on with
    // other rooms.
    try {
        RoomCallPort::required().joinChatRoom(userAccount_, roomShortName(), roomServer(),
                                              user().bookmarkedGroupChatPassword(*this), true, false);
    } catch (const std::exception& e) {
        Log::error([&] { return QStringLiteral("unable to rejoin chat room: %1").arg(roomKey_); }, &e);
    }
}

void GroupChat::disconnectedOnUserAccountOffline()
{
    if (!isInRoom())
        return;
    auto ended =
        ChatRoomEvent::initRoomEndedWithUserAccount(userAccount_, room(), QDateTime::currentDateTimeUtc());
    // loadEvents selects stored events by chat ID, so the ID must be set before the event is
    // stored.
    ended->setChatID(chatID());
    // Added before it is stored: if this call has to load the events first, the store does not yet
    // return this one and it is applied once.
    addEvent(ended);
    DomainPort::store(ended);
}

bool GroupChat::isBookmarked() const
{
    return user().isBookmarkedGroupChat(*this);
}

void GroupChat::setBookmarked(bool bookmarked)
{
    auto me = std::static_pointer_cast<GroupChat>(weak_from_this().lock());
    // Does nothing for a chat that no shared pointer owns.
    if (!me)
        return;
    if (bookmarked)
        user().addBookmarkedGroupChat(me);
    else
        user().removeBookmarkedGroupChat(me);
}

void GroupChat::setBookmarkedWithPassword(const QString& password)
{
    auto me = std::static_pointer_cast<GroupChat>(weak_from_this().lock());
    if (me)
        user().addBookmarkedGroupChat(me, password);
}

// Participants and events

QString GroupChat::myKey() const
{
    return userAccount_ ? ModelKeys::contact(userAccount_->key(), userAccount_->username()) : QString();
}

QString GroupChat::contactKey(const QString& username) const
{
    if (!userAccount_ || username.isEmpty())
        return QString();
    return ModelKeys::contact(userAccount_->key(), username);
}

std::shared_ptr<BuddyAccount> GroupChat::contactOf(const QString& key) const
{
    if (key.isEmpty() || !userAccount_)
        return nullptr;
    return user().buddyAccountFromKey(key, true);
}

BuddyAccountList GroupChat::contactsOf(const QStringList& keys) const
{
    BuddyAccountList contacts;
    contacts.reserve(keys.size());
    for (const QString& key : keys) {
        // Keys without a contact are left out, so the result can be shorter than the list of keys.
        if (auto contact = contactOf(key))
            contacts.append(std::move(contact));
    }
    return contacts;
}

void GroupChat::loadEvents()
{
    if (events_)
        return;
    // Set before the replay, which posts notifications: an observer that asks for events or
    // participants then returns at the check above instead of starting a second load.
    events_.emplace();
    chatEventItems_.clear();
    // Starts from an empty roster but keeps whether the user is in the room.
    roster_ = RoomRoster(myKey(), roster_.isInRoom());
    titleRoster_.reset();
    QList<ReplayStep> steps;
    InstantMessageList windowSenders;
    if (chatID() != 0) {
        for (const auto& record : DomainPort::select(kEventDomain, QStringLiteral("ChatID=?"), {chatID()})) {
            if (auto event = std::dynamic_pointer_cast<ChatRoomEvent>(record))
                events_->append(std::move(event));
        }
    }
    // The steps borrow plain pointers; events_ keeps the events alive during the replay.
    for (const auto& event : *events_)
        steps.append({secondsOf(event->localTime()), event.get(), QString()});
    // The senders come from the store as names and times: the history stays where it is.
    ChatStorePort* store = ChatStorePort::current();
    if (chatID() != 0 && store != nullptr) {
        for (const RoomTimelineStep& step : store->roomTimeline(chatID())) {
            // The store's timeline lists events too, but those were already taken as full records
            // above.
            if (!step.isEvent)
                steps.append({step.localTime, nullptr, contactKey(step.names)});
        }
    } else {
        // Without a stored chat or a store, the messages in memory are what there is to replay.
        for (const auto& message : loadedMessages()) {
            if (message->isIncoming())
                steps.append(
                    {secondsOf(message->localTime()), nullptr, contactKey(message->buddyUsername())});
        }
    }
    // The roster depends on the order: a message at 150 has to be applied before a leave at 200,
    // not after it.
    sortSteps(steps);
    for (const ReplayStep& step : steps) {
        if (step.event != nullptr)
            applyEvent(*step.event);
        else
            applySender(step.sender);
    }
    Log::info([&] {
        return QStringLiteral("reloaded chat events for %1, eventCount=%2")
            .arg(roomKey_, QString::number(events_->size()));
    });
}

ChatRoomEventList GroupChat::events()
{
    loadEvents();
    return *events_;
}

ChatRoomEventItemList GroupChat::chatEventItems()
{
    loadEvents();
    return chatEventItems_;
}

QList<RoomEventOrMessage> GroupChat::chatEventsAndMessagesSortedByLocalTime()
{
    QList<RoomEventOrMessage> items;
    for (const auto& event : events())
        items.append(event);
    for (const auto& message : allMessages())
        items.append(message);
    sortByLocalTime(items);
    return items;
}

QList<RoomItemOrMessage> GroupChat::chatEventItemsAndMessagesSortedByLocalTime()
{
    QList<RoomItemOrMessage> items;
    for (const auto& item : chatEventItems())
        items.append(item);
    for (const auto& message : allMessages())
        items.append(message);
    sortByLocalTime(items);
    return items;
}

void GroupChat::addEvent(const std::shared_ptr<ChatRoomEvent>& event)
{
    if (!event)
        return;
    // Noted before loadEvents, which makes events_ set in any case.
    const bool wasLoaded = events_.has_value();
    loadEvents();
    titleRoster_.reset();
    if (!wasLoaded && event->chatRoomEventID() != 0) {
        // Stored before it was handed in: loading just replayed it.
        for (auto& stored : *events_) {
            if (stored->chatRoomEventID() == event->chatRoomEventID()) {
                // The caller's object replaces the loaded copy, so both sides share one event. It
                // is not applied again, which would post its items twice.
                stored = event;
                return;
            }
        }
    }
    events_->append(event);
    processEvent(*event);
}

void GroupChat::processEvent(const ChatRoomEvent& event)
{
    // Applies the event without adding it to the list of events; addEvent does both.
    loadEvents();
    applyEvent(event);
}

void GroupChat::applyEvent(const ChatRoomEvent& event)
{
    QStringList keys;
    if (event.buddyUsernames()) {
        for (const QString& name : *event.buddyUsernames())
            keys.append(contactKey(name));
    }
    const RoomRoster::Outcome outcome = roster_.apply(event.type(), keys);
    // People who are not on the contact list show as available while they are in the room.
    for (const QString& key : outcome.arrived) {
        if (const auto contact = contactOf(key))
            contact->setAvailableIfOfflineNonBuddyForChat();
    }
    departed(outcome.departed);
    // An event that names three people can yield three items, one for each key the roster reports.
    for (const QString& key : outcome.itemKeys)
        chatEventPosted(event, contactOf(key));
    if (outcome.itemWithoutContact)
        chatEventPosted(event, nullptr);
    // Posted last, when contacts and items already reflect the event, so observers read the
    // finished state.
    if (outcome.stateChanged)
        postGroupChatDataChangeNotification();
}

void GroupChat::applySender(const QString& key)
{
    // A sender counts for the roster but yields no item and no notification.
    roster_.messageFrom(key);
    if (const auto contact = contactOf(key))
        contact->setAvailableIfOfflineNonBuddyForChat();
}

void GroupChat::chatEventPosted(const ChatRoomEvent& event, const std::shared_ptr<BuddyAccount>& contact)
{
    auto item = std::make_shared<ChatRoomEventItemDerived>();
    item->setGroupChat(std::static_pointer_cast<GroupChat>(weak_from_this().lock()));
    item->setServerTime(event.serverTime());
    item->setLocalTime(event.localTime());
    item->setBuddyAccount(contact);
    item->setType(event.type());
    // Filed before the post, so an observer that asks for the items finds this one among them.
    chatEventItems_.append(item);
    ChatRoomEventNotification.post(asNotificationObject(), item);
}

void GroupChat::addChatRoomEventObserver(
    const Owner& owner, std::function<void(const std::shared_ptr<ChatRoomEventItemDerived>&)> handler)
{
    if (owner.isNull() || !handler)
        return;
    // Items made while history is replayed are posted as well, so an observer added before the
    // first load also receives past events.
    ChatRoomEventNotification.observe(owner, asNotificationObject(), std::move(handler));
}

BuddyAccountList GroupChat::chatParticipants()
{
    loadEvents();
    return contactsOf(roster_.current());
}

BuddyAccountList GroupChat::participantsNoLongerInChat()
{
    loadEvents();
    return contactsOf(roster_.former());
}

int GroupChat::participantsCount()
{
    loadEvents();
    // Counts keys, not resolved contacts, so it can exceed the size of chatParticipants.
    return int(roster_.current().size());
}

BuddyAccountList GroupChat::allChatParticipants()
{
    loadEvents();
    // Those present and those who have left, sorted together by display name.
    BuddyAccountList everyone = contactsOf(roster_.current() + roster_.former());
    std::stable_sort(everyone.begin(), everyone.end(),
                     [](const auto& a, const auto& b) { return a->compareDisplayCaseInsensitive(*b) < 0; });
    return everyone;
}

bool GroupChat::isParticipant(const BuddyAccount& contact)
{
    loadEvents();
    return isActiveParticipant(contact);
}

bool GroupChat::isActiveParticipant(const BuddyAccount& contact) const
{
    // Does not load the events; before the first load it sees only the roster as it stands.
    // isParticipant loads first.
    return roster_.current().contains(contact.key());
}

bool GroupChat::addActiveParticipant(const std::shared_ptr<BuddyAccount>& contact)
{
    if (!contact)
        return false;
    // Loading comes first because it replaces the roster, which would lose a participant added
    // before it.
    loadEvents();
    const bool changed = roster_.add(contact->key());
    // Done even when the contact was already in the roster, as it may have gone offline since.
    contact->setAvailableIfOfflineNonBuddyForChat();
    return changed;
}

bool GroupChat::removeActiveParticipants(const std::shared_ptr<BuddyAccount>& contact)
{
    if (!contact)
        return false;
    loadEvents();
    const bool wasIn = roster_.remove(contact->key());
    // Only people outside the contact list are set offline here; a real contact's status does not
    // depend on leaving a room.
    if (contact->isNonBuddy())
        contact->setOffline();
    return wasIn;
}

void GroupChat::checkParticipantsInMessage(const InstantMessage& message)
{
    if (!message.isIncoming())
        return;
    // A sender that is not a BuddyAccount becomes null in the cast and is ignored by the callee.
    addActiveParticipant(std::dynamic_pointer_cast<BuddyAccount>(message.fromIMAccount()));
}

bool GroupChat::joinedRoom()
{
    loadEvents();
    roster_.join();
    // Answers true even when the user was already in the room.
    return true;
}

bool GroupChat::leftRoom()
{
    loadEvents();
    QStringList gone;
    const bool wasIn = roster_.leave(&gone);
    // The roster reports who went with the user's own leaving, and those contacts are updated as
    // after an event.
    departed(gone);
    return wasIn;
}

// Placeholders who left show offline again.
void GroupChat::departed(const QStringList& keys) const
{
    for (const QString& key : keys) {
        const auto contact = contactOf(key);
        if (contact && contact->isNonBuddy())
            contact->setOffline();
    }
}

QString GroupChat::displayableRoomName(const QString& room, const UserAccount* account)
{
    if (room.isNull() || account == nullptr || !account->isChatRoomCapable())
        return QString();
    // "private-chat7" and "chat 42" are hidden as generated names, while "chatter" is shown.
    if (isPrivateChatString(room, QStringLiteral("private-chat"), false) ||
        isPrivateChatString(room, QStringLiteral("PelluneIM"), false) ||
        isPrivateChatString(room, QStringLiteral("chat"), true))
        return QString();
    return room;
}

bool GroupChat::isPrivateChatString(const QString& text, const QString& prefix, bool scanLong)
{
    // The prefix alone does not count, so a room called just "chat" keeps its name. Case matters.
    if (!text.startsWith(prefix) || text.size() <= prefix.size())
        return false;
    if (!scanLong)
        return true;
    // Looks for a number after the prefix: optional spaces, one optional sign, then an ASCII
    // digit. "chat -17" matches; "chat-room" does not, as a letter follows the sign.
    qsizetype i = prefix.size();
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    return i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9');
}

std::shared_ptr<InstantMessage> GroupChat::newOutgoingMessage(const QString& text)
{
    if (!userAccount_)
        throw PelluneException(QStringLiteral("NSInvalidArgumentException"),
                               QStringLiteral("no account for room %1").arg(roomKey_));
    // Addressed to the room with its server part, not to the short name.
    return InstantMessage::initWithUserAccount(userAccount_, room(), true, QDateTime::currentDateTimeUtc(),
                                               text);
}

bool GroupChat::isEqual(const Chat& other) const
{
    if (&other == this)
        return true;
    const auto* room = dynamic_cast<const GroupChat*>(&other);
    // The key is compared as well as the ID, so two rooms that both still have ID 0 stay distinct.
    return room != nullptr && room->chatID() == chatID() && room->roomKey_ == roomKey_;
}

std::size_t GroupChat::hash() const
{
    // Built from the same two fields as isEqual, so equal chats hash alike. A change to one must
    // be made in the other.
    return std::size_t(29) * std::size_t(std::uint32_t(chatID())) + qHash(roomKey_);
}

QString GroupChat::description() const
{
    return QStringLiteral("Chat %1 - %2").arg(QString::number(chatID()), roomKey_);
}

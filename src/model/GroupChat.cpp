#include "model/GroupChat.h"

#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/BuddyAccount.h"
#include "model/GroupChatAccount.h"
#include "model/ImageFit.h"
#include "model/ModeImagePort.h"
#include "model/ModelKeys.h"
#include "model/Service.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/Exception.h"
#include "platform/core/NotificationCenter.h"

#include <QHash>

#include <limits>

namespace {

const QString kDomain = QStringLiteral("groupchat");
const QString kGroupIcon = QStringLiteral("group_chat.png");

QString emptyChatLabel()
{
    return Util::localizedString(QStringLiteral("label.empty.chat"), QStringLiteral("Empty Chat"));
}

} // namespace

GroupChat::GroupChat()
{
    if (Log::isDebugEnabled())
        Log::debug(QStringLiteral("***INIT CALLED ON GROUPCHAT..."));
}

GroupChat::~GroupChat() = default;

std::shared_ptr<GroupChat> GroupChat::initWithChatRoom(const QString& room,
                                                       const std::shared_ptr<UserAccount>& account)
{
    auto chat = std::make_shared<GroupChat>();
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
    const QString name = displayableRoomName(room(), userAccount_.get());
    return name.isNull() ? emptyChatLabel() : name;
}

std::int32_t GroupChat::numberOfMessagesToLoad() const
{
    return std::numeric_limits<std::int32_t>::max();
}

void GroupChat::addBuddyStatusChangeObserver(const Owner& owner, NotificationCenter::Handler handler)
{
    if (owner.isNull() || !handler)
        return;
    NotificationCenter::defaultCenter().addObserver(owner, BuddyStateChangeNotification, groupChatAccount(),
                                                    std::move(handler));
}

void GroupChat::addBuddyIconChangeObserver(const Owner&, NotificationCenter::Handler) {}

QString GroupChat::logName() const
{
    const QString r = room();
    const bool generated = !userAccount_ || !userAccount_->isJabber() || r.isNull() ||
                           r.startsWith(QLatin1String("private-chat")) ||
                           r.startsWith(QLatin1String("PelluneIM"));
    return generated ? emptyChatLabel() : r;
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
    if (bar <= 0) {
        if (Log::isErrorEnabled())
            Log::error(QStringLiteral("invalid room key, %1").arg(roomKey_));
        return QString();
    }
    return roomKey_.mid(bar + 1);
}

QString GroupChat::roomShortName() const
{
    const QString r = room();
    const qsizetype at = r.indexOf(QLatin1Char('@'));
    return at < 0 ? r : r.left(at);
}

QString GroupChat::roomServer() const
{
    const QString r = room();
    const qsizetype at = r.indexOf(QLatin1Char('@'));
    return at < 0 ? QString() : r.mid(at + 1);
}

void GroupChat::setRoomKey(const QString& roomKey)
{
    roomKey_ = roomKey;
    const qsizetype bar = roomKey.indexOf(QLatin1Char('|'));
    if (bar <= 0) {
        if (Log::isErrorEnabled())
            Log::error(QStringLiteral("invalid room key, %1").arg(roomKey));
        return;
    }
    // A stored room never brings a removed account back into the registry.
    userAccount_ = user().userAccountForArchivedKey(roomKey.left(bar));
}

void GroupChat::setChatRoomKeyFromRoom(const QString& room, const std::shared_ptr<UserAccount>& account)
{
    edit();
    roomKey_ = ModelKeys::room(account ? account->key() : QString(), room);
    userAccount_ = account;
}

void GroupChat::postGroupChatDataChangeNotification()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(ChatRoomStateChangeNotification, asNotificationObject());
    center.post(BuddyStateChangeNotification, NotificationObject(groupChatAccount()));
}

void GroupChat::checkAutoJoin() {}

void GroupChat::disconnectedOnUserAccountOffline() {}

QString GroupChat::displayableRoomName(const QString& room, const UserAccount* account)
{
    if (room.isNull() || account == nullptr || !account->isChatRoomCapable())
        return QString();
    if (isPrivateChatString(room, QStringLiteral("private-chat"), false) ||
        isPrivateChatString(room, QStringLiteral("PelluneIM"), false) ||
        isPrivateChatString(room, QStringLiteral("chat"), true))
        return QString();
    return room;
}

bool GroupChat::isPrivateChatString(const QString& text, const QString& prefix, bool scanLong)
{
    if (!text.startsWith(prefix) || text.size() <= prefix.size())
        return false;
    if (!scanLong)
        return true;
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
    return InstantMessage::initWithUserAccount(userAccount_, room(), true, QDateTime::currentDateTimeUtc(),
                                               text);
}

bool GroupChat::isEqual(const Chat& other) const
{
    if (&other == this)
        return true;
    const auto* room = dynamic_cast<const GroupChat*>(&other);
    return room != nullptr && room->chatID() == chatID() && room->roomKey_ == roomKey_;
}

std::size_t GroupChat::hash() const
{
    return std::size_t(29) * std::size_t(std::uint32_t(chatID())) + qHash(roomKey_);
}

QString GroupChat::description() const
{
    return QStringLiteral("Chat %1 - %2").arg(QString::number(chatID()), roomKey_);
}

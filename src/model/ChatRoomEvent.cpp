#include "model/ChatRoomEvent.h"

#include "foundation/Log.h"
#include "model/DomainPort.h"
#include "model/UserAccount.h"

#include <QHash>

namespace {

const QString kDomain = QStringLiteral("chatroomevent");
const QString kNameSeparator = QStringLiteral("|");

bool isKnownType(std::int32_t code)
{
    switch (code) {
    case ChatRoomEvent::TypeMembersAdded:
    case ChatRoomEvent::TypeMembersRemoved:
    case ChatRoomEvent::TypeJoined:
    case ChatRoomEvent::TypeMemberList:
    case ChatRoomEvent::TypeClosed:
    case ChatRoomEvent::TypeEnded:
        return true;
    default:
        return false;
    }
}

} // namespace

ChatRoomEvent::ChatRoomEvent() = default;

ChatRoomEvent::~ChatRoomEvent()
{
    Log::debug(QStringLiteral("***ChatRoomEvent dealloc called"));
}

std::shared_ptr<ChatRoomEvent>
ChatRoomEvent::make(std::int32_t type, const std::shared_ptr<UserAccount>& account, const QString& roomName,
                    const std::optional<QStringList>& buddies, const QDateTime& serverTime)
{
    auto event = std::make_shared<ChatRoomEvent>();
    event->userAccount_ = account;
    event->roomName_ = roomName;
    event->type_ = type;
    event->buddyUsernames_ = buddies;
    event->initTimeStampsWithServerTimeStamp(serverTime);
    event->chatRoomEventID_ = DomainPort::nextID(kDomain);
    event->create();
    return event;
}

std::shared_ptr<ChatRoomEvent>
ChatRoomEvent::initRoomMembersAddedWithUserAccount(const std::shared_ptr<UserAccount>& account,
                                                   const QString& roomName, const QStringList& buddies,
                                                   const QDateTime& serverTime)
{
    return make(TypeMembersAdded, account, roomName, buddies, serverTime);
}

std::shared_ptr<ChatRoomEvent>
ChatRoomEvent::initRoomMembersRemovedWithUserAccount(const std::shared_ptr<UserAccount>& account,
                                                     const QString& roomName, const QStringList& buddies,
                                                     const QDateTime& serverTime)
{
    return make(TypeMembersRemoved, account, roomName, buddies, serverTime);
}

std::shared_ptr<ChatRoomEvent>
ChatRoomEvent::initRoomListWithUserAccount(const std::shared_ptr<UserAccount>& account,
                                           const QString& roomName, const QStringList& buddies,
                                           const QDateTime& serverTime)
{
    return make(TypeMemberList, account, roomName, buddies, serverTime);
}

std::shared_ptr<ChatRoomEvent>
ChatRoomEvent::initRoomJoinedWithUserAccount(const std::shared_ptr<UserAccount>& account,
                                             const QString& roomName, const QDateTime& serverTime)
{
    return make(TypeJoined, account, roomName, std::nullopt, serverTime);
}

std::shared_ptr<ChatRoomEvent>
ChatRoomEvent::initRoomClosedWithUserAccount(const std::shared_ptr<UserAccount>& account,
                                             const QString& roomName, const QDateTime& serverTime)
{
    return make(TypeClosed, account, roomName, std::nullopt, serverTime);
}

std::shared_ptr<ChatRoomEvent>
ChatRoomEvent::initRoomEndedWithUserAccount(const std::shared_ptr<UserAccount>& account,
                                            const QString& roomName, const QDateTime& serverTime)
{
    return make(TypeEnded, account, roomName, std::nullopt, serverTime);
}

void ChatRoomEvent::initTimeStampsWithServerTimeStamp(const QDateTime& serverTime)
{
    serverTime_ = serverTime;
    localTime_ = QDateTime::currentDateTimeUtc();
}

QString ChatRoomEvent::domain() const
{
    return kDomain;
}

QString ChatRoomEvent::typeString() const
{
    if (isKnownType(type_))
        return QString(QChar(char16_t(type_)));
    Log::error(QStringLiteral("UNKNOWN CHATROOM EVENT TYPE"));
    return QString(QLatin1String(""));
}

void ChatRoomEvent::setType(const QString& letter)
{
    if (const std::int32_t code = typeFromString(letter)) {
        type_ = code;
        return;
    }
    Log::error([&] { return QStringLiteral("UNKNOWN CHATROOM EVENT TYPE ") + letter; });
}

QString ChatRoomEvent::buddyUsernamesAsString() const
{
    if (!buddyUsernames_) {
        Log::error(QStringLiteral("BuddyUserNames are null for ChatRoomEvent "));
        return QString(QLatin1String(""));
    }
    return joinStoredNames(*buddyUsernames_);
}

void ChatRoomEvent::setUserNames(const QString& names)
{
    buddyUsernames_ = splitStoredNames(names);
}

// A name may hold the separator itself: "\" and "|" inside a name are written "\\" and "\|".
// Names without either are stored as they always were.
QString ChatRoomEvent::joinStoredNames(const QStringList& names)
{
    QString text;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += kNameSeparator;
        for (const QChar c : names.at(i)) {
            if (c == QLatin1Char('\\') || c == QLatin1Char('|'))
                text += QLatin1Char('\\');
            text += c;
        }
    }
    return text;
}

std::optional<QStringList> ChatRoomEvent::splitStoredNames(const QString& text)
{
    if (text.isNull())
        return std::nullopt;
    QStringList names;
    if (text.isEmpty())
        return names;
    QString name;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool escape = c == QLatin1Char('\\') && i + 1 < text.size() &&
                            (text.at(i + 1) == QLatin1Char('\\') || text.at(i + 1) == QLatin1Char('|'));
        if (escape) {
            name += text.at(++i);
        } else if (c == QLatin1Char('|')) {
            names.append(name);
            name.clear();
        } else {
            name += c;
        }
    }
    names.append(name);
    return names;
}

std::int32_t ChatRoomEvent::typeFromString(const QString& letter)
{
    return letter.size() == 1 && isKnownType(letter.at(0).unicode()) ? letter.at(0).unicode() : 0;
}

QString ChatRoomEvent::description() const
{
    const QString letter = isKnownType(type_) ? QString(QChar(char16_t(type_))) : QString();
    const QString names = buddyUsernames_ ? buddyUsernames_->join(kNameSeparator) : QString();
    return QStringLiteral("ChatRoomEvent %1 - %2 - %3 - %4 - %5")
        .arg(QString::number(chatRoomEventID_), letter, names,
             userAccount_ ? userAccount_->description() : QStringLiteral("(null)"), roomName_);
}

std::size_t ChatRoomEvent::hash() const
{
    return 29 * static_cast<std::size_t>(static_cast<std::int64_t>(chatRoomEventID_)) + qHash(roomName_);
}

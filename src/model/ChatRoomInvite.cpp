/*
 * Lets a room invitation act both as a chat heading with one message and as an account that
 * answers for its inviter. Account questions go through buddyAccount(), which looks the inviter up
 * at each call, so no inviter is held here. state_ decides whether the message counts as unread;
 * it changes through setInvitationState(), which tells the registry, or directly while an archive
 * is read. The chat key and the message are built on first use and then kept.
 */
#include "model/ChatRoomInvite.h"

#include "foundation/Log.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/GroupChat.h"
#include "model/InstantMessage.h"
#include "model/ModeImagePort.h"
#include "model/ModelKeys.h"
#include "model/RoomCallPort.h"
#include "model/Service.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"

ChatRoomInvite::ChatRoomInvite(std::shared_ptr<UserAccount> account, QString fromBuddy, QString roomName,
                               QString invitationMessage, QString token)
    : invitationMessage_(std::move(invitationMessage)), token_(std::move(token)),
      buddyUsername_(std::move(fromBuddy)), localTime_(QDateTime::currentDateTimeUtc()),
      userAccount_(std::move(account)), roomName_(std::move(roomName))
{
}

ChatRoomInvite::~ChatRoomInvite() = default;

// Archive

QString ChatRoomInvite::archiveClassName() const
{
    return QString::fromLatin1(kClassName);
}

void ChatRoomInvite::encodeWithCoder(KeyedArchiver& coder) const
{
    coder.encodeString(invitationMessage_, QStringLiteral("msg"));
    coder.encodeString(token_, QStringLiteral("token"));
    coder.encodeString(buddyUsername_, QStringLiteral("buddy"));
    coder.encodeDouble(Chat::absoluteTime(localTime_), QStringLiteral("ts"));
    // Only the account's key is archived; initWithCoder() looks the account up again by it.
    coder.encodeString(userAccount_ ? userAccount_->key() : QString(), QStringLiteral("userAccount"));
    coder.encodeString(roomName_, QStringLiteral("room"));
    coder.encodeInt32(state_, QStringLiteral("state"));
}

std::shared_ptr<ChatRoomInvite> ChatRoomInvite::initWithCoder(KeyedUnarchiver& coder)
{
    const QString accountKey = coder.decodeString(QStringLiteral("userAccount"));
    auto invite = std::make_shared<ChatRoomInvite>(
        accountKey.isEmpty() ? nullptr : user().userAccountForArchivedKey(accountKey),
        coder.decodeString(QStringLiteral("buddy")), coder.decodeString(QStringLiteral("room")),
        coder.decodeString(QStringLiteral("msg")), coder.decodeString(QStringLiteral("token")));
    // Without a stored time, the current time set by the constructor stays.
    if (coder.containsValueForKey(QStringLiteral("ts")))
        invite->localTime_ = Chat::dateFromAbsoluteTime(coder.decodeDouble(QStringLiteral("ts")));
    // Set directly, because setInvitationState() would report the restored state to the registry
    // as a change.
    invite->state_ = coder.decodeInt32(QStringLiteral("state"));
    return invite;
}

// State

bool ChatRoomInvite::isHandled() const
{
    // StateAcceptRequested (2) is not handled yet, so the invitation still counts as one unread
    // message until the join succeeds or fails.
    return state_ == StateAccepted || state_ == StateDeclined || state_ == StateAcceptFailed;
}

void ChatRoomInvite::setInvitationState(std::int32_t state)
{
    // Setting the same state again ends here, so the registry is not told twice.
    if (state == state_)
        return;
    state_ = state;
    // The state is stored first, so the registry already reads the new one. An invitation not held
    // by a shared_ptr gives an empty pointer here, where shared_from_this() would throw; its state
    // then changes without a notice.
    if (auto me = weak_from_this().lock())
        user().updateInvitation(me);
}

void ChatRoomInvite::accept()
{
    // Sets no state itself and catches nothing, unlike decline().
    RoomCallPort::required().acceptChatRoomInvite(shared_from_this());
}

void ChatRoomInvite::decline()
{
    try {
        RoomCallPort::required().denyChatRoomInvite(shared_from_this());
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("decline error, ignore"), &e);
    }
    setInvitationState(StateDeclined);
}

std::shared_ptr<BuddyAccount> ChatRoomInvite::buddyAccount() const
{
    // Callers must be ready for null: display() and the name methods then fall back to the stored
    // user name, inviterSays() to false and mode() to 0.
    if (!userAccount_ || buddyUsername_.isNull())
        return nullptr;
    return user().buddyAccountByHandle(buddyUsername_, userAccount_, true);
}

// Heading

QString ChatRoomInvite::chatKey() const
{
    // A null text marks the key as not built yet. It can be kept because the account and the token
    // are set only by the constructor.
    if (inviteKey_.isNull())
        inviteKey_ = ModelKeys::invitation(userAccount_ ? userAccount_->key() : QString(), token_);
    return inviteKey_;
}

double ChatRoomInvite::createTimeInAbsoluteTime() const
{
    return localTime_.isValid() ? Chat::absoluteTime(localTime_) : 0;
}

InstantMessageList ChatRoomInvite::allMessages()
{
    // Later calls return the same message object, so a change made to it through one list shows in
    // the others, including those from unreadMessages().
    if (!inviteAsMsg_) {
        const QString text = invitationMessage_.isEmpty() ? QStringLiteral("...") : invitationMessage_;
        inviteAsMsg_ = InstantMessage::initWithUserAccount(userAccount_, roomName_, false, localTime_, text);
    }
    return {inviteAsMsg_};
}

InstantMessageList ChatRoomInvite::unreadMessages()
{
    return isHandled() ? InstantMessageList() : allMessages();
}

InstantMessageList ChatRoomInvite::newestUnreadMessages(int limit)
{
    // There is at most one unread message, so a limit of 1 and a limit of 20 give the same list; 0
    // or less gives an empty one.
    return limit > 0 ? unreadMessages() : InstantMessageList();
}

Image ChatRoomInvite::iconForDisplay(float width, float height)
{
    const auto inviter = buddyAccount();
    return inviter ? inviter->iconForDisplay(width, height) : Image();
}

Image ChatRoomInvite::iconForDisplay()
{
    const auto inviter = buddyAccount();
    return inviter ? inviter->iconForDisplay() : Image();
}

std::int32_t ChatRoomInvite::service() const
{
    return userAccount_ ? userAccount_->service() : ServiceZW;
}

Image ChatRoomInvite::modeImage()
{
    const auto inviter = buddyAccount();
    // A missing inviter is passed on as null, which leaves the choice of image to the port.
    return ModeImagePort::imageFor(inviter.get());
}

QString ChatRoomInvite::roomDisplay() const
{
    return GroupChat::displayableRoomName(roomName_, userAccount_.get());
}

// Account: the inviter's answers

std::shared_ptr<AddressBookPerson> ChatRoomInvite::ABPerson() const
{
    const auto inviter = buddyAccount();
    return inviter ? inviter->ABPerson() : nullptr;
}

bool ChatRoomInvite::inviterSays(bool (Account::*question)() const) const
{
    const auto inviter = buddyAccount();
    // The pointer names a virtual method of Account, so the call runs the inviter's own override.
    // Without an inviter the answer is false, which makes online() false as well.
    return inviter && (inviter.get()->*question)();
}

bool ChatRoomInvite::isGTalk() const
{
    return inviterSays(&Account::isGTalk);
}

bool ChatRoomInvite::isFBIM() const
{
    return inviterSays(&Account::isFBIM);
}

bool ChatRoomInvite::isOSCAR() const
{
    return inviterSays(&Account::isOSCAR);
}

bool ChatRoomInvite::isJabber() const
{
    return inviterSays(&Account::isJabber);
}

bool ChatRoomInvite::isXMPP() const
{
    return inviterSays(&Account::isXMPP);
}

bool ChatRoomInvite::isBlocked() const
{
    return inviterSays(&Account::isBlocked);
}

bool ChatRoomInvite::isMobile() const
{
    return inviterSays(&Account::isMobile);
}

bool ChatRoomInvite::isIdle() const
{
    return inviterSays(&Account::isIdle);
}

bool ChatRoomInvite::online() const
{
    return inviterSays(&Account::online);
}

std::int32_t ChatRoomInvite::mode() const
{
    const auto inviter = buddyAccount();
    return inviter ? inviter->mode() : 0;
}

QString ChatRoomInvite::display() const
{
    const auto inviter = buddyAccount();
    return inviter ? inviter->display() : buddyUsername_;
}

QString ChatRoomInvite::usernameForDisplay() const
{
    const auto inviter = buddyAccount();
    return inviter ? inviter->usernameForDisplay() : buddyUsername_;
}

QString ChatRoomInvite::username() const
{
    const auto inviter = buddyAccount();
    return inviter ? inviter->username() : buddyUsername_;
}

#include "model/ChatRoomInvite.h"

#include "model/ModelKeys.h"
#include "model/UserAccount.h"

ChatRoomInvite::ChatRoomInvite(std::shared_ptr<UserAccount> account, QString fromBuddy, QString roomName,
                               QString invitationMessage, QString token)
    : invitationMessage_(std::move(invitationMessage)), token_(std::move(token)),
      buddyUsername_(std::move(fromBuddy)), localTime_(QDateTime::currentDateTimeUtc()),
      userAccount_(std::move(account)), roomName_(std::move(roomName))
{
}

bool ChatRoomInvite::isHandled() const
{
    return state_ == StateAccepted || state_ == StateDeclined || state_ == StateAcceptFailed;
}

QString ChatRoomInvite::chatKey() const
{
    if (inviteKey_.isNull())
        inviteKey_ = ModelKeys::invitation(userAccount_ ? userAccount_->key() : QString(), token_);
    return inviteKey_;
}

#pragma once

#include <QString>

#include <memory>
#include <utility>

class UserAccount;

// What a room-invitation callback carries, until the model's invitation record is made from it:
// the invited own account, the inviter, the room, the inviter's text and the invitation token.
class RoomInvitation {
public:
    RoomInvitation(std::shared_ptr<UserAccount> account, QString from, QString roomName,
                   QString invitationMessage, QString token)
        : account_(std::move(account)), from_(std::move(from)), roomName_(std::move(roomName)),
          invitationMessage_(std::move(invitationMessage)), token_(std::move(token))
    {
    }

    const std::shared_ptr<UserAccount>& userAccount() const { return account_; }
    const QString& from() const { return from_; }
    const QString& roomName() const { return roomName_; }
    // Null when the invitation came without text.
    const QString& invitationMessage() const { return invitationMessage_; }
    const QString& token() const { return token_; }

private:
    std::shared_ptr<UserAccount> account_;
    QString from_;
    QString roomName_;
    QString invitationMessage_;
    QString token_;
};

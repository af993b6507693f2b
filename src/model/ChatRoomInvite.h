#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>

class UserAccount;

// An invitation from a contact to join a room of one own account; the registry keeps the open
// ones, newest first.
class ChatRoomInvite {
public:
    enum State : std::int32_t {
        StateNew = 0,
        StateReceived = 1,
        StateAcceptRequested = 2,
        StateAccepted = 3,
        StateDeclined = 4,
        StateAcceptFailed = 5,
    };

    // State new, created now.
    ChatRoomInvite(std::shared_ptr<UserAccount> account, QString fromBuddy, QString roomName,
                   QString invitationMessage, QString token);

    const QDateTime& localTime() const { return localTime_; }
    void setLocalTime(const QDateTime& time) { localTime_ = time; }
    const std::shared_ptr<UserAccount>& userAccount() const { return userAccount_; }
    const QString& roomName() const { return roomName_; }
    const QString& invitationMessage() const { return invitationMessage_; }
    const QString& token() const { return token_; }
    // The inviter's user name.
    const QString& from() const { return buddyUsername_; }
    std::int32_t invitationState() const { return state_; }
    void setInvitationState(std::int32_t state) { state_ = state; }
    // Accepted, declined or failed to accept.
    bool isHandled() const;
    // "<account key>|i|<token>", built once.
    QString chatKey() const;

private:
    QString invitationMessage_;
    QString token_;
    QString buddyUsername_;
    QDateTime localTime_;
    std::shared_ptr<UserAccount> userAccount_;
    QString roomName_;
    std::int32_t state_ = StateNew;
    mutable QString inviteKey_;
};

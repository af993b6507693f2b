/*
 * Holds one presence change as a shared account, a mode number and a message, each replaceable
 * after construction.
 */
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <utility>

class UserAccount;

// The relay server changed the presence of an own account.
class AccountStatusChangeEvent {
public:
    AccountStatusChangeEvent(std::shared_ptr<UserAccount> account, std::int32_t mode, QString message);

    const std::shared_ptr<UserAccount>& account() const { return account_; }
    // Taken by value so that a caller can move its pointer in; a null account is accepted.
    void setAccount(std::shared_ptr<UserAccount> account) { account_ = std::move(account); }
    std::int32_t mode() const { return mode_; }
    void setMode(std::int32_t mode) { mode_ = mode; }
    // Null without a status message.
    const QString& message() const { return message_; }
    // Copying a QString keeps null apart from empty, so a missing message stays missing.
    void setMessage(const QString& message) { message_ = message; }

private:
    std::shared_ptr<UserAccount> account_;
    std::int32_t mode_ = 0;
    QString message_;
};

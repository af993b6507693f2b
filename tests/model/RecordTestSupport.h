/*
 * Supplies a chat that answers with the account, contact and room it was given, so that a record
 * can name a chat without the registry.
 */
#pragma once

#include "model/MessageChat.h"
#include "model/UserAccount.h"

#include <QString>

#include <memory>

namespace modeltest {

// The chat a record names, for records made without the registry.
class FakeChat : public MessageChat {
public:
    FakeChat(std::shared_ptr<UserAccount> account, QString buddy, QString room = QString())
        : account_(std::move(account)), buddy_(std::move(buddy)), room_(std::move(room))
    {
    }
    // Goes by null, not by empty: leaving out the room argument makes a one-to-one chat.
    bool isGroupChat() const override { return !room_.isNull(); }
    std::shared_ptr<UserAccount> userAccount() const override { return account_; }
    QString buddyUsername() const override { return buddy_; }
    QString room() const override { return room_; }

private:
    std::shared_ptr<UserAccount> account_;
    QString buddy_;
    QString room_;
};

} // namespace modeltest

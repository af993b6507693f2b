#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class UserAccount;

// A roster change or request on one own account: the contact was removed, or asks to add the
// user or to be removed.
class ContactEvent {
public:
    static constexpr std::int32_t kRemoved = 0;
    static constexpr std::int32_t kAddRequest = 1;
    static constexpr std::int32_t kRemoveRequest = 2;

    ContactEvent(std::int32_t type, std::shared_ptr<UserAccount> account, QString contactUsername,
                 QString message);

    // "removed", "addreq" or "removereq"; any other text (null included) raises a PelluneException
    // named "NSInvalidArgumentException".
    static std::int32_t eventTypeFromString(const QString& text);

    std::int32_t type() const { return type_; }
    const std::shared_ptr<UserAccount>& account() const { return account_; }
    const QString& contactUsername() const { return contactUsername_; }
    // Null when the event came without text.
    const QString& message() const { return message_; }

    bool isRemovedEvent() const { return type_ == kRemoved; }
    bool isAddRequest() const { return type_ == kAddRequest; }
    bool isRemoveRequest() const { return type_ == kRemoveRequest; }

private:
    std::shared_ptr<UserAccount> account_;
    std::int32_t type_;
    QString contactUsername_;
    QString message_;
};

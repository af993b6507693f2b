#pragma once

#include <QString>

#include <memory>

class UserAccount;

// The relay server set a named property of an own account.
class AccountPropertyChangeEvent {
public:
    AccountPropertyChangeEvent(std::shared_ptr<UserAccount> account, QString name, QString value);

    const std::shared_ptr<UserAccount>& account() const { return account_; }
    const QString& name() const { return name_; }
    const QString& value() const { return value_; }

private:
    std::shared_ptr<UserAccount> account_;
    QString name_;
    QString value_;
};

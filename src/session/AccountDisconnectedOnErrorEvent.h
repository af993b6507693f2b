#pragma once

#include <QList>

#include <memory>

class UserAccount;
class ZWError;

// Own accounts that were dropped because of one failure.
class AccountDisconnectedOnErrorEvent {
public:
    AccountDisconnectedOnErrorEvent(QList<std::shared_ptr<UserAccount>> accounts,
                                    std::shared_ptr<ZWError> error);

    // In the order given; may be empty.
    const QList<std::shared_ptr<UserAccount>>& accounts() const { return accounts_; }
    const std::shared_ptr<ZWError>& error() const { return error_; }

private:
    QList<std::shared_ptr<UserAccount>> accounts_;
    std::shared_ptr<ZWError> error_;
};

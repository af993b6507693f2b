#pragma once

#include "contacts/BuddyListGroupDataSource.h"

#include <memory>

class Group;
class UserAccount;

// One roster group cut down to the contacts of one own account, as it was when made: the
// screen makes new ones each time it reloads.
class AccountGroupAdaptor : public BuddyListGroupDataSource {
public:
    AccountGroupAdaptor(std::shared_ptr<Group> group, std::shared_ptr<UserAccount> account);

    void reload();

    AccountList buddyAccountsOnlineViewSortedByStatus() override { return onlineViewByStatus_; }
    AccountList buddyAccountsOnlineViewSortedByName() override { return onlineViewByName_; }
    std::int32_t buddyAccountCount() override { return std::int32_t(all_.size()); }
    std::int32_t buddyAccountCountOnlineView() override { return std::int32_t(onlineViewByName_.size()); }
    QString nameAndOnlineCountString() override;
    QString name() override;
    AccountList allMembers() override { return all_; }
    bool isOfflineView() const override;

private:
    std::shared_ptr<Group> group_;
    std::shared_ptr<UserAccount> account_;
    AccountList onlineViewByStatus_;
    AccountList onlineViewByName_;
    AccountList all_;
};

#pragma once

#include "contacts/BuddyListDataSource.h"

#include <memory>

class UserAccount;

// The contacts of one own account, in the sections of the whole list; empty sections are left
// out except Offline.
class AccountDataSource : public BuddyListDataSource {
public:
    explicit AccountDataSource(std::shared_ptr<UserAccount> account);

    const std::shared_ptr<UserAccount>& userAccount() const { return userAccount_; }

    TabBarItem makeTabBarItem() override;
    QString title() override;
    Groups groupsForBuddyListGrouped(bool grouped, bool hideOffline) override;

private:
    std::shared_ptr<UserAccount> userAccount_;
};

#pragma once

#include "contacts/AccountListCache.h"
#include "contacts/BuddyListGroupDataSource.h"

#include <QList>

#include <memory>

class BuddyAccount;
class Group;

// The online or the offline half of one roster group, for the screen of that group.
class GroupWrapperDataSource : public BuddyListGroupDataSource {
public:
    GroupWrapperDataSource(std::shared_ptr<Group> group, bool offline);

    bool isOffline() const { return offline_; }

    AccountList buddyAccountsOnlineViewSortedByStatus() override;
    AccountList buddyAccountsOnlineViewSortedByName() override;
    std::int32_t buddyAccountCount() override;
    std::int32_t buddyAccountCountOnlineView() override;
    QString nameAndOnlineCountString() override;
    QString name() override;
    // The online half counts the whole group, merged contacts included.
    AccountList allMembers() override;
    bool isOfflineView() const override { return offline_; }
    // A person with an online contact in this group is in the online half already.
    bool isListedOnline(Account& metaBuddy) const override;

private:
    // The group's members in one order without the online ones, made again when the model's list
    // changes.
    struct OfflineRows {
        QList<std::shared_ptr<BuddyAccount>> source;
        AccountList rows;
        bool filled = false;
        const AccountList& from(const QList<std::shared_ptr<BuddyAccount>>& members);
    };

    std::shared_ptr<Group> group_;
    bool offline_;
    AccountListCache onlineByStatus_;
    AccountListCache onlineByName_;
    AccountListCache all_;
    OfflineRows offlineByStatus_;
    OfflineRows offlineByName_;
};

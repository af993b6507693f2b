#pragma once

#include "contacts/AccountListCache.h"
#include "contacts/BuddyListGroupDataSource.h"

#include <memory>

class Group;

// A roster group of the registry (a named group, Offline, Unfiled or all contacts) as a section.
class ModelGroupDataSource : public BuddyListGroupDataSource {
public:
    explicit ModelGroupDataSource(std::shared_ptr<Group> group);

    const std::shared_ptr<Group>& group() const { return group_; }

    AccountList buddyAccountsOnlineViewSortedByStatus() override;
    AccountList buddyAccountsOnlineViewSortedByName() override;
    std::int32_t buddyAccountCount() override;
    std::int32_t buddyAccountCountOnlineView() override;
    QString nameAndOnlineCountString() override;
    QString name() override;
    AccountList allMembers() override;
    bool isOfflineView() const override;

private:
    std::shared_ptr<Group> group_;
    AccountListCache byStatus_;
    AccountListCache byName_;
    AccountListCache all_;
};

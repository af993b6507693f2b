/*
 * Adapts a model group to the section interface by forwarding to it. Each of the three lists
 * passes through its own AccountListCache, so asking for one order does not displace the rows kept
 * for another. Counts, names and the offline flag are read from the group at every call and not
 * stored here.
 */
#include "contacts/ModelGroupDataSource.h"

#include "model/Group.h"

ModelGroupDataSource::ModelGroupDataSource(std::shared_ptr<Group> group) : group_(std::move(group)) {}

AccountList ModelGroupDataSource::buddyAccountsOnlineViewSortedByStatus()
{
    return byStatus_.rowsFor(group_->buddyAccountsOnlineViewSortedByStatus());
}

AccountList ModelGroupDataSource::buddyAccountsOnlineViewSortedByName()
{
    return byName_.rowsFor(group_->buddyAccountsOnlineViewSortedByName());
}

std::int32_t ModelGroupDataSource::buddyAccountCount()
{
    return group_->buddyAccountCount();
}

std::int32_t ModelGroupDataSource::buddyAccountCountOnlineView()
{
    return group_->buddyAccountCountOnlineView();
}

QString ModelGroupDataSource::nameAndOnlineCountString()
{
    return group_->nameAndOnlineCountString();
}

QString ModelGroupDataSource::name()
{
    return group_->name();
}

AccountList ModelGroupDataSource::allMembers()
{
    return all_.rowsFor(group_->buddyAccounts());
}

bool ModelGroupDataSource::isOfflineView() const
{
    return group_->isOfflineGroup();
}

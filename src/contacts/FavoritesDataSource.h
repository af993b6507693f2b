/*
 * Joins two roles, the source of a whole contact list and the source of one group in it, in a
 * single object that hands itself out as the group.
 */
#pragma once

#include "contacts/AccountListCache.h"
#include "contacts/BuddyListDataSource.h"
#include "contacts/BuddyListGroupDataSource.h"

#include <memory>

// The favorites in the user's order, as one section that is its own source.
class FavoritesDataSource : public BuddyListDataSource,
                            public BuddyListGroupDataSource,
                            public std::enable_shared_from_this<FavoritesDataSource> {
public:
    TabBarItem makeTabBarItem() override;
    QString title() override;
    Groups groupsForBuddyListGrouped(bool grouped, bool hideOffline) override;

    AccountList buddyAccountsOnlineViewSortedByStatus() override;
    AccountList buddyAccountsOnlineViewSortedByName() override;
    std::int32_t buddyAccountCount() override;
    std::int32_t buddyAccountCountOnlineView() override;
    // No title.
    QString nameAndOnlineCountString() override { return QString(); }
    QString name() override;

private:
    // Turns the user's list of BuddyAccount pointers into the AccountList that the group interface
    // returns.
    AccountListCache rows_;
};

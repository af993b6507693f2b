/*
 * Builds the source of a list screen in two layers: an inner source for the chosen scope, handed
 * to a MetaBuddiesDataSource that answers in its place. Nothing is cached here, so each call makes
 * a new pair, and callers see only the BuddyListDataSource interface.
 */
#include "contacts/BuddyListDataSources.h"

#include "contacts/AccountDataSource.h"
#include "contacts/AllBuddiesDataSource.h"
#include "contacts/FavoritesDataSource.h"
#include "contacts/GroupBuddyListDataSource.h"
#include "contacts/MetaBuddiesDataSource.h"

std::shared_ptr<BuddyListDataSource> BuddyListDataSources::allBuddiesDataSource()
{
    return std::make_shared<MetaBuddiesDataSource>(std::make_shared<AllBuddiesDataSource>());
}

std::shared_ptr<BuddyListDataSource>
BuddyListDataSources::groupDataSource(const std::shared_ptr<Group>& group)
{
    return std::make_shared<MetaBuddiesDataSource>(std::make_shared<GroupBuddyListDataSource>(group));
}

std::shared_ptr<BuddyListDataSource>
BuddyListDataSources::accountDataSource(const std::shared_ptr<UserAccount>& account)
{
    return std::make_shared<MetaBuddiesDataSource>(std::make_shared<AccountDataSource>(account));
}

std::shared_ptr<BuddyListDataSource> BuddyListDataSources::favoritesDataSource()
{
    return std::make_shared<MetaBuddiesDataSource>(std::make_shared<FavoritesDataSource>());
}

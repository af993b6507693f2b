/*
 * Serves the user's favorites as a list source whose only section is the source itself. Rows and
 * counts are read from the user on each call, the rows by way of rows_.
 */
#include "contacts/FavoritesDataSource.h"

#include "foundation/Util.h"
#include "model/User.h"

TabBarItem FavoritesDataSource::makeTabBarItem()
{
    return TabBarItem{title(), Image(), 3, TabBarItem::System::Favorites};
}

QString FavoritesDataSource::title()
{
    return Util::localizedString(QStringLiteral("title.favorites"), QStringLiteral("Favorites"));
}

BuddyListDataSource::Groups FavoritesDataSource::groupsForBuddyListGrouped(bool, bool)
{
    // shared_from_this needs a shared_ptr that already owns this object; otherwise it throws.
    return {shared_from_this()};
}

AccountList FavoritesDataSource::buddyAccountsOnlineViewSortedByStatus()
{
    // Favorites without a value count as an empty list.
    return rows_.rowsFor(user().favorites().value_or(QList<std::shared_ptr<BuddyAccount>>()));
}

AccountList FavoritesDataSource::buddyAccountsOnlineViewSortedByName()
{
    // The user's own order stands, whichever sorting is asked for.
    return buddyAccountsOnlineViewSortedByStatus();
}

std::int32_t FavoritesDataSource::buddyAccountCount()
{
    return user().favoritesCount();
}

std::int32_t FavoritesDataSource::buddyAccountCountOnlineView()
{
    return user().favoritesCount();
}

QString FavoritesDataSource::name()
{
    return title();
}

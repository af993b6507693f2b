/*
 * Supplies the section defaults; online means the account itself says so.
 */
#include "contacts/BuddyListGroupDataSource.h"

#include "model/Account.h"

BuddyListGroupDataSource::~BuddyListGroupDataSource() = default;

bool BuddyListGroupDataSource::isListedOnline(Account& metaBuddy) const
{
    return metaBuddy.online();
}

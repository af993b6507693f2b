#pragma once

#include "contacts/BuddyListGroupDataSource.h"

// What a contact search searches: the owner's candidates, asked once until invalidated.
class BuddySearchDelegateDataSource {
public:
    virtual ~BuddySearchDelegateDataSource() = default;
    virtual AccountList allAccounts() = 0;
};

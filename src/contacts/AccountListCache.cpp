/*
 * Converts the model's contact list into rows and keeps the result, converting again only when a
 * different list comes in.
 */
#include "contacts/AccountListCache.h"

#include "model/BuddyAccount.h"

// The reference points into the cache, so a later call with a new list changes what it shows.
const AccountList& AccountListCache::rowsFor(const QList<std::shared_ptr<BuddyAccount>>& contacts)
{
    if (!filled_ || !isSameList(source_, contacts)) {
        source_ = contacts;
        rows_ = converted(contacts);
        filled_ = true;
    }
    return rows_;
}

AccountList AccountListCache::converted(const QList<std::shared_ptr<BuddyAccount>>& contacts)
{
    AccountList rows;
    rows.reserve(contacts.size());
    for (const std::shared_ptr<BuddyAccount>& contact : contacts)
        rows.append(contact);
    return rows;
}

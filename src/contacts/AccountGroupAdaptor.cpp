/*
 * Filters one group of the model down to the contacts of one account and answers the buddy list
 * from those copies. reload fills the three lists together, so counts and rows stay in step until
 * it runs again.
 */
#include "contacts/AccountGroupAdaptor.h"

#include "model/BuddyAccount.h"
#include "model/Group.h"
#include "model/UserAccount.h"

namespace {

// Keeps the order of the source, so a sorted list stays sorted. Accounts are compared by address,
// not by name.
AccountList ofAccount(const QList<std::shared_ptr<BuddyAccount>>& contacts, const UserAccount* account)
{
    AccountList rows;
    for (const std::shared_ptr<BuddyAccount>& contact : contacts) {
        if (contact->userAccount().get() == account)
            rows.append(contact);
    }
    return rows;
}

} // namespace

AccountGroupAdaptor::AccountGroupAdaptor(std::shared_ptr<Group> group, std::shared_ptr<UserAccount> account)
    : group_(std::move(group)), account_(std::move(account))
{
    reload();
}

void AccountGroupAdaptor::reload()
{
    all_ = ofAccount(group_->buddyAccounts(), account_.get());
    onlineViewByName_ = ofAccount(group_->buddyAccountsOnlineViewSortedByName(), account_.get());
    onlineViewByStatus_ = ofAccount(group_->buddyAccountsOnlineViewSortedByStatus(), account_.get());
}

QString AccountGroupAdaptor::nameAndOnlineCountString()
{
    // Offline shows just its total; elsewhere 2 of 5 in the online view reads "Friends (2/5)".
    if (group_->isOfflineGroup())
        return QStringLiteral("%1 (%2)").arg(name()).arg(buddyAccountCount());
    return QStringLiteral("%1 (%2/%3)")
        .arg(name())
        .arg(buddyAccountCountOnlineView())
        .arg(buddyAccountCount());
}

QString AccountGroupAdaptor::name()
{
    return group_->name();
}

bool AccountGroupAdaptor::isOfflineView() const
{
    return group_->isOfflineGroup();
}

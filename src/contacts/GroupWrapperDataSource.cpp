/*
 * Presents one half of a model group as a section: either its online view or the members who are
 * not online. The flag given at construction picks the half, and each method branches on it. The
 * online half passes the model's lists through caches, while the offline half filters them through
 * OfflineRows, which keeps its last result. Counts and titles are worked out from the group at
 * every call.
 */
#include "contacts/GroupWrapperDataSource.h"

#include "foundation/Util.h"
#include "model/ABPersonObject.h"
#include "model/BuddyAccount.h"
#include "model/Group.h"

namespace {

// The model group's own cache key of all members by name, so both share one sorted list.
const QString kAllByName = QStringLiteral("all_by_name");

} // namespace

GroupWrapperDataSource::GroupWrapperDataSource(std::shared_ptr<Group> group, bool offline)
    : group_(std::move(group)), offline_(offline)
{
}

const AccountList&
GroupWrapperDataSource::OfflineRows::from(const QList<std::shared_ptr<BuddyAccount>>& members)
{
    // Online state is read only during a rebuild, so a contact that changes state moves once the
    // group hands out a list that differs from the kept source.
    if (filled && AccountListCache::isSameList(source, members))
        return rows;
    source = members;
    rows.clear();
    rows.reserve(members.size());
    // Filtering keeps the order of the source, so the rows need no sorting of their own.
    for (const std::shared_ptr<BuddyAccount>& contact : members) {
        if (!contact->online())
            rows.append(contact);
    }
    filled = true;
    return rows;
}

AccountList GroupWrapperDataSource::buddyAccountsOnlineViewSortedByStatus()
{
    if (!offline_)
        return onlineByStatus_.rowsFor(group_->buddyAccountsOnlineViewSortedByStatus());
    return offlineByStatus_.from(group_->buddyAccounts());
}

AccountList GroupWrapperDataSource::buddyAccountsOnlineViewSortedByName()
{
    if (!offline_)
        return onlineByName_.rowsFor(group_->buddyAccountsOnlineViewSortedByName());
    return offlineByName_.from(group_->acctsSortedUsingSelectorCached(
        &BuddyAccount::compareDisplayCaseInsensitive, false, kAllByName));
}

AccountList GroupWrapperDataSource::allMembers()
{
    if (!offline_)
        return all_.rowsFor(group_->buddyAccounts());
    // In the offline half the full list and the list by status are the same rows.
    return buddyAccountsOnlineViewSortedByStatus();
}

std::int32_t GroupWrapperDataSource::buddyAccountCount()
{
    if (!offline_)
        return group_->buddyAccountCount();
    // With 10 members, 4 of them in the online view, the offline half counts 6.
    return group_->buddyAccountCount() - group_->buddyAccountCountOnlineView();
}

std::int32_t GroupWrapperDataSource::buddyAccountCountOnlineView()
{
    if (!offline_)
        return group_->buddyAccountCountOnlineView();
    return buddyAccountCount();
}

QString GroupWrapperDataSource::nameAndOnlineCountString()
{
    if (!offline_)
        return QStringLiteral("%1 (%2/%3)")
            .arg(name())
            .arg(buddyAccountCountOnlineView())
            .arg(buddyAccountCount());
    // For the same group the titles read "Online (4/10)" and "Offline (6)".
    return QStringLiteral("%1 (%2)").arg(name()).arg(buddyAccountCount());
}

QString GroupWrapperDataSource::name()
{
    return offline_ ? Util::localizedString(QStringLiteral("label.offline"), QStringLiteral("Offline"))
                    : Util::localizedString(QStringLiteral("label.online"), QStringLiteral("Online"));
}

bool GroupWrapperDataSource::isListedOnline(Account& metaBuddy) const
{
    const auto* person = dynamic_cast<const ABPersonObject*>(&metaBuddy);
    if (person == nullptr)
        return metaBuddy.online();
    // A person's contacts may belong to other groups, so an online one counts only if this group
    // contains it. Anything that is not a person answers with its own online state.
    for (const std::shared_ptr<BuddyAccount>& contact : person->allOnlineBuddyAccounts()) {
        if (group_->containsBuddyAccount(*contact))
            return true;
    }
    return false;
}

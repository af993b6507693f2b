/*
 * Merges the contacts of one person into a single row for the section it wraps. With the meta
 * setting off, calls go straight to the wrapped section. With it on, the list and count methods
 * first run checkCache, which rebuilds three merged lists through filterForMetaBuddies when the
 * wrapped list by name has changed, and then answer from those lists.
 */
#include "contacts/MetaGroupAdaptor.h"

#include "contacts/AccountListCache.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "model/Account.h"
#include "model/AddressBookPerson.h"
#include "model/BuddyAccount.h"

#include <QSet>

MetaGroupAdaptor::MetaGroupAdaptor(std::shared_ptr<BuddyListGroupDataSource> wrapped)
    : wrapped_(std::move(wrapped))
{
}

AccountList MetaGroupAdaptor::buddyAccountsOnlineViewSortedByStatus()
{
    if (!Preferences::isMetaView())
        return wrapped_->buddyAccountsOnlineViewSortedByStatus();
    checkCache();
    return onlineViewByStatusCached_;
}

AccountList MetaGroupAdaptor::buddyAccountsOnlineViewSortedByName()
{
    if (!Preferences::isMetaView())
        return wrapped_->buddyAccountsOnlineViewSortedByName();
    checkCache();
    return onlineViewByNameCached_;
}

std::int32_t MetaGroupAdaptor::buddyAccountCount()
{
    if (!Preferences::isMetaView())
        return wrapped_->buddyAccountCount();
    checkCache();
    // Counts rows after merging, so a person with three contacts in the section adds one.
    return std::int32_t(allCached_.size());
}

std::int32_t MetaGroupAdaptor::buddyAccountCountOnlineView()
{
    if (!Preferences::isMetaView())
        return wrapped_->buddyAccountCountOnlineView();
    checkCache();
    return std::int32_t(onlineViewByNameCached_.size());
}

QString MetaGroupAdaptor::nameAndOnlineCountString()
{
    if (!Preferences::isMetaView())
        return wrapped_->nameAndOnlineCountString();
    checkCache();
    // An offline section has no online share to show, so its title carries a single number.
    if (wrapped_->isOfflineView())
        return QStringLiteral("%1 (%2)").arg(name()).arg(allCached_.size());
    return QStringLiteral("%1 (%2/%3)")
        .arg(name())
        .arg(onlineViewByNameCached_.size())
        .arg(allCached_.size());
}

AccountList MetaGroupAdaptor::allMembers()
{
    if (!Preferences::isMetaView())
        return wrapped_->allMembers();
    checkCache();
    return allCached_;
}

void MetaGroupAdaptor::checkCache()
{
    // The list by name alone decides whether the caches still hold, and all three lists are
    // rebuilt together so that they come from the same refresh.
    const AccountList byName = wrapped_->buddyAccountsOnlineViewSortedByName();
    // The flag forces the first build even if the section's list is empty, like the initial last
    // result.
    if (cached_ && AccountListCache::isSameList(byName, lastOnlineViewByNameResult_))
        return;
    Log::debug(QStringLiteral("checkCache meta"));
    lastAllResult_ = wrapped_->allMembers();
    lastOnlineViewByNameResult_ = byName;
    lastOnlineViewByStatusResult_ = wrapped_->buddyAccountsOnlineViewSortedByStatus();
    allCached_ = filterForMetaBuddies(lastAllResult_);
    onlineViewByNameCached_ = filterForMetaBuddies(lastOnlineViewByNameResult_);
    onlineViewByStatusCached_ = filterForMetaBuddies(lastOnlineViewByStatusResult_);
    cached_ = true;
}

AccountList MetaGroupAdaptor::filterForMetaBuddies(const AccountList& source) const
{
    const bool timed = Log::isDebugEnabled();
    const Clock clock = Clock::start();
    const bool offlineView = wrapped_->isOfflineView();
    AccountList result;
    result.reserve(source.size());
    // Only persons can come twice: each contact is in a section once.
    QSet<const Account*> persons;
    // Order follows the first contact of each person: for A1 and A2 of person P with B between
    // them, A1, B, A2 becomes P, B.
    for (const std::shared_ptr<Account>& entry : source) {
        std::shared_ptr<Account> contact = entry;
        if (contact->isAddressBookObject()) {
            // An address-book entry is first resolved to the contact it would chat through, and is
            // dropped if it has none.
            contact = contact->buddyAccountForChat();
            if (contact == nullptr)
                continue;
        }
        std::shared_ptr<Account> meta = contact->ABPerson();
        if (meta == nullptr) {
            // A contact without a person stands for itself and skips the duplicate test.
            meta = contact;
        } else if (persons.contains(meta.get())) {
            continue;
        }
        // A person with one contact online and another offline would otherwise appear in both
        // halves.
        if (offlineView && wrapped_->isListedOnline(*meta))
            continue;
        // Only real persons are remembered. The set holds bare addresses, which stay valid because
        // the result owns each person added here.
        if (meta != contact)
            persons.insert(meta.get());
        result.append(std::move(meta));
    }
    if (timed)
        clock.logElapsed(QStringLiteral("filter meta buddies for group: %1, buddy count: %2, meta count: %3")
                             .arg(wrapped_->name())
                             .arg(source.size())
                             .arg(result.size()));
    return result;
}

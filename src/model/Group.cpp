/*
 * Keeps a section's members in two unordered vectors, all and online, while each contact's slot
 * for the group holds its index in both. Adding and removing therefore need no search through the
 * members: the last one fills the hole and its slot is corrected. updateBuddyAccount applies the
 * membership rule and calls add or remove; both pass the change to resortMember, which patches the
 * sorted lists that readers have asked for. A read builds a missing sorted list and restarts the
 * count of changes that decides between patching the lists and dropping them.
 */
#include "model/Group.h"

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/BuddyAccount.h"
#include "model/UserAccount.h"

#include <algorithm>

namespace {

// Each key must stand for one pair of comparison and online filter: a cached list is found by its
// key alone.
const QString kOnByStatus = QStringLiteral("on_by_status");
const QString kAllByStatus = QStringLiteral("all_by_status");
const QString kOnByName = QStringLiteral("on_by_name");
const QString kAllByName = QStringLiteral("all_by_name");

QString comparisonName(Group::Comparison comparison)
{
    if (comparison == &BuddyAccount::compareStatus)
        return QStringLiteral("compareStatus:");
    if (comparison == &BuddyAccount::compareDisplayCaseInsensitive)
        return QStringLiteral("compareDisplayCaseInsensitive:");
    if (comparison == &BuddyAccount::compareByServiceNameThenUsername)
        return QStringLiteral("compareByServiceNameThenUsername:");
    return QStringLiteral("(comparison)");
}

} // namespace

Group::Group(const QString& name, bool isVirtual) : name_(name), virtual_(isVirtual)
{
    cachedSortedBuddyResults_.reserve(2);
    // The virtual flag is tested before the names, so a roster group that happens to be called
    // "Offline" stays an ordinary named group.
    if (!virtual_)
        kind_ = Kind::Named;
    else if (name_ == offlineGroupName())
        kind_ = Kind::Offline;
    else if (name_ == onlineGroupName())
        kind_ = Kind::AllBuddies;
    else if (name_ == unfiledGroupName())
        kind_ = Kind::Unfiled;
}

Group::~Group()
{
    // Members may outlive the group; they must not keep a slot that names it.
    for (const auto& member : buddyAccounts_) {
        auto& slots = member->groupSlots_;
        // The slot pointer is turned into an index, and then into the iterator that erase wants.
        slots.erase(slots.begin() + (slotIn(*member, this) - slots.data()));
    }
}

QString Group::offlineGroupName()
{
    return Util::localizedString(QStringLiteral("group.offline"), QStringLiteral("Offline"));
}

QString Group::onlineGroupName()
{
    return Util::localizedString(QStringLiteral("group.online"), QStringLiteral("Online"));
}

QString Group::unfiledGroupName()
{
    return Util::localizedString(QStringLiteral("group.unfiled"), QStringLiteral("Unfiled"));
}

bool Group::isOfflineGroup() const
{
    return kind_ == Kind::Offline;
}

bool Group::isAllActiveBuddiesGroup() const
{
    return kind_ == Kind::AllBuddies;
}

bool Group::isUnfiledGroup() const
{
    return kind_ == Kind::Unfiled;
}

int Group::compareGroup(const Group& other) const
{
    return name_.compare(other.name_, Qt::CaseInsensitive);
}

bool Group::shouldBeInThisGroup(const BuddyAccount& contact) const
{
    // While the contact's account is offline no group accepts the contact, not even the Offline
    // group.
    const auto& account = contact.userAccount();
    if (account == nullptr || !account->online() || contact.isNonBuddy())
        return false;
    switch (kind_) {
    case Kind::Named:
        return contact.hasGroupNamed(name_);
    case Kind::AllBuddies:
        return true;
    case Kind::Offline:
        return !contact.online();
    case Kind::Unfiled:
        return contact.groupCount() == 0;
    case Kind::OtherVirtual:
        break;
    }
    // A virtual group whose name matched none of the known ones takes nobody by rule;
    // addBuddyAccount, which does not ask the rule, can still fill it.
    return false;
}

void Group::updateBuddyAccount(const std::shared_ptr<BuddyAccount>& contact)
{
    // A contact that is already a member goes through add again on purpose: that moves it in or
    // out of the online list and to its new place in the sorted ones.
    if (shouldBeInThisGroup(*contact))
        addBuddyAccount(contact);
    else
        removeBuddyAccount(contact);
}

// Null when the contact is not a member. The pointer goes into the contact's own slot list, so it
// must be fetched again after a slot is appended or erased.
BuddyAccount::GroupSlot* Group::slotIn(BuddyAccount& contact, const Group* group)
{
    for (auto& slot : contact.groupSlots_) {
        if (slot.group == group)
            return &slot;
    }
    return nullptr;
}

const BuddyAccount::GroupSlot* Group::slotIn(const BuddyAccount& contact, const Group* group)
{
    return slotIn(const_cast<BuddyAccount&>(contact), group);
}

// Fills the hole with the last online member: dropping index 1 from A, B, C, D leaves A, D, C, and
// D's slot now says 1. The order of the vector therefore means nothing.
void Group::dropOnline(BuddyAccount& contact, std::int32_t at)
{
    const auto last = static_cast<std::int32_t>(onlineBuddyAccounts_.size()) - 1;
    if (at != last) {
        onlineBuddyAccounts_[static_cast<size_t>(at)] = std::move(onlineBuddyAccounts_.back());
        slotIn(*onlineBuddyAccounts_[static_cast<size_t>(at)], this)->online = at;
    }
    onlineBuddyAccounts_.pop_back();
    // -1 marks a member that is not in the online vector.
    slotIn(contact, this)->online = -1;
}

void Group::resortMember(const std::shared_ptr<BuddyAccount>& contact, bool wasMember, bool wasOnline,
                         bool isMember, bool isOnline)
{
    // Walking the lists would make an empty table its own copy.
    if (cachedSortedBuddyResults_.isEmpty())
        return;
    // A roster's batch changes thousands before the list looks again: one sort then is cheaper
    // than moving each into place.
    if (++changesSinceRead_ > kMovesBeforeSorting) {
        // Reached on the 65th change since the last read. The table is empty afterwards, so
        // further changes return at the check above until someone asks for a list.
        resetCache();
        return;
    }
    // Lists handed out earlier share their data with these; the first edit detaches, so callers
    // keep the list they were given.
    for (Sorted& sorted : cachedSortedBuddyResults_) {
        QList<std::shared_ptr<BuddyAccount>>& members = sorted.members;
        const Comparison comparison = sorted.comparison;
        const auto before = [comparison](const std::shared_ptr<BuddyAccount>& a, const std::shared_ptr<BuddyAccount>& b) {
            return ((*a).*comparison)(*b) < 0;
        };
        if (sorted.onlineOnly ? wasOnline : wasMember) {
            // Where its key puts it, when the change left the key alone; anywhere otherwise.
            const auto from = std::lower_bound(members.begin(), members.end(), contact, before);
            const auto to = std::upper_bound(from, members.end(), contact, before);
            auto at = std::find(from, to, contact);
            // When the change altered the contact's sort key, the list is out of order at this one
            // entry and the binary search can miss it; the whole list is then scanned.
            if (at == to)
                at = std::find(members.begin(), members.end(), contact);
            if (at != members.end())
                members.erase(at);
        }
        // With the contact taken out the rest is in order again, so a binary search finds the
        // place, behind members that compare equal.
        if (sorted.onlineOnly ? isOnline : isMember)
            members.insert(std::upper_bound(members.begin(), members.end(), contact, before), contact);
    }
}

void Group::addBuddyAccount(const std::shared_ptr<BuddyAccount>& contact)
{
    auto* slot = slotIn(*contact, this);
    // The old membership is noted before anything changes, because resortMember needs it to know
    // which lists still hold the contact.
    const bool wasMember = slot != nullptr;
    const bool wasOnline = wasMember && slot->online >= 0;
    if (slot == nullptr) {
        // The index is the vector's size before the push, so the slot has to be written first.
        contact->groupSlots_.append({this, static_cast<std::int32_t>(buddyAccounts_.size()), -1});
        buddyAccounts_.push_back(contact);
        // Taken after the append, which may move the slots in memory.
        slot = &contact->groupSlots_.back();
    }
    if (contact->online()) {
        if (slot->online < 0) {
            slot->online = static_cast<std::int32_t>(onlineBuddyAccounts_.size());
            onlineBuddyAccounts_.push_back(contact);
        }
    } else if (slot->online >= 0) {
        dropOnline(*contact, slot->online);
    }
    // Also called when neither vector changed: a new status or name can still move the contact
    // within a sorted list.
    resortMember(contact, wasMember, wasOnline, true, contact->online());
}

void Group::removeBuddyAccount(const std::shared_ptr<BuddyAccount>& contact)
{
    const std::shared_ptr<BuddyAccount> keep = contact; // the reference may point into our lists
    const auto* slot = slotIn(*keep, this);
    if (slot == nullptr)
        return;
    // Must come before dropOnline, which sets the slot's online index to -1 and so would hide that
    // the contact was in the online lists.
    resortMember(keep, true, slot->online >= 0, false, false);
    if (slot->online >= 0)
        dropOnline(*keep, slot->online);
    const std::int32_t at = slotIn(*keep, this)->member;
    const auto last = static_cast<std::int32_t>(buddyAccounts_.size()) - 1;
    if (at != last) {
        // The last member takes the freed index, and its slot is told so.
        buddyAccounts_[static_cast<size_t>(at)] = std::move(buddyAccounts_.back());
        slotIn(*buddyAccounts_[static_cast<size_t>(at)], this)->member = at;
    }
    buddyAccounts_.pop_back();
    auto& slots = keep->groupSlots_;
    // The slot goes last, since both indexes were read from it.
    slots.erase(slots.begin() + (slotIn(*keep, this) - slots.data()));
}

bool Group::containsBuddyAccount(const BuddyAccount& contact) const
{
    return slotIn(contact, this) != nullptr;
}

std::int32_t Group::buddyAccountCount() const
{
    return static_cast<std::int32_t>(buddyAccounts_.size());
}

std::int32_t Group::onlineCount() const
{
    return static_cast<std::int32_t>(onlineBuddyAccounts_.size());
}

QList<std::shared_ptr<BuddyAccount>> Group::buddyAccounts()
{
    return acctsSortedUsingSelectorCached(&BuddyAccount::compareStatus, false, kAllByStatus);
}

QList<std::shared_ptr<BuddyAccount>> Group::onlineBuddyAccounts()
{
    return acctsSortedUsingSelectorCached(&BuddyAccount::compareStatus, true, kOnByStatus);
}

QList<std::shared_ptr<BuddyAccount>>
Group::acctsSortedUsingSelectorCached(Comparison comparison, bool onlineOnly, const QString& cacheKey)
{
    // A read of one list restarts the count for all of them, so the others go on being patched
    // too.
    changesSinceRead_ = 0;
    const auto cached = cachedSortedBuddyResults_.constFind(cacheKey);
    if (cached != cachedSortedBuddyResults_.cend())
        return cached->members;
    const Clock clock = Clock::start();
    Log::debug([&] {
        return QStringLiteral("resorting array for group: %1, selector: %2, online: %3")
            .arg(name_, comparisonName(comparison))
            .arg(onlineOnly ? 1 : 0);
    });
    const Members& members = onlineOnly ? onlineBuddyAccounts_ : buddyAccounts_;
    QList<std::shared_ptr<BuddyAccount>> sorted(members.cbegin(), members.cend());
    // Members that compare equal may come out in either order, as std::sort is not stable.
    std::sort(sorted.begin(), sorted.end(),
              [comparison](const std::shared_ptr<BuddyAccount>& a, const std::shared_ptr<BuddyAccount>& b) {
                  return ((*a).*comparison)(*b) < 0;
              });
    // The comparison and the filter are stored with the list so that resortMember can place
    // members without knowing the key.
    cachedSortedBuddyResults_.insert(cacheKey, Sorted{comparison, onlineOnly, sorted});
    clock.logElapsed(QStringLiteral("elapsed time for sorting"));
    return sorted;
}

QList<std::shared_ptr<BuddyAccount>> Group::buddyAccountsOnlineViewSortedByStatus()
{
    // Members of the Offline group are there for not being online, so the online list would show
    // nothing; this view takes them all.
    if (isOfflineGroup())
        return acctsSortedUsingSelectorCached(&BuddyAccount::compareStatus, false, kAllByStatus);
    return acctsSortedUsingSelectorCached(&BuddyAccount::compareStatus, true, kOnByStatus);
}

QList<std::shared_ptr<BuddyAccount>> Group::buddyAccountsOnlineViewSortedByName()
{
    if (isOfflineGroup())
        return acctsSortedUsingSelectorCached(&BuddyAccount::compareDisplayCaseInsensitive, false,
                                              kAllByName);
    return acctsSortedUsingSelectorCached(&BuddyAccount::compareDisplayCaseInsensitive, true, kOnByName);
}

std::int32_t Group::buddyAccountCountOnlineView() const
{
    return isOfflineGroup() ? buddyAccountCount() : onlineCount();
}

QString Group::nameAndOnlineCountString() const
{
    if (isOfflineGroup())
        return QStringLiteral("%1 (%2)").arg(name_).arg(buddyAccountCount());
    // Online members come before the total, as in "Friends (3/12)".
    return QStringLiteral("%1 (%2/%3)").arg(name_).arg(onlineCount()).arg(buddyAccountCount());
}

#pragma once

#include "model/BuddyAccount.h"
#include "model/GroupDataSource.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// One buddy-list section: a named roster group, or one of the virtual groups Offline, Unfiled
// and the all-contacts group (named Online). The registry asks each group concerned to look at a
// contact again after every change; the group applies its own membership rule. Sorted member
// lists, once asked for, are kept in order as members come, go and change: a member is moved to
// its place rather than the whole list sorted again, unless many changed before the next ask.
class Group : public GroupDataSource {
public:
    using Comparison = int (BuddyAccount::*)(const BuddyAccount&) const;

    Group(const QString& name, bool isVirtual);
    ~Group() override;
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    static QString offlineGroupName();
    static QString onlineGroupName();
    static QString unfiledGroupName();

    QString name() const override { return name_; }
    bool isVirtual() const { return virtual_; }
    bool isOfflineGroup() const;
    bool isAllActiveBuddiesGroup() const;
    bool isUnfiledGroup() const;
    // By name, ignoring case: negative, 0 or positive.
    int compareGroup(const Group& other) const;

    bool shouldBeInThisGroup(const BuddyAccount& contact) const;
    void updateBuddyAccount(const std::shared_ptr<BuddyAccount>& contact);
    void addBuddyAccount(const std::shared_ptr<BuddyAccount>& contact);
    void removeBuddyAccount(const std::shared_ptr<BuddyAccount>& contact);
    // Forgets the sorted lists: the next ask sorts again.
    void resetCache()
    {
        cachedSortedBuddyResults_.clear();
        changesSinceRead_ = 0;
    }
    bool containsBuddyAccount(const BuddyAccount& contact) const;

    std::int32_t buddyAccountCount() const override;
    std::int32_t onlineCount() const;
    // All members / the online members, by status.
    QList<std::shared_ptr<BuddyAccount>> buddyAccounts();
    QList<std::shared_ptr<BuddyAccount>> onlineBuddyAccounts();
    QList<std::shared_ptr<BuddyAccount>>
    acctsSortedUsingSelectorCached(Comparison comparison, bool onlineOnly, const QString& cacheKey);

    QList<std::shared_ptr<BuddyAccount>> buddyAccountsOnlineViewSortedByStatus() override;
    QList<std::shared_ptr<BuddyAccount>> buddyAccountsOnlineViewSortedByName() override;
    std::int32_t buddyAccountCountOnlineView() const override;
    QString nameAndOnlineCountString() const override;

private:
    // Virtual groups are told apart by their localized names, looked at once.
    enum class Kind { Named, Offline, AllBuddies, Unfiled, OtherVirtual };
    using Members = std::vector<std::shared_ptr<BuddyAccount>>;

    // Members are told apart by identity: the registry files one object per contact and hands
    // groups only filed ones. Each member records its positions in its own slot for this group.
    static BuddyAccount::GroupSlot* slotIn(BuddyAccount& contact, const Group* group);
    static const BuddyAccount::GroupSlot* slotIn(const BuddyAccount& contact, const Group* group);
    void dropOnline(BuddyAccount& contact, std::int32_t at);
    // The contact leaves every sorted list it was in and joins those it belongs in now, each at
    // its place.
    void resortMember(const std::shared_ptr<BuddyAccount>& contact, bool wasMember, bool wasOnline, bool isMember,
                      bool isOnline);

    struct Sorted {
        Comparison comparison = nullptr;
        bool onlineOnly = false;
        QList<std::shared_ptr<BuddyAccount>> members;
    };

    QString name_;
    Members buddyAccounts_;
    Members onlineBuddyAccounts_; // a subset of buddyAccounts_
    QHash<QString, Sorted> cachedSortedBuddyResults_;
    // Members moved into place since the lists were last asked for; past the bound the lists
    // are sorted again when next asked.
    int changesSinceRead_ = 0;
    static constexpr int kMovesBeforeSorting = 64;
    bool virtual_ = false;
    Kind kind_ = Kind::OtherVirtual;
};

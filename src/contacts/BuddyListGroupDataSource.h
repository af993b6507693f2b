#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

class Account;

using AccountList = QList<std::shared_ptr<Account>>;

// One section of a buddy list: its rows in the two orders, its counts and its title. Rows are
// contacts, or address-book persons standing for their contacts where meta contacts merge them.
// A list answered again without a change in between is the same list (it shares its data), so
// wrappers can tell a change by identity.
class BuddyListGroupDataSource {
public:
    virtual ~BuddyListGroupDataSource();

    virtual AccountList buddyAccountsOnlineViewSortedByStatus() = 0;
    virtual AccountList buddyAccountsOnlineViewSortedByName() = 0;
    // Every member.
    virtual std::int32_t buddyAccountCount() = 0;
    // The number of rows.
    virtual std::int32_t buddyAccountCountOnlineView() = 0;
    // The section title; null for none.
    virtual QString nameAndOnlineCountString() = 0;
    virtual QString name() = 0;

    // What merging meta contacts needs to know of a section. Every member, by status.
    virtual AccountList allMembers() { return buddyAccountsOnlineViewSortedByStatus(); }
    // The section lists who is offline (the Offline group, the offline half of a group).
    virtual bool isOfflineView() const { return false; }
    // An offline section leaves out whom a section beside it lists as online.
    virtual bool isListedOnline(Account& metaBuddy) const;
};

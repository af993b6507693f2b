/*
 * Declares the pure virtual interface through which a buddy-list section is read: its online
 * contacts in two orders, its counts and its texts.
 */
#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

class BuddyAccount;

// What a buddy-list section answers.
class GroupDataSource {
public:
    // Virtual, so deleting an implementation through a pointer to this base runs the
    // implementation's own destructor.
    virtual ~GroupDataSource();

    virtual QList<std::shared_ptr<BuddyAccount>> buddyAccountsOnlineViewSortedByStatus() = 0;
    virtual QList<std::shared_ptr<BuddyAccount>> buddyAccountsOnlineViewSortedByName() = 0;
    virtual std::int32_t buddyAccountCount() const = 0;
    virtual std::int32_t buddyAccountCountOnlineView() const = 0;
    // The section title.
    virtual QString nameAndOnlineCountString() const = 0;
    virtual QString name() const = 0;
};

#pragma once

#include "contacts/BuddyListGroupDataSource.h"

#include <memory>

// A section with meta contacts merged (setting "metaContact", read at every call): the contacts
// of one address-book person are listed once, as the person, and a person listed as online is
// not listed again among the offline ones. The merged lists are made again only when the
// wrapped section hands out a new list.
class MetaGroupAdaptor : public BuddyListGroupDataSource {
public:
    explicit MetaGroupAdaptor(std::shared_ptr<BuddyListGroupDataSource> wrapped);

    const std::shared_ptr<BuddyListGroupDataSource>& wrapped() const { return wrapped_; }

    AccountList buddyAccountsOnlineViewSortedByStatus() override;
    AccountList buddyAccountsOnlineViewSortedByName() override;
    std::int32_t buddyAccountCount() override;
    std::int32_t buddyAccountCountOnlineView() override;
    QString nameAndOnlineCountString() override;
    QString name() override { return wrapped_->name(); }
    AccountList allMembers() override;
    bool isOfflineView() const override { return wrapped_->isOfflineView(); }
    bool isListedOnline(Account& metaBuddy) const override { return wrapped_->isListedOnline(metaBuddy); }

private:
    void checkCache();
    AccountList filterForMetaBuddies(const AccountList& source) const;

    std::shared_ptr<BuddyListGroupDataSource> wrapped_;
    AccountList onlineViewByStatusCached_;
    AccountList onlineViewByNameCached_;
    AccountList allCached_;
    AccountList lastOnlineViewByStatusResult_;
    AccountList lastOnlineViewByNameResult_;
    AccountList lastAllResult_;
    bool cached_ = false;
};

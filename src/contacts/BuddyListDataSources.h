#pragma once

#include <memory>

class BuddyListDataSource;
class Group;
class UserAccount;

// The sources the list screens are made with, each wrapped to merge meta contacts.
class BuddyListDataSources {
public:
    static std::shared_ptr<BuddyListDataSource> allBuddiesDataSource();
    static std::shared_ptr<BuddyListDataSource> groupDataSource(const std::shared_ptr<Group>& group);
    static std::shared_ptr<BuddyListDataSource>
    accountDataSource(const std::shared_ptr<UserAccount>& account);
    static std::shared_ptr<BuddyListDataSource> favoritesDataSource();
};

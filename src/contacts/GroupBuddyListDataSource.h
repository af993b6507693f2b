#pragma once

#include "contacts/BuddyListDataSource.h"

#include <memory>

class Group;
class GroupWrapperDataSource;

// One roster group in two sections, its online members and its offline ones; nothing for a
// group without members. The grouping and offline settings do not apply.
class GroupBuddyListDataSource : public BuddyListDataSource {
public:
    explicit GroupBuddyListDataSource(std::shared_ptr<Group> group);

    const std::shared_ptr<Group>& group() const { return group_; }

    TabBarItem makeTabBarItem() override;
    QString title() override;
    Groups groupsForBuddyListGrouped(bool grouped, bool hideOffline) override;

private:
    std::shared_ptr<Group> group_;
    std::shared_ptr<GroupWrapperDataSource> online_;
    std::shared_ptr<GroupWrapperDataSource> offline_;
};

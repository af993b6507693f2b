/*
 * Splits one group into two sections by giving the same group to two wrappers that differ only in
 * their flag.
 */
#include "contacts/GroupBuddyListDataSource.h"

#include "contacts/GroupWrapperDataSource.h"
#include "model/Group.h"

// The wrappers are built from group_ because the parameter has been moved from by then; this
// relies on group_ being declared first.
GroupBuddyListDataSource::GroupBuddyListDataSource(std::shared_ptr<Group> group)
    : group_(std::move(group)), online_(std::make_shared<GroupWrapperDataSource>(group_, false)),
      offline_(std::make_shared<GroupWrapperDataSource>(group_, true))
{
}

TabBarItem GroupBuddyListDataSource::makeTabBarItem()
{
    return TabBarItem{title(), Image(), 299, TabBarItem::System::None};
}

QString GroupBuddyListDataSource::title()
{
    return group_->name();
}

BuddyListDataSource::Groups GroupBuddyListDataSource::groupsForBuddyListGrouped(bool, bool)
{
    // A group that has members but none online still gives both sections.
    if (group_->buddyAccountCount() == 0)
        return {};
    return {online_, offline_};
}

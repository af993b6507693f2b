#pragma once

#include "contacts/BuddyListDataSource.h"

#include <QHash>

#include <memory>

class Group;
class ModelGroupDataSource;

// The whole contact list: the groups with an online member (then Unfiled, then Offline), or,
// ungrouped, all contacts and Offline.
class AllBuddiesDataSource : public BuddyListDataSource {
public:
    TabBarItem makeTabBarItem() override;
    QString title() override;
    Groups groupsForBuddyListGrouped(bool grouped, bool hideOffline) override;

private:
    // One section per model group for the source's life, so unchanged groups keep their rows.
    QHash<const Group*, std::shared_ptr<ModelGroupDataSource>> sections_;
};

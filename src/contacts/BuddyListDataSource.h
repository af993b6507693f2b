#pragma once

#include "contacts/BuddyListGroupDataSource.h"
#include "contacts/TabBarItem.h"

#include <QList>
#include <QString>

#include <memory>

// What a buddy list screen shows: its title and its sections for the grouping and offline
// settings. An empty answer means nothing to show.
class BuddyListDataSource {
public:
    using Groups = QList<std::shared_ptr<BuddyListGroupDataSource>>;

    virtual ~BuddyListDataSource();

    virtual TabBarItem makeTabBarItem() = 0;
    virtual QString title() = 0;
    virtual Groups groupsForBuddyListGrouped(bool grouped, bool hideOffline) = 0;
};

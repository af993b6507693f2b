#pragma once

#include "contacts/BuddyListDataSource.h"

#include <QHash>

#include <memory>

class MetaGroupAdaptor;

// Any source with meta contacts merged in each of its sections.
class MetaBuddiesDataSource : public BuddyListDataSource {
public:
    explicit MetaBuddiesDataSource(std::shared_ptr<BuddyListDataSource> delegate);

    const std::shared_ptr<BuddyListDataSource>& delegate() const { return delegate_; }

    TabBarItem makeTabBarItem() override { return delegate_->makeTabBarItem(); }
    QString title() override { return delegate_->title(); }
    Groups groupsForBuddyListGrouped(bool grouped, bool hideOffline) override;

private:
    std::shared_ptr<BuddyListDataSource> delegate_;
    // A section the wrapped source answers again keeps its merged lists.
    QHash<const BuddyListGroupDataSource*, std::shared_ptr<MetaGroupAdaptor>> adaptors_;
};

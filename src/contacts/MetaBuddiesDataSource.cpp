/*
 * Asks the wrapped source for its sections and returns each inside a MetaGroupAdaptor, in the same
 * order. Adaptors are kept from one call to the next by section address, so their merged lists
 * survive a refresh.
 */
#include "contacts/MetaBuddiesDataSource.h"

#include "contacts/MetaGroupAdaptor.h"

MetaBuddiesDataSource::MetaBuddiesDataSource(std::shared_ptr<BuddyListDataSource> delegate)
    : delegate_(std::move(delegate))
{
}

BuddyListDataSource::Groups MetaBuddiesDataSource::groupsForBuddyListGrouped(bool grouped, bool hideOffline)
{
    const Groups wrapped = delegate_->groupsForBuddyListGrouped(grouped, hideOffline);
    QHash<const BuddyListGroupDataSource*, std::shared_ptr<MetaGroupAdaptor>> kept;
    Groups groups;
    groups.reserve(wrapped.size());
    for (const std::shared_ptr<BuddyListGroupDataSource>& group : wrapped) {
        std::shared_ptr<MetaGroupAdaptor> adaptor = adaptors_.value(group.get());
        // The key is only an address: the adaptor must wrap this very section.
        if (adaptor == nullptr || adaptor->wrapped() != group)
            adaptor = std::make_shared<MetaGroupAdaptor>(group);
        kept.insert(group.get(), adaptor);
        groups.append(adaptor);
    }
    // Only the adaptors used in this call are kept, so those of vanished sections are let go.
    adaptors_ = std::move(kept);
    return groups;
}

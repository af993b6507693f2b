/*
 * Supplies the contact list with its sections, asking the user model for groups on each call and
 * wrapping each group in a section object. Sections are remembered by group pointer between calls,
 * so a group that is still present gets the same section back.
 */
#include "contacts/AllBuddiesDataSource.h"

#include "contacts/ModelGroupDataSource.h"
#include "foundation/Util.h"
#include "model/Group.h"
#include "model/User.h"

TabBarItem AllBuddiesDataSource::makeTabBarItem()
{
    return TabBarItem{Util::localizedString(QStringLiteral("title.buddy.list"), QStringLiteral("Buddy List")),
                      Image::named(QStringLiteral("tab_buddies.png")), 1, TabBarItem::System::None};
}

QString AllBuddiesDataSource::title()
{
    return Util::localizedString(QStringLiteral("title.all.buddies"), QStringLiteral("All Buddies"));
}

BuddyListDataSource::Groups AllBuddiesDataSource::groupsForBuddyListGrouped(bool grouped, bool hideOffline)
{
    const QList<std::shared_ptr<Group>> model = grouped ? user().groupsByGroupWithOfflineOption(hideOffline)
                                                        : user().groupsNoneWithOfflineOption(hideOffline);
    QHash<const Group*, std::shared_ptr<ModelGroupDataSource>> kept;
    Groups groups;
    groups.reserve(model.size());
    for (const std::shared_ptr<Group>& group : model) {
        std::shared_ptr<ModelGroupDataSource> section = sections_.value(group.get());
        if (section == nullptr)
            section = std::make_shared<ModelGroupDataSource>(group);
        kept.insert(group.get(), section);
        groups.append(section);
    }
    // Only groups in this result stay remembered: after A and B, a call giving B and C reuses B,
    // makes C and drops A.
    sections_ = std::move(kept);
    return groups;
}

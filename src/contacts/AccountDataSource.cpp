/*
 * Lists the contacts of one account for the buddy list and supplies its tab item. Each call takes
 * the user's current sections and wraps them in new AccountGroupAdaptor objects, so the result is
 * a snapshot.
 */
#include "contacts/AccountDataSource.h"

#include "contacts/AccountGroupAdaptor.h"
#include "model/Group.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "shell/ImageHelpers.h"
#include "shell/ServiceIcons.h"

AccountDataSource::AccountDataSource(std::shared_ptr<UserAccount> account) : userAccount_(std::move(account))
{
}

TabBarItem AccountDataSource::makeTabBarItem()
{
    const Image image = ImageHelpers::imageScaledKeepingAspectRatioForSize(
        ServiceIcons::serviceImage48x(userAccount_.get()), QSizeF(24, 24));
    return TabBarItem{title(), image, 99, TabBarItem::System::None};
}

QString AccountDataSource::title()
{
    return userAccount_->display();
}

BuddyListDataSource::Groups AccountDataSource::groupsForBuddyListGrouped(bool grouped, bool hideOffline)
{
    const QList<std::shared_ptr<Group>> model = grouped ? user().groupsByGroupWithOfflineOption(hideOffline)
                                                        : user().groupsNoneWithOfflineOption(hideOffline);
    Groups groups;
    for (const std::shared_ptr<Group>& group : model) {
        auto adaptor = std::make_shared<AccountGroupAdaptor>(group, userAccount_);
        // The adaptor is built before the test because the count that matters is this account's: a
        // section of five contacts, none of them from this account, counts 0.
        if (adaptor->buddyAccountCount() > 0 || group->isOfflineGroup())
            groups.append(adaptor);
    }
    return groups;
}

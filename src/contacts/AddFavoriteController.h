#pragma once

#include "contacts/BuddyListGroupsController.h"
#include "platform/ui/NavigationController.h"
#include "screenkit/AccountTileActionDelegate.h"

#include <memory>

class BuddyListController;

// Picks a contact to add to the favorites: the groups navigator in a modal stack of its own,
// every list in it adding the tapped contact and closing the picker.
class AddFavoriteController : public BuddyListGroupsController,
                              public AccountTileActionDelegate,
                              public NavigationControllerDelegate {
public:
    AddFavoriteController();
    ~AddFavoriteController() override;

    // Made, shown over the parent with the all-contacts list on top, and kept by its stack.
    static std::shared_ptr<AddFavoriteController> initWithParentAndLaunch(ViewController& parent);

    void launchAllBuddies() override;
    void launchAllBuddies(bool animated);
    void launchGroup(const std::shared_ptr<Group>& group) override;
    void launchAccount(const std::shared_ptr<UserAccount>& account) override;
    void doClose();

    void navigationControllerWillShowViewController(NavigationController* navigationController,
                                                    ViewController* viewController, bool animated) override;

    void onMainAction(const std::shared_ptr<Account>& account, AccountTile* fromView) override;
    void onAccessoryAction(const std::shared_ptr<Account>& account, AccountTile* fromView) override;
    bool hideAccessoryAction() override { return true; }

private:
    void pushDecorated(const std::shared_ptr<BuddyListController>& list, bool animated);

    std::weak_ptr<ViewController> parent_;
};

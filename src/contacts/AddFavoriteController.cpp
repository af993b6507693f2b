/*
 * Runs a modal picker whose lists report taps back to it: a tap on a contact adds it to the user's
 * favorites and closes the picker. The picker is both the root screen of its own navigation stack
 * and that stack's delegate. Each list it opens passes through pushDecorated, which makes the
 * picker the list's action delegate and gives the list the prompt and Cancel button. Choosing and
 * cancelling both end in doClose, which asks the presenting screen to dismiss the stack.
 */
#include "contacts/AddFavoriteController.h"

#include "contacts/BuddyListController.h"
#include "contacts/BuddyListDataSources.h"
#include "foundation/Util.h"
#include "model/Account.h"
#include "model/BuddyAccount.h"
#include "model/User.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "shell/EditScreenCloser.h"
#include "shell/PelluneNavigationController.h"
#include "shell/ServerEventHub.h"

// The picker hears its lists' taps: they open no details of their own.
AddFavoriteController::AddFavoriteController() : BuddyListGroupsController(nullptr) {}

AddFavoriteController::~AddFavoriteController() = default;

std::shared_ptr<AddFavoriteController> AddFavoriteController::initWithParentAndLaunch(ViewController& parent)
{
    auto picker = std::make_shared<AddFavoriteController>();
    // Held weakly, since the parent presents the stack and the stack keeps the picker.
    picker->parent_ = parent.weak_from_this();
    const std::shared_ptr<PelluneNavigationController> stack =
        EditScreenCloser::navigationControllerPelluneStyle(picker);
    stack->setDelegate(picker.get());
    // The root screen is decorated by hand, before the stack is presented.
    picker->navigationControllerWillShowViewController(stack.get(), picker.get(), false);
    // Pushed without animation before presenting, so the stack slides in with the full list
    // already on top and the groups one step back.
    picker->launchAllBuddies(false);
    parent.presentModalViewController(stack, true);
    return picker;
}

void AddFavoriteController::pushDecorated(const std::shared_ptr<BuddyListController>& list, bool animated)
{
    list->setActionDelegate(std::static_pointer_cast<AddFavoriteController>(shared_from_this()));
    list->setHideSearchBarOnView(false);
    // The stack tells its delegate only about screens it shows after it is on screen itself.
    navigationControllerWillShowViewController(navigationController(), list.get(), animated);
    if (NavigationController* stack = navigationController())
        stack->pushViewController(list, animated);
}

void AddFavoriteController::launchAllBuddies()
{
    launchAllBuddies(true);
}

void AddFavoriteController::launchAllBuddies(bool animated)
{
    pushDecorated(std::make_shared<BuddyListController>(BuddyListDataSources::allBuddiesDataSource(), nullptr),
                  animated);
}

void AddFavoriteController::launchGroup(const std::shared_ptr<Group>& group)
{
    pushDecorated(std::make_shared<BuddyListController>(BuddyListDataSources::groupDataSource(group), nullptr), true);
}

void AddFavoriteController::launchAccount(const std::shared_ptr<UserAccount>& account)
{
    pushDecorated(std::make_shared<BuddyListController>(BuddyListDataSources::accountDataSource(account), nullptr), true);
}

// Reads neither the stack nor the animation flag, so pushDecorated may call it with a null stack.
// A second call for the same screen only sets the prompt again and replaces the button.
void AddFavoriteController::navigationControllerWillShowViewController(NavigationController*,
                                                                       ViewController* viewController, bool)
{
    if (viewController == nullptr)
        return;
    NavigationItem* item = viewController->navigationItem();
    item->setPrompt(Util::localizedString(QStringLiteral("prompt.favorites.add"),
                                          QStringLiteral("Choose a buddy to add to favorites")));
    item->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, [this](BarButtonItem*) { doClose(); }, lifetime()));
}

void AddFavoriteController::doClose()
{
    if (auto parent = parent_.lock())
        parent->dismissModalViewController(true);
}

// A missing account, or one without a contact for chat, adds nothing but still closes the picker.
// The notification goes out after the add, so listeners that reread the favorites find the new
// one.
void AddFavoriteController::onMainAction(const std::shared_ptr<Account>& account, AccountTile*)
{
    const std::shared_ptr<BuddyAccount> contact = account ? account->buddyAccountForChat() : nullptr;
    if (contact) {
        user().addFavoriteBuddyAccount(contact);
        BuddyListChangeNotification.post();
    }
    doClose();
}

void AddFavoriteController::onAccessoryAction(const std::shared_ptr<Account>& account, AccountTile* fromView)
{
    onMainAction(account, fromView);
}

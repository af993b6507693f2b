#include "shell/EditScreenCloser.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ViewController.h"
#include "shell/PelluneNavigationController.h"
#include "shell/PopoveredNav.h"

namespace {

bool isFirstOfItsStack(const ViewController& controller)
{
    const NavigationController* nav = controller.navigationController();
    return nav != nullptr && !nav->viewControllers().empty() &&
           nav->viewControllers().front().get() == &controller;
}

} // namespace

void EditScreenCloser::closeEditViewControllerForModal(ViewController& controller,
                                                       bool dismissModalOnlyIfRoot)
{
    const bool mayDismiss = !dismissModalOnlyIfRoot || isFirstOfItsStack(controller);
    if (PopoverController* popover = PopoveredNav::currentPopover(controller);
        popover != nullptr && mayDismiss) {
        popover->dismissPopover(true);
        return;
    }
    NavigationController* nav = controller.navigationController();
    if (isEditViewControllerModal(controller) && mayDismiss) {
        nav->dismissModalViewController(true);
        return;
    }
    // Only the screen itself goes: one that is no longer on top (closed already, or covered by
    // another) leaves the stack as it is.
    if (nav != nullptr && nav->topViewController() == &controller)
        nav->popViewController(true);
}

bool EditScreenCloser::isEditViewControllerModal(const ViewController& controller)
{
    const NavigationController* nav = controller.navigationController();
    if (nav == nullptr || nav->parentViewController() == nullptr)
        return false;
    // The presentation must be the editor's own: a container that presents something else
    // is no reason to dismiss.
    return nav->parentViewController()->modalViewController() == nav;
}

std::shared_ptr<PelluneNavigationController>
EditScreenCloser::navigationControllerPelluneStyle(const std::shared_ptr<ViewController>& root)
{
    return std::make_shared<PelluneNavigationController>(root);
}

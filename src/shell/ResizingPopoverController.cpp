#include "shell/ResizingPopoverController.h"

#include "shell/PopoverControllerPelluneCategory.h"

#include <cmath>

ResizingPopoverController::ResizingPopoverController(
    const std::shared_ptr<NavigationController>& navigationController)
    : PopoverController(navigationController), navigation_(navigationController)
{
    navigationController->setDelegate(this);
}

ResizingPopoverController::~ResizingPopoverController()
{
    // The navigation controller may outlive its popover; it must not call a dead delegate.
    if (auto nav = navigation_.lock(); nav && nav->delegate() == this)
        nav->setDelegate(nullptr);
}

void ResizingPopoverController::navigationControllerWillShowViewController(
    NavigationController* navigationController, ViewController* viewController, bool)
{
    if (isPopoverVisible() && navigationController == contentViewController() && viewController != nullptr)
        PopoverControllerPelluneCategory::updateContentSizeForViewControllerInPopover(*viewController);
}

void ResizingPopoverController::navigationControllerDidShowViewController(
    NavigationController* navigationController, ViewController* viewController, bool)
{
    if (!isPopoverVisible() || navigationController != contentViewController() || viewController == nullptr)
        return;
    // A table loads its rows as it appears, after willShow: its size is known only now.
    PopoverControllerPelluneCategory::updateContentSizeForViewControllerInPopover(*viewController);
    const QSizeF size = viewController->contentSizeForViewInPopover();
    setPopoverContentSize(
        QSizeF(size.width(), size.height() + navigationController->navigationBar()->frame().height()), false);
}

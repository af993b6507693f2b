#pragma once

#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"

#include <memory>

// A popover around a navigation controller whose navigation delegate it is for its whole life:
// it takes the size of every screen pushed or popped, and its screens find it
// (PopoveredNav::currentPopover).
class ResizingPopoverController : public PopoverController, public NavigationControllerDelegate {
public:
    explicit ResizingPopoverController(const std::shared_ptr<NavigationController>& navigationController);
    ~ResizingPopoverController() override;

    void navigationControllerWillShowViewController(NavigationController* navigationController,
                                                    ViewController* viewController, bool animated) override;
    void navigationControllerDidShowViewController(NavigationController* navigationController,
                                                   ViewController* viewController, bool animated) override;

private:
    std::weak_ptr<NavigationController> navigation_;
};

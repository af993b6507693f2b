/*
 * Finds the popover around a screen and passes keyboard notices on to screens. A notice goes to
 * the controller's own hooks or else to the defaults, which move a scroll view's insets unless the
 * screen is found in a visible popover.
 */
#include "shell/PopoveredNav.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ScrollView.h"
#include "shell/KeyboardGeometry.h"
#include "shell/KeyboardHooks.h"

PopoverController* PopoveredNav::currentPopover(const ViewController& controller)
{
    const auto* nav = dynamic_cast<const NavigationController*>(&controller);
    if (nav == nullptr)
        nav = controller.navigationController();
    if (nav == nullptr)
        return nullptr;
    auto* popover = dynamic_cast<PopoverController*>(nav->delegate());
    return popover != nullptr && popover->isPopoverVisible() ? popover : nullptr;
}

namespace {

void repositionInsets(ViewController& controller, bool keyboardUp)
{
    auto* scrollView = dynamic_cast<ScrollView*>(controller.view().get());
    // The cast also fails for a screen whose list is only a subview, so the insets of such a list
    // stay as they are.
    if (scrollView == nullptr || PopoveredNav::currentPopover(controller) != nullptr)
        return;
    KeyboardGeometry::repositionScrollViewInsetsWithKeyboardUp(keyboardUp, *scrollView, &controller);
}

} // namespace

void PopoveredNav::onKeyboardDidShow(ViewController& controller)
{
    repositionInsets(controller, true);
}

void PopoveredNav::onKeyboardDidHide(ViewController& controller)
{
    repositionInsets(controller, false);
}

void PopoveredNav::tell(ViewController* controller, KeyboardNotice notice)
{
    if (controller == nullptr)
        return;
    // A controller with hooks gets all four notices and none of the defaults, so its hooks must
    // move the insets themselves where that is wanted.
    if (auto* hooks = dynamic_cast<KeyboardHooks*>(controller)) {
        switch (notice) {
        case KeyboardNotice::WillShow:
            hooks->onKeyboardWillShow();
            break;
        case KeyboardNotice::DidShow:
            hooks->onKeyboardDidShow();
            break;
        case KeyboardNotice::WillHide:
            hooks->onKeyboardWillHide();
            break;
        case KeyboardNotice::DidHide:
            hooks->onKeyboardDidHide();
            break;
        }
        return;
    }
    // Insets move only once the keyboard has finished; the two Will notices end here without
    // effect.
    if (notice == KeyboardNotice::DidShow)
        onKeyboardDidShow(*controller);
    else if (notice == KeyboardNotice::DidHide)
        onKeyboardDidHide(*controller);
}

/*
 * Answers rotation and keyboard events for screens without a table by forwarding to static
 * helpers, passing itself to the keyboard ones and keeping no state.
 */
#include "shell/UIViewPelluneController.h"

#include "shell/PopoveredNav.h"
#include "shell/UIViewControllerPelluneCategory.h"

bool UIViewPelluneController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    return UIViewControllerPelluneCategory::shouldDefaultAutorotate(orientation);
}

void UIViewPelluneController::onKeyboardDidShow()
{
    PopoveredNav::onKeyboardDidShow(*this);
}

void UIViewPelluneController::onKeyboardDidHide()
{
    PopoveredNav::onKeyboardDidHide(*this);
}

/*
 * Gives table screens their rotation answer and keyboard reactions by forwarding each override to
 * a shared static helper, with the controller passing itself to the keyboard ones, so no state is
 * kept here.
 */
#include "shell/UITableViewPelluneController.h"

#include "shell/PopoveredNav.h"
#include "shell/UIViewControllerPelluneCategory.h"

UITableViewPelluneController::UITableViewPelluneController(TableViewStyle style) : TableViewController(style)
{
}

bool UITableViewPelluneController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    return UIViewControllerPelluneCategory::shouldDefaultAutorotate(orientation);
}

void UITableViewPelluneController::onKeyboardDidShow()
{
    PopoveredNav::onKeyboardDidShow(*this);
}

void UITableViewPelluneController::onKeyboardDidHide()
{
    PopoveredNav::onKeyboardDidHide(*this);
}

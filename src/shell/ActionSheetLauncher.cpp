/*
 * Shows an action sheet after posting the launching notice, in that order, so that popovers
 * closing on the notice are dealt with before the sheet appears. The overloads with a sender fall
 * back to the key window when it is null.
 */
#include "shell/ActionSheetLauncher.h"

#include "platform/core/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "shell/PopoverControllerPelluneCategory.h"

void ActionSheetLauncher::showActionSheet(ActionSheet& sheet, BarButtonItem* sender)
{
    if (sender == nullptr) {
        // Returns before the post below, as this overload posts the notice itself; otherwise it
        // would go out twice.
        showActionSheet(sheet);
        return;
    }
    PellunePopoverLaunchingNotification.post(&sheet);
    sheet.showFromBarButtonItem(sender, true);
}

void ActionSheetLauncher::showActionSheet(ActionSheet& sheet, View* sender)
{
    if (sender == nullptr) {
        showActionSheet(sheet);
        return;
    }
    // Taken before the notice closes a popover the sender may be in.
    const PopoverAnchor anchor = PopoverController::anchorOutsidePopovers(sender->bounds(), sender);
    PellunePopoverLaunchingNotification.post(&sheet);
    // The anchor holds its item and view weakly, so they are locked only now, after the notice. If
    // neither is left, no sheet is shown.
    if (const std::shared_ptr<BarButtonItem> item = anchor.item.lock())
        sheet.showFromBarButtonItem(item.get(), true);
    else if (const std::shared_ptr<View> view = anchor.view.lock())
        sheet.showFromRect(anchor.rect, view.get(), true);
}

void ActionSheetLauncher::showActionSheet(ActionSheet& sheet)
{
    PellunePopoverLaunchingNotification.post(&sheet);
    sheet.showInView(Window::keyWindow());
}

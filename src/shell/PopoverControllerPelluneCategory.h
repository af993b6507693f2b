#pragma once

#include "platform/core/Notice.h"
#include "platform/ui/ControllerTypes.h"

#include <QLatin1String>
#include <QRectF>

#include <memory>

class BarButtonItem;
class NavigationController;
class PopoverController;
class View;
class ViewController;

// Posted with the popover or action sheet as object before it shows; open popovers close on it.
inline constexpr Notice<> PellunePopoverLaunchingNotification("PellunePopoverLaunching");

// Every popover is announced before it opens and fits itself to its content, 320 points wide.
class PopoverControllerPelluneCategory {
public:
    static constexpr qreal kPopoverWidth = 320;
    // What a screen that is no scroll view, or has no content, asks for.
    static constexpr qreal kDefaultPreferredHeight = 420;

    // A popover that resizes on every push and pop of the navigation controller it shows.
    static std::shared_ptr<PopoverController> initWithNavigationControllerAndResizeContentView(
        const std::shared_ptr<NavigationController>& navigationController);

    static void presentPopoverFromBarButtonItemAndUpdateContentSize(
        PopoverController& popover, BarButtonItem* item,
        PopoverArrowDirections directions = PopoverArrowDirectionAny);
    static void
    presentPopoverFromRectAndUpdateContentSize(PopoverController& popover, const QRectF& rect, View* view,
                                               PopoverArrowDirections directions = PopoverArrowDirectionAny);
    // Announced and shown; the content size is left as it is.
    static void presentPopoverFromBarButtonItemAndFireNotification(PopoverController& popover,
                                                                   BarButtonItem* item);

    static void refreshContentSizeAnimated(PopoverController& popover, bool animated);
    static qreal preferredHeight(ViewController& controller);
    static void updateContentSizeForViewControllerInPopover(ViewController& controller);
    // Answers whether there was a popover to close.
    static bool closePopoverForContentViewController(const ViewController& controller);

private:
    static void announce(PopoverController& popover);
    static void fitContent(PopoverController& popover);
};

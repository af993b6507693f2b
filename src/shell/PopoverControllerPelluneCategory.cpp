/*
 * Opens popovers and sizes them to the screen they hold. The three present methods announce the
 * popover first, so that others can close before it shows, and then present it; two of them go on
 * to measure the screen and hand it the size it wants. All measuring runs through preferredHeight,
 * which looks for a scroll view and falls back on a fixed height. refreshContentSizeAnimated sizes
 * the popover itself instead, with the navigation bar counted in.
 */
#include "shell/PopoverControllerPelluneCategory.h"

#include "foundation/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ScrollView.h"
#include "shell/PopoveredNav.h"
#include "shell/ResizingPopoverController.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<PopoverController>
PopoverControllerPelluneCategory::initWithNavigationControllerAndResizeContentView(
    const std::shared_ptr<NavigationController>& navigationController)
{
    return std::make_shared<ResizingPopoverController>(navigationController);
}

void PopoverControllerPelluneCategory::announce(PopoverController& popover)
{
    PellunePopoverLaunchingNotification.post(&popover);
}

void PopoverControllerPelluneCategory::fitContent(PopoverController& popover)
{
    ViewController* content = popover.contentViewController();
    // The size belongs to the screen on top, not to the navigation controller around it; with no
    // screen on the stack there is nothing to fit.
    if (auto* nav = dynamic_cast<NavigationController*>(content))
        content = nav->topViewController();
    if (content == nullptr)
        return;
    content->view();
    updateContentSizeForViewControllerInPopover(*content);
}

void PopoverControllerPelluneCategory::presentPopoverFromBarButtonItemAndUpdateContentSize(
    PopoverController& popover, BarButtonItem* item, PopoverArrowDirections directions)
{
    announce(popover);
    popover.presentPopoverFromBarButtonItem(item, directions, true);
    fitContent(popover);
}

void PopoverControllerPelluneCategory::presentPopoverFromRectAndUpdateContentSize(
    PopoverController& popover, const QRectF& rect, View* view, PopoverArrowDirections directions)
{
    announce(popover);
    popover.presentPopoverFromRect(rect, view, directions, true);
    fitContent(popover);
}

void PopoverControllerPelluneCategory::presentPopoverFromBarButtonItemAndFireNotification(
    PopoverController& popover, BarButtonItem* item)
{
    announce(popover);
    popover.presentPopoverFromBarButtonItem(item, PopoverArrowDirectionAny, true);
}

void PopoverControllerPelluneCategory::refreshContentSizeAnimated(PopoverController& popover, bool animated)
{
    ViewController* content = popover.contentViewController();
    qreal barHeight = 0;
    if (auto* nav = dynamic_cast<NavigationController*>(content)) {
        // The popover's own size takes in the bar, while the size set on a screen by
        // updateContentSizeForViewControllerInPopover leaves it out. A bar of 44.5 counts as 44,
        // and a screen wanting 300 below it gives 344.
        barHeight = std::trunc(nav->navigationBar()->frame().height());
        content = nav->topViewController();
    }
    if (content == nullptr)
        return;
    popover.setPopoverContentSize(QSizeF(kPopoverWidth, std::trunc(preferredHeight(*content) + barHeight)),
                                  animated);
}

qreal PopoverControllerPelluneCategory::preferredHeight(ViewController& controller)
{
    View* view = controller.view().get();
    auto* scrollView = dynamic_cast<ScrollView*>(view);
    qreal around = 0;
    if (scrollView == nullptr) {
        // A screen whose list is one of its subviews: the list's content and what lies beside it.
        qreal largest = 0;
        // The largest visible list by frame area stands for the screen: one of 320 by 300 wins
        // over one of 320 by 44. A list without area is passed over, and of two equal ones the
        // first stays.
        for (const std::shared_ptr<View>& sub : view->subviews()) {
            auto* candidate = dynamic_cast<ScrollView*>(sub.get());
            const qreal area = sub->frame().width() * sub->frame().height();
            if (candidate != nullptr && !candidate->isHidden() && area > largest) {
                largest = area;
                scrollView = candidate;
            }
        }
        // In a view 480 high whose list is 400 high, 80 goes to what lies beside the list. A list
        // taller than its view adds nothing.
        if (scrollView != nullptr)
            around = std::max<qreal>(0, view->bounds().height() - scrollView->frame().height());
    }
    // A list still empty gets the fixed height too, or the popover would shrink to little more
    // than the insets.
    if (scrollView == nullptr || scrollView->contentSize().height() <= 0)
        return kDefaultPreferredHeight;
    const EdgeInsets insets = scrollView->contentInset();
    Log::debug([&] {
        return QStringLiteral("contentSize: {%1, %2}, contentInsets: {%3, %4, %5, %6}")
            .arg(scrollView->contentSize().width())
            .arg(scrollView->contentSize().height())
            .arg(insets.top)
            .arg(insets.left)
            .arg(insets.bottom)
            .arg(insets.right);
    });
    return around + scrollView->contentSize().height() + insets.top + insets.bottom;
}

void PopoverControllerPelluneCategory::updateContentSizeForViewControllerInPopover(ViewController& controller)
{
    controller.setContentSizeForViewInPopover(QSizeF(kPopoverWidth, preferredHeight(controller)));
}

bool PopoverControllerPelluneCategory::closePopoverForContentViewController(const ViewController& controller)
{
    // The lookup takes a screen or its navigation controller, so either can ask to be closed.
    PopoverController* popover = PopoveredNav::currentPopover(controller);
    if (popover == nullptr)
        return false;
    popover->dismissPopover(true);
    return true;
}

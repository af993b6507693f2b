#pragma once

#include "platform/core/Lifetime.h"
#include "platform/ui/ControllerTypes.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/ViewController.h"

#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BarButtonItem;
class DimmingView;
class PopoverController;
class View;

// What a popover asks and tells about a tap outside it. Dismissals from code are not reported.
class PopoverControllerDelegate {
public:
    virtual ~PopoverControllerDelegate() = default;
    virtual bool popoverControllerShouldDismissPopover(PopoverController* popoverController) { return true; }
    virtual void popoverControllerDidDismissPopover(PopoverController* popoverController) {}
};

// Shows a controller's view in a panel on the window's overlay with an arrow pointing at a bar
// button item or a rectangle in a view. Its size is the content size set on it, else the
// content controller's contentSizeForViewInPopover (for a navigation controller: its top
// controller's, with the bar's height added), cut to what the window has room for: a popover
// is never taller or wider than the window. The arrow points the first permitted way that
// leaves room for the whole popover (up, down, left, right), else up or down where there is
// more room, else left or right; without room anywhere it is centred on its anchor.
//
// One popover shows at a time: presenting one dismisses the other. A tap outside it (except on
// the pass-through views, to which the bar of a bar button item is added) asks the delegate,
// dismisses it and tells the delegate; the tap goes no further. A visible popover keeps itself
// alive; its content hears of appearing and disappearing.
class PopoverController : public std::enable_shared_from_this<PopoverController> {
public:
    using Ptr = std::shared_ptr<PopoverController>;

    static constexpr qreal kScreenMargin = 10;
    static constexpr double kAnimationDuration = 0.2;

    explicit PopoverController(const ViewController::Ptr& contentViewController);
    virtual ~PopoverController();
    PopoverController(const PopoverController&) = delete;
    PopoverController& operator=(const PopoverController&) = delete;

    // The one showing now, if any.
    static PopoverController* visiblePopover();

    ViewController* contentViewController() const { return content_.get(); }
    void setContentViewController(const ViewController::Ptr& controller, bool animated = false);
    QSizeF popoverContentSize() const;
    void setPopoverContentSize(const QSizeF& size, bool animated = false);
    bool isPopoverVisible() const { return visible_; }
    // The way the arrow points now; unknown while hidden, 0 for none.
    PopoverArrowDirection popoverArrowDirection() const;
    PopoverControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(PopoverControllerDelegate* delegate) { delegate_ = delegate; }
    void setPassthroughViews(const std::vector<std::shared_ptr<View>>& views);

    // The item must be on a bar in a window.
    void presentPopoverFromBarButtonItem(BarButtonItem* item, PopoverArrowDirections directions,
                                         bool animated);
    // No permitted direction shows the popover centred on the rectangle without an arrow.
    void presentPopoverFromRect(const QRectF& rect, View* view, PopoverArrowDirections directions,
                                bool animated);
    void dismissPopover(bool animated);
    // A place inside a popover stands for what that popover points at (again and again for a
    // popover shown from one): a popover or sheet shown from a view in another closes that one,
    // so it points where that one did. To be asked before that one closes.
    static PopoverAnchor anchorOutsidePopovers(const QRectF& rect, View* view);

    // For owners that must hear of every dismissal, also from code (a sheet shown in it).
    void setDismissHandler(std::function<void()> handler) { dismissHandler_ = std::move(handler); }
    // The panel on screen while visible, for tests and screenshots.
    PopoverView* popoverView() const { return panel_.get(); }

private:
    friend class ViewController;

    using Anchor = PopoverAnchor;

    // The one showing now.
    static PopoverController*& visibleRef();
    static Anchor resolved(Anchor anchor, const PopoverView* own);
    void present(Anchor anchor, PopoverArrowDirections directions, bool animated);
    void layoutPopover();
    // The content's view into the panel, sized to it.
    void placeContent();
    void updatePassthrough();
    QSizeF derivedContentSize() const;
    void tappedOutside();
    // From the content controller, or one its navigation controller shows.
    void contentSizeChanged(ViewController* controller);

    ViewController::Ptr content_;
    std::optional<QSizeF> size_;
    PopoverControllerDelegate* delegate_ = nullptr;
    std::vector<std::weak_ptr<View>> passthrough_;
    std::function<void()> dismissHandler_;
    bool visible_ = false;
    Anchor anchor_;
    QRectF lastAnchorRect_; // window coordinates
    PopoverArrowDirections permitted_ = PopoverArrowDirectionAny;
    std::shared_ptr<DimmingView> host_;
    std::shared_ptr<PopoverView> panel_;
    Ptr self_; // while visible
    Lifetime lifetime_;
};

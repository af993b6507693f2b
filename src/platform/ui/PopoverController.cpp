/*
 * Shows a controller's view in a panel with an arrow to an anchor, above the rest of the window,
 * and takes it down again. Both present methods build an anchor and meet in present(), which makes
 * the host and panel, places the content and starts the appearance calls. layoutPopover() then
 * works out the frame anew whenever the host, size or anchor changes. Taps outside and Escape go
 * through tappedOutside(), which asks the delegate, and end in dismissPopover(). While shown, the
 * popover owns itself through self_, so a caller need not keep it.
 */
#include "platform/ui/PopoverController.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/Tunable.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/DimmingView.h"
#include "platform/ui/KeyRouter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/OverlayTier.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The one popover that is up, by reference so that callers can set it. Whoever clears it first
// checks that it is still theirs, as another popover may hold the place by then.
PopoverController*& visibleRef()
{
    static PopoverController* visible = nullptr;
    // A test's popover left up is not the next test's to close: its content may be long gone.
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(visible);
    return visible;
}

// Takes the content's view out of a panel that is going, and tells the content it has gone.
void finishDismissal(const std::shared_ptr<DimmingView>& host, const std::shared_ptr<PopoverView>& panel,
                     const ViewController::Ptr& content)
{
    if (content) {
        // The fade may have given the content time to move to another parent, or into a new panel.
        // Its view is then no longer this panel's to remove.
        if (content->isViewLoaded() && content->view()->superview() == panel->contentArea())
            content->view()->removeFromSuperview();
        content->endAppearanceTransition();
    }
    host->removeFromSuperview();
}

} // namespace

PopoverController::PopoverController(const ViewController::Ptr& contentViewController)
    : content_(contentViewController)
{
}

PopoverController::~PopoverController()
{
    if (visibleRef() == this)
        visibleRef() = nullptr;
    // The content can outlive the popover, so its back pointer must not be left behind. One that
    // names another popover stays.
    if (content_ && content_->popover_ == this)
        content_->popover_ = nullptr;
    // The overlay tier holds the host as a subview, so dropping host_ alone would leave it on
    // screen.
    if (host_)
        host_->removeFromSuperview();
}

PopoverController* PopoverController::visiblePopover()
{
    return visibleRef();
}

void PopoverController::setContentViewController(const ViewController::Ptr& controller, bool animated)
{
    if (controller == content_)
        return;
    const ViewController::Ptr old = content_;
    if (old && old->popover_ == this)
        old->popover_ = nullptr;
    content_ = controller;
    // Unshown content needs no appearance calls, and present() will place it later.
    if (!visible_)
        return;
    if (old) {
        // The old content is told it will go, the new one runs its whole appearance, and then the
        // old one is told it has gone. The swap itself is not animated, so this all ends within
        // the call.
        old->beginAppearanceTransition(false, animated);
        if (old->isViewLoaded() && old->view()->superview() == panel_->contentArea())
            old->view()->removeFromSuperview();
    }
    if (content_) {
        placeContent();
        content_->beginAppearanceTransition(true, animated);
        content_->endAppearanceTransition();
    }
    if (old)
        old->endAppearanceTransition();
}

// Needs content_, host_ and panel_ to be set. The back pointer comes first, so it is already there
// should view() have to load the view.
void PopoverController::placeContent()
{
    content_->popover_ = this;
    const std::shared_ptr<View> view = content_->view();
    view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // Laid out before the view takes the content area's bounds, which would otherwise be those of
    // an earlier size. From then on the autoresizing mask keeps the view filling the area.
    layoutPopover();
    view->setFrame(panel_->contentArea()->bounds());
    panel_->contentArea()->addSubview(view);
}

QSizeF PopoverController::derivedContentSize() const
{
    if (!content_)
        return ViewController::defaultContentSizeForViewInPopover();
    // A navigation controller takes the size of its top controller plus the bars that show. With a
    // navigation bar 44 high and no toolbar, a top controller of 320 by 480 gives 320 by 524.
    if (auto* nav = dynamic_cast<NavigationController*>(content_.get())) {
        const ViewController* top = nav->topViewController();
        QSizeF size =
            top != nullptr ? top->contentSizeForViewInPopover() : nav->contentSizeForViewInPopover();
        if (!nav->isNavigationBarHidden())
            size.rheight() += nav->navigationBar()->sizeThatFits(size).height();
        if (!nav->isToolbarHidden())
            size.rheight() += Toolbar::kHeight;
        return size;
    }
    return content_->contentSizeForViewInPopover();
}

QSizeF PopoverController::popoverContentSize() const
{
    // A size set by hand wins until contentSizeChanged drops it.
    return size_ ? *size_ : derivedContentSize();
}

void PopoverController::setPopoverContentSize(const QSizeF& size, bool animated)
{
    size_ = size;
    if (!visible_)
        return;
    if (animated)
        View::animate(
            kAnimationDuration, 0, AnimationCurve::EaseInOut, [this] { layoutPopover(); }, {}, lifetime_);
    else
        layoutPopover();
}

void PopoverController::contentSizeChanged(ViewController* controller)
{
    // Heeds the content itself or, when that is a navigation controller, the one on top. A
    // controller lower in the stack does not affect the size while it is covered.
    const auto* nav = dynamic_cast<NavigationController*>(content_.get());
    if (controller != content_.get() && (nav == nullptr || nav->topViewController() != controller))
        return;
    // The newest request counts, so a size set earlier by hand gives way to the content's own.
    size_.reset();
    if (visible_)
        layoutPopover();
}

PopoverArrowDirection PopoverController::popoverArrowDirection() const
{
    return visible_ && panel_ ? panel_->arrowDirection() : PopoverArrowDirectionUnknown;
}

void PopoverController::setPassthroughViews(const std::vector<std::shared_ptr<View>>& views)
{
    // Kept as weak pointers, so the list does not keep views alive.
    passthrough_.assign(views.begin(), views.end());
    updatePassthrough();
}

void PopoverController::updatePassthrough()
{
    if (!visible_ || !host_)
        return;
    // Works on a copy: the bar is looked up anew each time, and passthrough_ does not pile up bars
    // from earlier anchors.
    std::vector<std::weak_ptr<View>> all = passthrough_;
    // The bar of the item it came from keeps working, so the item can close it again.
    if (const std::shared_ptr<BarButtonItem> item = anchor_.item.lock())
        if (View* shown = item->view(); shown != nullptr && shown->superview() != nullptr)
            all.push_back(shown->superview()->weak_from_this());
    host_->setPassthroughViews(std::move(all));
}

void PopoverController::presentPopoverFromBarButtonItem(BarButtonItem* item,
                                                        PopoverArrowDirections directions, bool animated)
{
    View* shown = item != nullptr ? item->view() : nullptr;
    if (shown == nullptr || shown->window() == nullptr) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("a popover's bar button item is on no bar on screen"));
        return;
    }
    Anchor anchor;
    anchor.view = shown->weak_from_this();
    anchor.rect = shown->bounds();
    // The item is kept beside its view because layoutPopover asks it for the view it has at that
    // moment, which may no longer be this one.
    anchor.item = item->weak_from_this();
    present(std::move(anchor), directions, animated);
}

void PopoverController::presentPopoverFromRect(const QRectF& rect, View* view,
                                               PopoverArrowDirections directions, bool animated)
{
    if (view == nullptr || view->window() == nullptr) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("a popover's view is not on screen"));
        return;
    }
    Anchor anchor;
    anchor.view = view->weak_from_this();
    anchor.rect = rect;
    present(std::move(anchor), directions, animated);
}

PopoverAnchor PopoverController::anchorOutsidePopovers(const QRectF& rect, View* view)
{
    PopoverAnchor anchor;
    anchor.view = view != nullptr ? view->weak_from_this() : std::weak_ptr<View>();
    anchor.rect = rect;
    // With no panel of its own to stop at, the climb goes on through whatever popovers enclose the
    // view.
    return resolved(std::move(anchor), nullptr);
}

// Swaps an anchor inside a popover for that popover's own anchor, since present() closes the other
// popover and the inner view goes with it. If popover A came from a toolbar button and B is asked
// for from a row in A, B points at the button.
PopoverAnchor PopoverController::resolved(PopoverAnchor anchor, const PopoverView* own)
{
    // A few levels at most; a cycle cannot last longer than that.
    for (int depth = 0; depth < 8; ++depth) {
        std::shared_ptr<View> view = anchor.view.lock();
        if (const std::shared_ptr<BarButtonItem> item = anchor.item.lock())
            if (View* shown = item->view())
                view = shown->weak_from_this().lock();
        const PopoverView* panel = nullptr;
        for (const View* up = view.get(); up != nullptr && panel == nullptr; up = up->superview())
            panel = dynamic_cast<const PopoverView*>(up);
        // Stops outside any popover, at the caller's own panel, or where the enclosing popover's
        // anchor view is gone and would give nothing better.
        if (panel == nullptr || panel == own || panel->anchor().view.expired())
            break;
        anchor = panel->anchor();
    }
    return anchor;
}

void PopoverController::present(Anchor anchor, PopoverArrowDirections directions, bool animated)
{
    if (!content_) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("a popover has no content to present"));
        return;
    }
    // Must come before another popover is dismissed below: the climb and the window lookup need
    // its panel still in the view tree.
    anchor = resolved(std::move(anchor), panel_.get());
    const std::shared_ptr<View> anchorView = anchor.view.lock();
    Window* window = anchorView ? anchorView->window() : nullptr;
    if (window == nullptr)
        return;
    if (visible_) {
        // Shown already: it moves to the new place.
        if (host_ && host_->window() == window) {
            anchor_ = std::move(anchor);
            panel_->setAnchor(anchor_);
            permitted_ = directions;
            updatePassthrough();
            layoutPopover();
            return;
        }
        // The host belongs to one window's overlay, so a change of window means taking everything
        // down and building it again. The dismissal handler runs for this too.
        dismissPopover(false);
    }
    // Closes at once and without asking that popover's delegate, so two are not up together.
    if (PopoverController* other = visibleRef(); other != nullptr && other != this)
        other->dismissPopover(false);

    // Keeps the popover alive while it shows. dismissPopover moves this reference out, which ends
    // the cycle.
    self_ = weak_from_this().lock();
    visible_ = true;
    visibleRef() = this;
    anchor_ = std::move(anchor);
    permitted_ = directions;

    View* tier = OverlayTier::in(window, OverlayTier::Rank::Popover);
    host_ = std::make_shared<DimmingView>(tier->bounds());
    // The handlers live in the host, which the popover owns. Strong references in them would tie
    // the popover's life to the host's.
    std::weak_ptr<PopoverController> weak = weak_from_this();
    host_->setTouchHandler([weak] {
        if (const Ptr self = weak.lock())
            self->tappedOutside();
    });
    host_->setLayoutHandler([weak] {
        if (const Ptr self = weak.lock())
            self->layoutPopover();
    });
    host_->setKeyEntry([weak]() -> Responder* {
        const Ptr self = weak.lock();
        return self ? KeyRouter::entryOf(self->content_.get()) : nullptr;
    });
    // Escape that the content left unused is a tap outside.
    host_->setKeyHandler([weak](const KeyPress& key) {
        const Ptr self = weak.lock();
        if (!self || !key.isEscape())
            return false;
        self->tappedOutside();
        return true;
    });
    panel_ = std::make_shared<PopoverView>();
    panel_->setAnchor(anchor_);
    host_->addSubview(panel_);
    // The host must be in the window before placeContent: layoutPopover takes a new anchor
    // position only when anchor and host share a window.
    tier->addSubview(host_);
    updatePassthrough();

    placeContent();

    // A copy, so that the controller told it will appear is also the one told it has appeared,
    // even if content_ changes in between.
    const ViewController::Ptr content = content_;
    content->beginAppearanceTransition(true, animated);
    if (animated) {
        const std::shared_ptr<PopoverView> panel = panel_;
        panel->setAlpha(0);
        View::animate(
            kAnimationDuration, 0, AnimationCurve::EaseOut, [panel] { panel->setAlpha(1); },
            [content](bool) { content->endAppearanceTransition(); }, lifetime_);
    } else {
        content->endAppearanceTransition();
    }
}

// Picks the side of the anchor where the whole panel fits, else the roomiest permitted side with
// the panel cut down, else the middle of the anchor without an arrow. It does nothing until
// visible_, host_ and panel_ are all set. The host's layout handler calls it as well, so the panel
// follows changes of the host's size.
void PopoverController::layoutPopover()
{
    if (!visible_ || !host_ || !panel_)
        return;
    const QRectF bounds = host_->bounds();
    const QRectF area = bounds.adjusted(kScreenMargin, kScreenMargin, -kScreenMargin, -kScreenMargin);

    // Where the arrow points, in the window: the item's view where it stands now.
    std::shared_ptr<View> anchorView = anchor_.view.lock();
    QRectF anchorRect = anchor_.rect;
    if (const std::shared_ptr<BarButtonItem> item = anchor_.item.lock()) {
        if (View* shown = item->view()) {
            anchorView = shown->weak_from_this().lock();
            anchorRect = shown->bounds();
        }
    }
    // If the anchor's view has gone or left the window, the last known place is used and the panel
    // stays where it was.
    if (anchorView && anchorView->window() == host_->window())
        lastAnchorRect_ =
            host_->convertRectFromView(anchorView->convertRectToView(anchorRect, nullptr), nullptr);
    const QRectF a = lastAnchorRect_;

    const qreal border = 2 * PopoverView::kBorder;
    const qreal arrow = PopoverView::kArrowHeight;
    const QSizeF wanted = popoverContentSize();
    QSizeF frame(std::max<qreal>(0, wanted.width()) + border, std::max<qreal>(0, wanted.height()) + border);

    struct Way {
        PopoverArrowDirection direction;
        qreal room;
        bool fits;
    };
    const bool widthFits = frame.width() <= area.width();
    const bool heightFits = frame.height() <= area.height();
    // The direction says where the arrow points, so Up means a panel below the anchor. Room runs
    // from the anchor to the screen margin, less the arrow: with the area ending at 758, an anchor
    // ending at 100 and an arrow of 20, it is 638. The order is the order of preference, and the
    // fallback below relies on the pairs Up/Down and Left/Right standing together.
    const std::array<Way, 4> ways{{
        {PopoverArrowDirectionUp, area.bottom() - a.bottom() - arrow, widthFits},
        {PopoverArrowDirectionDown, a.top() - area.top() - arrow, widthFits},
        {PopoverArrowDirectionLeft, area.right() - a.right() - arrow, heightFits},
        {PopoverArrowDirectionRight, a.left() - area.left() - arrow, heightFits},
    }};
    const auto need = [&](const Way& way) {
        return way.direction == PopoverArrowDirectionUp || way.direction == PopoverArrowDirectionDown
                   ? frame.height()
                   : frame.width();
    };
    // A side must leave at least 20 for content inside the border to be worth cutting the panel
    // down for. The fallback does not ask for fits, as the other dimension is cut to the area too.
    const qreal smallest = border + 20;
    const Way* chosen = nullptr;
    for (const Way& way : ways)
        if ((permitted_ & way.direction) && way.fits && way.room >= need(way)) {
            chosen = &way;
            break;
        }
    // Nowhere whole: up or down where there is more room, else left or right.
    for (size_t pair = 0; chosen == nullptr && pair < ways.size(); pair += 2)
        for (size_t i = pair; i < pair + 2; ++i)
            if ((permitted_ & ways[i].direction) && ways[i].room >= smallest &&
                (chosen == nullptr || ways[i].room > chosen->room))
                chosen = &ways[i];

    QRectF panelFrame;
    PopoverArrowDirection direction = PopoverArrowDirection(0);
    qreal offset = 0;
    // Reads frame by reference, so it must be called after frame has been cut down. The max covers
    // a frame wider than the area, where the upper limit would fall below the lower one. The panel
    // then starts at the left margin.
    const auto clampX = [&](qreal x) {
        return std::clamp(x, area.left(), std::max(area.left(), area.right() - frame.width()));
    };
    const auto clampY = [&](qreal y) {
        return std::clamp(y, area.top(), std::max(area.top(), area.bottom() - frame.height()));
    };
    if (chosen == nullptr) {
        // No permitted side has enough room: the panel lies over the anchor, and direction 0 is
        // passed on in place of an arrow side.
        frame = QSizeF(std::min(frame.width(), area.width()), std::min(frame.height(), area.height()));
        panelFrame = QRectF(clampX(a.center().x() - frame.width() / 2),
                            clampY(a.center().y() - frame.height() / 2), frame.width(), frame.height());
    } else {
        direction = chosen->direction;
        const bool vertical = direction == PopoverArrowDirectionUp || direction == PopoverArrowDirectionDown;
        // Along the arrow the panel may use the room on the chosen side, across it the whole area.
        if (vertical)
            frame = QSizeF(std::min(frame.width(), area.width()), std::min(frame.height(), chosen->room));
        else
            frame = QSizeF(std::min(frame.width(), chosen->room), std::min(frame.height(), area.height()));
        switch (direction) {
        case PopoverArrowDirectionUp: {
            const qreal x = clampX(a.center().x() - frame.width() / 2);
            // The panel's frame includes the arrow's strip, so it touches the anchor and is taller
            // than the content by the arrow.
            panelFrame = QRectF(x, a.bottom(), frame.width(), frame.height() + arrow);
            // How far along the panel's edge the arrow stands. With an area from 10 to 1014, a
            // frame 320 wide and an anchor centred at 1000, x is clamped from 840 to 694 and the
            // offset is 306, so the arrow still meets the anchor.
            offset = a.center().x() - x;
            break;
        }
        case PopoverArrowDirectionDown: {
            const qreal x = clampX(a.center().x() - frame.width() / 2);
            panelFrame = QRectF(x, a.top() - arrow - frame.height(), frame.width(), frame.height() + arrow);
            offset = a.center().x() - x;
            break;
        }
        case PopoverArrowDirectionLeft: {
            const qreal y = clampY(a.center().y() - frame.height() / 2);
            panelFrame = QRectF(a.right(), y, frame.width() + arrow, frame.height());
            offset = a.center().y() - y;
            break;
        }
        default: {
            const qreal y = clampY(a.center().y() - frame.height() / 2);
            panelFrame = QRectF(a.left() - arrow - frame.width(), y, frame.width() + arrow, frame.height());
            offset = a.center().y() - y;
            break;
        }
        }
    }
    panel_->setFrame(QRectF(std::round(panelFrame.x()), std::round(panelFrame.y()),
                            std::round(panelFrame.width()), std::round(panelFrame.height())));
    panel_->setArrow(direction, offset);
    // placeContent reads the content area's bounds right after this call, so the panel's layout
    // cannot wait for a later pass.
    panel_->layoutIfNeeded();
}

void PopoverController::tappedOutside()
{
    // The delegate may let go of the popover or dismiss it, so this reference keeps it valid to
    // the end of the method.
    const Ptr keep = weak_from_this().lock();
    if (delegate_ != nullptr && !delegate_->popoverControllerShouldDismissPopover(this))
        return;
    // The delegate may have dismissed it while being asked. It is then not told a second time.
    if (!visible_)
        return;
    dismissPopover(true);
    // Reached only from a tap or Escape; a direct call of dismissPopover does not tell the
    // delegate. With the animated dismissal this comes while the panel is still fading.
    if (delegate_ != nullptr)
        delegate_->popoverControllerDidDismissPopover(this);
}

void PopoverController::dismissPopover(bool animated)
{
    if (!visible_)
        return;
    // May be the last reference, so it has to last until the method returns. The state is cleared
    // before any callback runs, so a nested dismissal returns at once and a callback finds the
    // popover already closed.
    const Ptr keep = std::move(self_);
    visible_ = false;
    if (visibleRef() == this)
        visibleRef() = nullptr;
    const std::shared_ptr<DimmingView> host = std::move(host_);
    const std::shared_ptr<PopoverView> panel = std::move(panel_);
    const ViewController::Ptr content = content_;
    if (content && content->popover_ == this)
        content->popover_ = nullptr;
    // The old host lives on through the fade. If the popover is presented again meanwhile, the old
    // handlers would act on the new panel, so they are all cleared.
    host->setTouchHandler({});
    // A click while it fades is for what lies below.
    host->setUserInteractionEnabled(false);
    host->setLayoutHandler({});
    host->setKeyEntry({});
    host->setKeyHandler({});
    if (content)
        content->beginAppearanceTransition(false, animated);
    if (animated) {
        if (Window* window = host->window())
            window->holdKeysWhileLeaving(host);
        // The closures own the host, panel and content, and neither this nor lifetime_ is passed,
        // so the cleanup does not depend on the popover still existing.
        View::animate(
            kAnimationDuration, 0, AnimationCurve::EaseIn, [panel] { panel->setAlpha(0); },
            [host, panel, content](bool) { finishDismissal(host, panel, content); });
    } else {
        finishDismissal(host, panel, content);
    }
    if (dismissHandler_) {
        // Copied first, since the handler may replace or clear dismissHandler_ while it runs. It
        // is called right away, without waiting for the fade.
        const std::function<void()> handler = dismissHandler_;
        guarded("popover dismissal", handler);
    }
}

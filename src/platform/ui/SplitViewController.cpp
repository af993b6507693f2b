/*
 * Shows up to two child controllers side by side; in portrait it takes out the first, the master,
 * and offers it in a popover opened by a bar button. placeMaster decides from the orientation
 * whether the master is hidden and tells it and the delegate, while layoutPanes puts views and
 * frames where that decision wants them. Appearance, rotation and the root view's layout handler
 * all lead to placeMaster, which returns early when nothing changes. masterHidden_ is empty until
 * its first call, which is handled apart from later ones.
 */
#include "platform/ui/SplitViewController.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/LayoutView.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Window.h"

#include <algorithm>

SplitViewController::SplitViewController()
{
    barButtonItem_ = std::make_shared<BarButtonItem>(
        QString(), BarButtonItemStyle::Bordered, [this](BarButtonItem*) { toggleMasterPopover(); },
        lifetime());
}

SplitViewController::~SplitViewController()
{
    // The popover shows the first child, so it is closed before the children are released.
    if (popover_)
        popover_->dismissPopover(false);
    for (const ViewController::Ptr& c : controllers_)
        releaseChild(c.get());
}

ViewController* SplitViewController::masterViewController() const
{
    return controllers_.empty() ? nullptr : controllers_[0].get();
}

ViewController* SplitViewController::detailViewController() const
{
    return controllers_.size() < 2 ? nullptr : controllers_[1].get();
}

// Keeps the first two acceptable controllers and ignores the rest. The order matters: the popover
// closes, dropped children leave, the new list is adopted, and only then are the panes laid out
// and newcomers told that they appear.
void SplitViewController::setViewControllers(const std::vector<ViewController::Ptr>& controllers)
{
    std::vector<ViewController::Ptr> kept;
    for (const ViewController::Ptr& c : controllers) {
        if (kept.size() == 2)
            break;
        // A controller that has a parent is refused unless it is already a child here, so going
        // from A, B to A, C keeps A.
        const bool ours = std::find(controllers_.begin(), controllers_.end(), c) != controllers_.end();
        if (!c || c.get() == this || (!ours && c->parentViewController() != nullptr) ||
            std::find(kept.begin(), kept.end(), c) != kept.end()) {
            platformLog(PlatformLogLevel::Error, QStringLiteral("a controller was left out of a split view"));
            continue;
        }
        kept.push_back(c);
    }
    if (popover_ && popover_->isPopoverVisible())
        popover_->dismissPopover(false);
    const bool showing = isShowing();
    for (const ViewController::Ptr& old : controllers_) {
        if (std::find(kept.begin(), kept.end(), old) != kept.end())
            continue;
        // Asked while controllers_ still holds the old list. A master hidden at the time is not
        // among the shown, so it gets no disappearance calls.
        const auto shown = shownChildViewControllers();
        const bool wasShown = std::find(shown.begin(), shown.end(), old.get()) != shown.end();
        if (showing && wasShown)
            old->beginAppearanceTransition(false, false);
        // The loaded test comes first so that dropping a controller does not ask for a view it
        // never made. The superview test leaves alone a view that sits elsewhere.
        if (old->isViewLoaded() && isViewLoaded() && old->view()->superview() == view().get())
            old->view()->removeFromSuperview();
        releaseChild(old.get());
        if (showing && wasShown)
            old->endAppearanceTransition();
    }
    // Keeps the dropped controllers alive until the method returns and tells further down which
    // children are new.
    const std::vector<ViewController::Ptr> before = std::move(controllers_);
    controllers_ = std::move(kept);
    for (const ViewController::Ptr& c : controllers_)
        adoptChild(this, c.get());
    // A popover is tied to the controller it was made with, so a new list gets a new one.
    popover_ = controllers_.empty() ? nullptr : std::make_shared<PopoverController>(controllers_[0]);
    // Only an empty title is filled in, so one that is already set survives a change of master.
    if (barButtonItem_->title().isEmpty() && !controllers_.empty())
        barButtonItem_->setTitle(controllers_[0]->title());
    if (!isViewLoaded())
        return;
    layoutPanes();
    // Runs after layoutPanes, so that a newcomer's view is in place when it hears of its
    // appearance.
    if (showing)
        for (ViewController* c : shownChildViewControllers())
            if (std::find_if(before.begin(), before.end(),
                             [c](const ViewController::Ptr& p) { return p.get() == c; }) == before.end()) {
                c->beginAppearanceTransition(true, false);
                c->endAppearanceTransition();
            }
}

void SplitViewController::setSplitPosition(qreal position)
{
    // Only the lower limit is applied here. layoutPanes limits the position to the current width
    // without storing the result, so the wished position returns when the window grows.
    splitPosition_ = std::max<qreal>(0, position);
    if (isViewLoaded())
        layoutPanes();
}

void SplitViewController::loadView()
{
    const Window* key = Window::keyWindow();
    auto root = std::make_shared<LayoutView>(key != nullptr ? key->bounds() : Window::defaultScreenBounds());
    root->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    root->setBackgroundColor(Color::blackColor());
    divider_ = std::make_shared<View>();
    divider_->setBackgroundColor(Color::blackColor());
    root->addSubview(divider_);
    // The controller owns the view and the view owns the handler; a shared pointer in the handler
    // would close a cycle and neither would be freed.
    std::weak_ptr<ViewController> weak = weak_from_this();
    root->setLayoutHandler([weak] {
        if (const auto self = std::static_pointer_cast<SplitViewController>(weak.lock())) {
            // placeMaster goes first because the frames depend on whether the master is hidden.
            // layoutPanes is still needed after it, since a mere resize makes placeMaster return
            // early.
            self->placeMaster(self->interfaceOrientation());
            self->layoutPanes();
        }
    });
    setView(root);
}

bool SplitViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    // One child's refusal is enough; without children each orientation is accepted.
    for (const ViewController::Ptr& c : controllers_)
        if (!c->shouldAutorotateToInterfaceOrientation(orientation))
            return false;
    return true;
}

std::vector<ViewController*> SplitViewController::shownChildViewControllers() const
{
    std::vector<ViewController*> shown;
    if (ViewController* master = masterViewController(); master != nullptr && !isMasterHidden())
        shown.push_back(master);
    if (ViewController* detail = detailViewController())
        shown.push_back(detail);
    return shown;
}

void SplitViewController::willBeginAppearance(bool appearing)
{
    if (appearing)
        placeMaster(interfaceOrientation());
}

void SplitViewController::prepareRotation(InterfaceOrientation orientation)
{
    placeMaster(orientation);
}

void SplitViewController::placeMaster(InterfaceOrientation orientation)
{
    const bool hide = interfaceOrientationIsPortrait(orientation);
    // Keeps repeated layouts in one orientation from telling the master and the delegate again.
    if (masterHidden_ && *masterHidden_ == hide)
        return;
    const bool first = !masterHidden_.has_value();
    // Recorded even when there is no master yet, and before the delegate is called, so that a call
    // leading back here finds the state settled.
    masterHidden_ = hide;
    const ViewController::Ptr master = controllers_.empty() ? nullptr : controllers_[0];
    if (!master)
        return;
    // At the first appearance the master hears of it with the detail.
    const bool telling = isShowing() && !first;
    if (hide) {
        if (telling)
            master->beginAppearanceTransition(false, false);
        if (master->isViewLoaded() && isViewLoaded() && master->view()->superview() == view().get())
            master->view()->removeFromSuperview();
        if (telling)
            master->endAppearanceTransition();
        // Sent at the first placing too, since this call hands the delegate the bar button and the
        // popover. Showing is reported only after the master had been hidden.
        if (delegate_ != nullptr)
            guarded("split view delegate", [&] {
                delegate_->splitViewControllerWillHideViewController(this, master.get(), barButtonItem_.get(),
                                                                     popover_.get());
            });
    } else {
        // Closed before the layout puts the master's view back in its pane, because popover and
        // pane use the same view.
        if (popover_ && popover_->isPopoverVisible())
            popover_->dismissPopover(false);
        if (!first && delegate_ != nullptr)
            guarded("split view delegate", [&] {
                delegate_->splitViewControllerWillShowViewController(this, master.get(),
                                                                     barButtonItem_.get());
            });
        // Puts the master's view in place before it is told that it appears. The call at the end
        // also serves the hiding case, where the detail takes over the full width.
        if (isViewLoaded())
            layoutPanes();
        if (telling) {
            master->beginAppearanceTransition(true, false);
            master->endAppearanceTransition();
        }
    }
    if (isViewLoaded())
        layoutPanes();
}

// The master gets splitPosition_ when there is room. In a narrower window it gets what kDetailRoom
// leaves, though not less than kNarrowMasterWidth unless the wished position or the window itself
// is smaller. The detail takes what remains after the divider, or the whole bounds while the
// master is hidden.
void SplitViewController::layoutPanes()
{
    const std::shared_ptr<View>& root = view();
    const QRectF b = root->bounds();
    const bool hidden = isMasterHidden();
    // A narrow window gives the detail pane its room first.
    const qreal split =
        std::min({splitPosition_, b.width(), std::max<qreal>(kNarrowMasterWidth, b.width() - kDetailRoom)});
    if (ViewController* detail = detailViewController()) {
        const std::shared_ptr<View>& v = detail->view();
        v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        v->setFrame(hidden ? b
                           : QRectF(split + kDividerWidth, 0,
                                    std::max<qreal>(0, b.width() - split - kDividerWidth), b.height()));
        // Inserted at the back, so that the master and the divider lie above it; a view already in
        // place is not added again.
        if (v->superview() != root.get())
            root->insertSubviewAt(v, 0);
    }
    if (ViewController* master = masterViewController(); master != nullptr && !hidden) {
        const std::shared_ptr<View>& v = master->view();
        v->setAutoresizingMask(FlexibleHeight | FlexibleRightMargin);
        v->setFrame(QRectF(0, 0, split, b.height()));
        if (v->superview() != root.get())
            root->addSubview(v);
    }
    divider_->setHidden(hidden);
    divider_->setFrame(QRectF(split, 0, kDividerWidth, b.height()));
    divider_->setAutoresizingMask(FlexibleHeight | FlexibleRightMargin);
    // A master view added just now would otherwise lie above the divider.
    root->bringSubviewToFront(divider_.get());
}

void SplitViewController::toggleMasterPopover()
{
    ViewController* master = masterViewController();
    // The button acts only while the master is hidden; at other times its view is in the pane.
    if (master == nullptr || !popover_ || !isMasterHidden())
        return;
    if (popover_->isPopoverVisible()) {
        popover_->dismissPopover(true);
        return;
    }
    // The delegate hears of it before the popover opens, but not when a second press closes it.
    if (delegate_ != nullptr)
        guarded("split view delegate", [&] {
            delegate_->splitViewControllerPopoverWillPresentViewController(this, popover_.get(), master);
        });
    popover_->presentPopoverFromBarButtonItem(barButtonItem_.get(), PopoverArrowDirectionAny, true);
}

/*
 * Runs a stack of view controllers beneath a navigation bar and above a toolbar. Changes to the
 * stack go the same way: the stack is edited, parent links are updated, the bar and toolbar get
 * the matching items, and show() swaps the views. The bar's items mirror the controllers one for
 * one, which popping relies on. Before the view is loaded these steps keep just the records, and
 * loadView() puts up the controller that is then on top. Layout runs through a handler on the root
 * view, so a change in the bar's height also resizes the content.
 */
#include "platform/ui/NavigationController.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/LayoutView.h"
#include "platform/ui/Window.h"

#include <algorithm>

class NavigationController::BarDelegate : public NavigationBarDelegate {
public:
    explicit BarDelegate(NavigationController* owner) : owner_(owner) {}

    // The back button pops the controller, which takes its item off the bar.
    bool navigationBarShouldPopItem(NavigationBar*, NavigationItem*) override
    {
        owner_->popViewController(true);
        // The item is gone by now. Answering true would make the bar pop again: from [A, B, C] it
        // would lose B as well as C.
        return false;
    }

private:
    // The controller owns this object, so a plain pointer back is enough.
    NavigationController* owner_;
};

NavigationController::NavigationController(const ViewController::Ptr& rootViewController)
    : bar_(std::make_shared<NavigationBar>(QRectF(0, 0, 320, NavigationBar::kHeight))),
      toolbar_(std::make_shared<Toolbar>(QRectF(0, 0, 320, Toolbar::kHeight))),
      barDelegate_(std::make_unique<BarDelegate>(this))
{
    bar_->setDelegate(barDelegate_.get());
    toolbar_->setHidden(true);
    // The view is not loaded during construction, so this records the root without showing it. The
    // 320-point frames above last until layoutViews() replaces them.
    if (rootViewController)
        setViewControllers({rootViewController});
}

NavigationController::~NavigationController()
{
    // The bar is shared and may outlive the controller, while the delegate goes with it.
    bar_->setDelegate(nullptr);
    for (const ViewController::Ptr& c : controllers_)
        releaseChild(c.get());
}

// A controller must have no parent, or be on this very stack already. One that has this controller
// as parent without being on the stack is refused, as is a child of another controller.
bool NavigationController::accepts(const ViewController::Ptr& controller) const
{
    if (!controller || controller.get() == this)
        return false;
    if (controller->parentViewController() == this)
        return std::find(controllers_.begin(), controllers_.end(), controller) != controllers_.end();
    return controller->parentViewController() == nullptr;
}

ViewController* NavigationController::topViewController() const
{
    return controllers_.empty() ? nullptr : controllers_.back().get();
}

ViewController* NavigationController::visibleViewController() const
{
    // A modal controller covers the stack, so it comes before the top one.
    if (ViewController* modal = modalViewController())
        return modal;
    return topViewController();
}

void NavigationController::setViewControllers(const std::vector<ViewController::Ptr>& controllers,
                                              bool animated)
{
    const ViewController::Ptr from = controllers_.empty() ? nullptr : controllers_.back();
    std::vector<ViewController::Ptr> kept;
    for (const ViewController::Ptr& c : controllers) {
        // accepts() searches controllers_, so the old stack has to stay in place until the new one
        // has been checked. Refused and repeated entries are logged and skipped, and the rest
        // still goes in.
        if (!accepts(c) || std::find(kept.begin(), kept.end(), c) != kept.end()) {
            platformLog(PlatformLogLevel::Error,
                        QStringLiteral("a controller was left out of a navigation stack"));
            continue;
        }
        kept.push_back(c);
    }
    const std::vector<ViewController::Ptr> old = std::move(controllers_);
    controllers_ = std::move(kept);
    // Controllers that stay on keep their parent link; those dropped are released before the new
    // stack is adopted.
    for (const ViewController::Ptr& c : old)
        if (std::find(controllers_.begin(), controllers_.end(), c) == controllers_.end())
            releaseChild(c.get());
    std::vector<NavigationItem::Ptr> items;
    for (const ViewController::Ptr& c : controllers_) {
        adoptChild(this, c.get());
        items.push_back(c->navigationItemPtr());
    }
    bar_->setItems(items, animated);
    const ViewController::Ptr to = controllers_.empty() ? nullptr : controllers_.back();
    toolbar_->setItems(to ? to->toolbarItems() : Toolbar::Items(), animated);
    // A top controller that was already on the old stack slides in as if going back: [A, B, C] to
    // [A, B] moves backwards, [A, B] to [A, D] forwards. With the same top, the views stay as they
    // are.
    if (to != from)
        show(from, to, animated, std::find(old.begin(), old.end(), to) == old.end());
}

void NavigationController::pushViewController(const ViewController::Ptr& controller, bool animated)
{
    // accepts() lets through a controller that is on this stack, as setViewControllers() needs, so
    // pushing has to rule that out separately.
    if (!accepts(controller) ||
        std::find(controllers_.begin(), controllers_.end(), controller) != controllers_.end()) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("refused to push a controller that is on a stack or presented already"));
        return;
    }
    const ViewController::Ptr from = controllers_.empty() ? nullptr : controllers_.back();
    controllers_.push_back(controller);
    adoptChild(this, controller.get());
    bar_->pushNavigationItem(controller->navigationItemPtr(), animated);
    toolbar_->setItems(controller->toolbarItems(), animated);
    show(from, controller, animated, true);
}

ViewController::Ptr NavigationController::popViewController(bool animated)
{
    // The root stays: with one controller or none, nothing is popped and null is returned.
    if (controllers_.size() <= 1)
        return nullptr;
    // Holds the controller past its removal, for the transition and for the caller.
    ViewController::Ptr popped = controllers_.back();
    controllers_.pop_back();
    releaseChild(popped.get());
    bar_->popNavigationItem(animated);
    toolbar_->setItems(controllers_.back()->toolbarItems(), animated);
    show(popped, controllers_.back(), animated, false);
    return popped;
}

std::vector<ViewController::Ptr> NavigationController::popToRootViewController(bool animated)
{
    if (controllers_.empty())
        return {};
    // Gives back the controllers above the root, or an empty list when the root is already on top.
    return popToViewController(controllers_.front().get(), animated);
}

std::vector<ViewController::Ptr> NavigationController::popToViewController(const ViewController* controller,
                                                                           bool animated)
{
    const auto at =
        std::find_if(controllers_.begin(), controllers_.end(),
                     [controller](const ViewController::Ptr& c) { return c.get() == controller; });
    // Nothing happens for a controller that is not on the stack or is on top already.
    if (at == controllers_.end() || at + 1 == controllers_.end())
        return {};
    const ViewController::Ptr from = controllers_.back();
    // From [A, B, C, D] back to B this returns [C, D] in stack order. The bar receives [A, B] in
    // one step, and there is a single transition from D to B.
    std::vector<ViewController::Ptr> popped(at + 1, controllers_.end());
    controllers_.erase(at + 1, controllers_.end());
    std::vector<NavigationItem::Ptr> items;
    for (const ViewController::Ptr& c : popped)
        releaseChild(c.get());
    for (const ViewController::Ptr& c : controllers_)
        items.push_back(c->navigationItemPtr());
    bar_->setItems(items, animated);
    toolbar_->setItems(controllers_.back()->toolbarItems(), animated);
    show(from, controllers_.back(), animated, false);
    return popped;
}

void NavigationController::show(const ViewController::Ptr& from, const ViewController::Ptr& to, bool animated,
                                bool forward)
{
    // An unloaded view shows the top controller when it loads.
    if (!isViewLoaded() || from == to)
        return;
    // The delegate and the controllers are called below and may let go of this controller; this
    // keeps it alive until the function returns.
    const ViewController::Ptr keep = weak_from_this().lock();
    // Read once and used for both ends of the transition, so that an appearance begun is also
    // ended even if this controller stops showing in between.
    const bool telling = isShowing();
    // Numbers the transition, so that its completion can tell whether a later one has begun.
    const unsigned transition = ++transition_;
    // An emptied stack has nothing to bring in: the old view goes at once, between the two
    // appearance calls.
    if (!to) {
        if (telling && from)
            from->beginAppearanceTransition(false, animated);
        dropStaleViews();
        if (telling && from)
            from->endAppearanceTransition();
        return;
    }
    // Gets the view, loading it if needed, before the delegate hears about the controller.
    const std::shared_ptr<View> toView = to->view();
    if (delegate_ != nullptr)
        guarded("navigation delegate",
                [&] { delegate_->navigationControllerWillShowViewController(this, to.get(), animated); });
    if (telling) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        to->beginAppearanceTransition(true, animated);
    }
    const QRectF frame = container_->bounds();
    toView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    toView->setFrame(frame);
    container_->addSubview(toView);
    // Keys typed on at once are for the screen shown, which gives them a field once it has
    // appeared: they wait for that.
    const auto settled = std::make_shared<bool>(false);
    if (Window* window = telling ? toView->window() : nullptr) {
        const std::weak_ptr<ViewController> shown = to;
        // The flag is shared with the completion below, which may run long after this function.
        // The controller is held weakly here, and its going also ends the wait, so that keys are
        // not held for a screen that no longer exists.
        window->holdKeys([settled, shown] { return *settled || shown.expired(); });
    }

    std::weak_ptr<ViewController> weak = weak_from_this();
    const auto finish = [weak, from, to, animated, telling, transition, settled] {
        const auto self = std::static_pointer_cast<NavigationController>(weak.lock());
        // With the navigation controller gone nobody is left to tell, but the held keys must still
        // be let go.
        if (!self) {
            *settled = true;
            return;
        }
        // If C is pushed while B is still sliding in, B's completion finds a newer number and
        // leaves the views alone; cleaning up then would take B's view away and put C's in its
        // final place in mid-slide. The appearance calls below are made either way, to match those
        // begun.
        if (transition == self->transition_)
            self->dropStaleViews();
        if (telling) {
            if (from)
                from->endAppearanceTransition();
            to->endAppearanceTransition();
        }
        // After what the screen does on the next turn once it has appeared.
        RunLoop::performLater(to->lifetime(), 0, [settled] { *settled = true; });
        if (self->delegate_ != nullptr)
            guarded("navigation delegate", [&] {
                self->delegate_->navigationControllerDidShowViewController(self.get(), to.get(), animated);
            });
    };
    // Avoids loading a view just to slide it away.
    const std::shared_ptr<View> fromView = from && from->isViewLoaded() ? from->view() : nullptr;
    // A slide needs the old view to be in the container still; otherwise the new one is simply in
    // place and the completion runs straight away.
    if (animated && fromView && fromView->superview() == container_.get()) {
        // At a width of 320, going forward starts the new view at 320 and sends the old one to
        // -320; going back starts it at -320 and sends the old one to 320.
        const qreal shift = forward ? frame.width() : -frame.width();
        toView->setFrame(frame.translated(shift, 0));
        View::animate(
            kTransitionDuration, 0, AnimationCurve::EaseInOut,
            [toView, fromView, frame, shift] {
                toView->setFrame(frame);
                fromView->setFrame(frame.translated(-shift, 0));
            },
            [finish](bool) { finish(); }, lifetime());
    } else {
        finish();
    }
}

void NavigationController::dropStaleViews()
{
    if (!container_)
        return;
    // A top view that is not loaded counts as none, so this does not load it, and the container is
    // emptied.
    const View* top = controllers_.empty() || !controllers_.back()->isViewLoaded()
                          ? nullptr
                          : controllers_.back()->view().get();
    // Works on a copy of the list, because removing a view changes the container's own.
    const std::vector<View::Ptr> subviews = container_->subviews();
    for (const View::Ptr& sub : subviews) {
        if (sub.get() != top)
            sub->removeFromSuperview();
        else
            sub->setFrame(container_->bounds());
    }
}

void NavigationController::loadView()
{
    const Window* key = Window::keyWindow();
    auto root = std::make_shared<LayoutView>(key != nullptr ? key->bounds() : Window::defaultScreenBounds());
    root->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    root->setBackgroundColor(Color::whiteColor());
    container_ = std::make_shared<View>(root->bounds());
    container_->setOpaque(false);
    container_->setBackgroundColor(Color::clearColor());
    container_->setClipsToBounds(true);
    // The bars are added after the container and so lie over it, which lets content show through a
    // translucent bar.
    root->addSubview(container_);
    root->addSubview(bar_);
    root->addSubview(toolbar_);
    // The controller holds the root view, and the view holds the handler; a strong pointer here
    // would close a cycle and keep them alive for good.
    std::weak_ptr<ViewController> weak = weak_from_this();
    root->setLayoutHandler([weak] {
        if (const auto self = std::static_pointer_cast<NavigationController>(weak.lock()))
            self->layoutViews();
    });
    // layoutViews() does nothing until the view is set, and the top view below takes the size that
    // this layout gives the container.
    setView(root);
    layoutViews();
    if (ViewController* top = topViewController()) {
        const std::shared_ptr<View> topView = top->view();
        topView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        topView->setFrame(container_->bounds());
        container_->addSubview(topView);
    }
}

QRectF NavigationController::contentFrame()
{
    const QRectF b = isViewLoaded() ? view()->bounds() : QRectF();
    const qreal barHeight = bar_->sizeThatFits(b.size()).height();
    // An opaque bar takes space from the content, a translucent or hidden one does not. In 320 x
    // 480 with the toolbar hidden, the content is 436 high from y = 44, 406 from y = 74 with a
    // prompt, and the full 480 under a translucent bar.
    const qreal top = barHidden_ || bar_->isTranslucent() ? 0 : barHeight;
    const qreal bottom =
        toolbarHidden_ || toolbar_->isTranslucent() ? b.height() : b.height() - Toolbar::kHeight;
    return QRectF(0, top, b.width(), std::max<qreal>(0, bottom - top));
}

void NavigationController::layoutViews()
{
    if (!isViewLoaded())
        return;
    const QRectF b = view()->bounds();
    bar_->setHidden(barHidden_);
    // The height is asked for anew on each layout, since it depends on the top item's prompt.
    bar_->setFrame(QRectF(0, 0, b.width(), bar_->sizeThatFits(b.size()).height()));
    toolbar_->setHidden(toolbarHidden_);
    toolbar_->setFrame(QRectF(0, b.height() - Toolbar::kHeight, b.width(), Toolbar::kHeight));
    container_->setFrame(contentFrame());
}

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    // Before the view is loaded only the flag changes, and the layout in loadView() applies it.
    // The change takes effect at once, without animation.
    barHidden_ = hidden;
    layoutViews();
}

void NavigationController::setToolbarHidden(bool hidden, bool)
{
    toolbarHidden_ = hidden;
    layoutViews();
}

bool NavigationController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    ViewController* top = topViewController();
    // The controller on top decides; an empty stack allows any orientation.
    return top == nullptr || top->shouldAutorotateToInterfaceOrientation(orientation);
}

std::vector<ViewController*> NavigationController::shownChildViewControllers() const
{
    // Controllers lower on the stack are children too, but are not on show.
    if (ViewController* top = topViewController())
        return {top};
    return {};
}

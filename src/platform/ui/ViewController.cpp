/*
 * Keeps a screen's controller in step with its view, the controllers inside it and the one it
 * presents. The view is made on first demand and can be dropped again while it is off any window.
 * Appearance and rotation changes come as a begin call followed by an end call, each passed on to
 * the shown children. One parent pointer serves both containers and presenters, and the presented
 * flag tells which it is, so upward walks that look for a container stop at a presented
 * controller. Presenting and dismissing link or unlink the two controllers first, then drive the
 * appearance calls around the host view's animation.
 */
#include "platform/ui/ViewController.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/MemoryWarning.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/KeyRouter.h"
#include "platform/ui/ModalHostView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/OverlayTier.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Responder.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

ViewController::ViewController()
{
    MemoryWarningNotification.observe(lifetime_, {}, [this] { didReceiveMemoryWarning(); });
}

ViewController::~ViewController()
{
    // The view is shared and may outlive this controller, so its pointer back is cleared here.
    if (view_)
        view_->setViewController(nullptr);
    if (modal_) {
        // What this controller presented cannot outlive the presentation.
        if (modal_->modalHost_) {
            modal_->modalHost_->removeFromSuperview();
            modal_->modalHost_.reset();
        }
        // The parent pointer is a raw one and would dangle. With it cleared, a presented
        // controller that someone else still holds can be presented again.
        modal_->parent_ = nullptr;
        modal_->presented_ = false;
    }
}

// Loads the view on first use. The view is set before viewDidLoad runs, so viewDidLoad may call
// view() freely; a loadView override must not do so before setView, because the view is still
// empty then and loading would start over.
const std::shared_ptr<View>& ViewController::view()
{
    if (!view_) {
        guarded("view loading", [this] { loadView(); });
        if (!view_) {
            platformLog(PlatformLogLevel::Error,
                        QStringLiteral("loadView made no view; a plain one stands in"));
            // The qualified name bypasses an override that left no view and runs the plain
            // version, which sets one.
            ViewController::loadView();
        }
        guarded("view loading", [this] { viewDidLoad(); });
    }
    return view_;
}

void ViewController::setView(const std::shared_ptr<View>& view)
{
    if (view == view_)
        return;
    // Another controller may have taken the old view over by now; its claim must not be wiped.
    if (view_ && view_->viewController() == this)
        view_->setViewController(nullptr);
    view_ = view;
    if (view_)
        view_->setViewController(this);
}

void ViewController::loadView()
{
    const Window* key = Window::keyWindow();
    auto view = std::make_shared<View>(key != nullptr ? key->bounds() : Window::defaultScreenBounds());
    view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    view->setBackgroundColor(Color::whiteColor());
    setView(view);
}

// Drops the view only if it is loaded and in no window. The next view() call builds a new one, so
// viewDidLoad can run more than once in a controller's life.
void ViewController::didReceiveMemoryWarning()
{
    if (!view_ || view_->window() != nullptr)
        return;
    // Keeps the view alive until it is out of its superview and this controller has let go of it.
    const std::shared_ptr<View> gone = view_;
    gone->removeFromSuperview();
    setView(nullptr);
    viewDidUnload();
}

// Counts from the start of appearing to the start of disappearing, so it is already true in
// viewWillAppear and already false in viewWillDisappear.
bool ViewController::isShowing() const
{
    return appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared;
}

// A call in the direction already taken does nothing, so will-callbacks are not doubled. A change
// of direction halfway is accepted: from Appearing, a call with false goes to Disappearing, and
// viewWillDisappear runs without a viewDidAppear before it.
void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    if (appearing == isShowing())
        return;
    // The controller stays alive while its callbacks run, whoever lets it go meanwhile.
    const Ptr keep = weak_from_this().lock();
    transitionAnimated_ = animated;
    // The state changes before the callbacks, so isShowing() answers for the new direction inside
    // them and a nested call for the same direction returns at once.
    appearance_ = appearing ? Appearance::Appearing : Appearance::Disappearing;
    guarded("appearance", [&] { willBeginAppearance(appearing); });
    guarded("appearance", [&] {
        if (appearing)
            viewWillAppear(animated);
        else
            viewWillDisappear(animated);
    });
    for (ViewController* child : shownChildViewControllers())
        child->beginAppearanceTransition(appearing, animated);
}

// Completes whichever transition is under way and does nothing if none is, so a second end call is
// harmless. The animated flag handed to the callbacks is the one the begin call stored.
void ViewController::endAppearanceTransition()
{
    if (appearance_ != Appearance::Appearing && appearance_ != Appearance::Disappearing)
        return;
    const Ptr keep = weak_from_this().lock();
    // The direction is known only from the state, so it is read before the next line overwrites
    // it.
    const bool appearing = appearance_ == Appearance::Appearing;
    appearance_ = appearing ? Appearance::Appeared : Appearance::Disappeared;
    guarded("appearance", [&] {
        if (appearing)
            viewDidAppear(transitionAnimated_);
        else
            viewDidDisappear(transitionAnimated_);
    });
    for (ViewController* child : shownChildViewControllers())
        child->endAppearanceTransition();
}

void ViewController::setTitle(const QString& title)
{
    title_ = title;
    navigationItem()->setTitle(title);
}

NavigationItem* ViewController::navigationItem()
{
    return navigationItemPtr().get();
}

// Made on first request with the title set so far; later titles reach it through setTitle.
std::shared_ptr<NavigationItem> ViewController::navigationItemPtr()
{
    if (!navigationItem_)
        navigationItem_ = std::make_shared<NavigationItem>(title_);
    return navigationItem_;
}

// The items are kept in any case, but go to the toolbar only while this controller is the top one
// of the navigation controller directly around it. For a presented controller the parent is its
// presenter, whose toolbar is not touched.
void ViewController::setToolbarItems(const Items& items, bool animated)
{
    toolbarItems_ = items;
    if (auto* nav = dynamic_cast<NavigationController*>(presented_ ? nullptr : parent_);
        nav != nullptr && nav->topViewController() == this)
        nav->toolbar()->setItems(items, animated);
}

void ViewController::setEditing(bool editing, bool)
{
    editing_ = editing;
    // A button not made yet needs no update: editButtonItem() builds it from the current editing
    // state.
    if (editButtonItem_) {
        editButtonItem_->setTitle(editing ? QStringLiteral("Done") : QStringLiteral("Edit"));
        editButtonItem_->setStyle(editing ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered);
    }
}

std::shared_ptr<BarButtonItem> ViewController::editButtonItem()
{
    if (!editButtonItem_) {
        // The action reads the editing state when pressed, so the same button both starts and ends
        // editing.
        editButtonItem_ = std::make_shared<BarButtonItem>(
            editing_ ? QStringLiteral("Done") : QStringLiteral("Edit"),
            editing_ ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered,
            [this](BarButtonItem*) { setEditing(!editing_, true); }, lifetime_);
    }
    return editButtonItem_;
}

void ViewController::setContentSizeForViewInPopover(const QSizeF& size)
{
    contentSizeForViewInPopover_ = size;
    // Tells the nearest popover at or above this controller, passing this controller as the
    // source. The walk ends at a presented controller, since its presenter's popover does not
    // contain it.
    for (ViewController* c = this; c != nullptr; c = c->presented_ ? nullptr : c->parent_) {
        if (c->popover_ != nullptr) {
            c->popover_->contentSizeChanged(this);
            return;
        }
    }
}

// Unlike the container lookups, this walk goes on through presenters, so a controller without a
// window of its own finds the one its presenter is in. It reads the view field directly, as view()
// would load a view just to answer. After that come the key window, then the first window, and
// null if there is none.
Window* ViewController::presentationWindow() const
{
    for (const ViewController* c = this; c != nullptr; c = c->parent_) {
        if (c->view_ && c->view_->window() != nullptr)
            return c->view_->window();
    }
    if (Window* key = Window::keyWindow())
        return key;
    const std::vector<Window*> all = Window::windows();
    return all.empty() ? nullptr : all.front();
}

InterfaceOrientation ViewController::interfaceOrientation() const
{
    if (const Window* window = presentationWindow())
        return window->interfaceOrientation();
    return Window::orientationForSize(Window::defaultScreenBounds().size());
}

// On the way in, this controller hears first, then its children, then what it presents;
// rotationDidEnd runs children and presentation first and this controller last.
void ViewController::rotationWillBegin(InterfaceOrientation orientation, double duration)
{
    const Ptr keep = weak_from_this().lock();
    guarded("rotation", [&] { willRotateToInterfaceOrientation(orientation, duration); });
    guarded("rotation", [&] { prepareRotation(orientation); });
    for (ViewController* child : shownChildViewControllers())
        child->rotationWillBegin(orientation, duration);
    if (modal_)
        modal_->rotationWillBegin(orientation, duration);
}

void ViewController::rotationDidEnd(InterfaceOrientation fromOrientation)
{
    const Ptr keep = weak_from_this().lock();
    for (ViewController* child : shownChildViewControllers())
        child->rotationDidEnd(fromOrientation);
    if (modal_)
        modal_->rotationDidEnd(fromOrientation);
    guarded("rotation", [&] { didRotateFromInterfaceOrientation(fromOrientation); });
}

// The search starts at the parent, so a navigation controller gets the one around it, not itself.
// It stops at a presented controller: a page presented from inside a navigation controller is not
// part of its stack.
NavigationController* ViewController::navigationController() const
{
    for (const ViewController* c = this; c->parent_ != nullptr && !c->presented_; c = c->parent_) {
        if (auto* nav = dynamic_cast<NavigationController*>(c->parent_))
            return nav;
    }
    return nullptr;
}

SplitViewController* ViewController::splitViewController() const
{
    for (const ViewController* c = this; c->parent_ != nullptr && !c->presented_; c = c->parent_) {
        if (auto* split = dynamic_cast<SplitViewController*>(c->parent_))
            return split;
    }
    return nullptr;
}

void ViewController::adoptChild(ViewController* parent, ViewController* child)
{
    child->parent_ = parent;
    child->presented_ = false;
}

void ViewController::releaseChild(ViewController* child)
{
    // A child that has since been presented has its presenter as parent, and that link must
    // survive its leaving the container.
    if (!child->presented_)
        child->parent_ = nullptr;
}

void ViewController::presentModalViewController(const Ptr& controller, bool animated)
{
    if (!controller || controller.get() == this) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("nothing to present"));
        return;
    }
    // A controller presents one other at a time, so the request moves to the top of the chain: if
    // A shows B and is asked to show C, B presents C.
    if (modal_) {
        modal_->presentModalViewController(controller, animated);
        return;
    }
    if (controller->parent_ != nullptr) {
        platformLog(
            PlatformLogLevel::Error,
            QStringLiteral("refused to present a controller that is presented or in a container already"));
        return;
    }
    const Ptr keep = weak_from_this().lock();
    Window* window = presentationWindow();
    const ModalPresentationStyle style = controller->modalStyle_;
    // A popover lies above sheets: left open it would cover the screen it opened, and the first
    // click on that screen would only close it. A presentation inside its context stays in it.
    if (PopoverController* popover = PopoverController::visiblePopover();
        popover != nullptr && style != ModalPresentationStyle::CurrentContext)
        popover->dismissPopover(false);
    // From here the presentation counts as made, even if no window is found below;
    // dismissPresented copes with a missing host by finishing directly.
    modal_ = controller;
    controller->parent_ = this;
    controller->presented_ = true;

    if (window == nullptr) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("a modal controller has no window to show in"));
        return;
    }
    // Only a full-screen presentation sends the presenter through disappearing; with the other
    // styles it still counts as showing.
    const bool coversPresenter = style == ModalPresentationStyle::FullScreen;
    View* tier = OverlayTier::in(window, OverlayTier::Rank::Modal);
    auto host = std::make_shared<ModalHostView>(
        tier->bounds(), style, style == ModalPresentationStyle::CurrentContext ? view() : nullptr);
    controller->modalHost_ = host;
    // Remembered weakly, and only if it is in the same window, so that dismissPresented can give
    // it the keys back.
    if (auto* had = dynamic_cast<View*>(Responder::firstResponder()); had != nullptr && had->window() == window)
        controller->keysBeforePresented_ = had->weak_from_this();
    // The controller owns the host, so a strong pointer in the host's callback would have the two
    // keep each other alive.
    std::weak_ptr<ViewController> shown = controller;
    host->setKeyEntry([shown]() -> Responder* {
        const Ptr c = shown.lock();
        return c ? KeyRouter::entryOf(c.get()) : nullptr;
    });
    tier->addSubview(host);
    host->setPresentedView(controller->view());
    // Keys typed on at once are for the new screen's field, which it gives the keys once it has
    // appeared: they wait for that.
    const auto settled = std::make_shared<bool>(false);
    const std::weak_ptr<ModalHostView> shownHost = host;
    // The hold also ends when the host is gone or out of its superview, so a screen dismissed
    // before it settled does not keep the keys waiting.
    window->holdKeys([settled, shownHost] {
        const std::shared_ptr<ModalHostView> h = shownHost.lock();
        return *settled || h == nullptr || h->superview() == nullptr;
    });

    controller->beginAppearanceTransition(true, animated);
    if (coversPresenter)
        beginAppearanceTransition(false, animated);
    std::weak_ptr<ViewController> presenter = weak_from_this();
    std::weak_ptr<ViewController> presented = controller;
    host->animateIn(animated, [presenter, presented, coversPresenter, settled] {
        if (const Ptr c = presented.lock()) {
            c->endAppearanceTransition();
            // After what the screen does on the next turn once it has appeared.
            RunLoop::performLater(c->lifetime(), 0, [settled] { *settled = true; });
        } else {
            *settled = true;
        }
        if (const Ptr p = presenter.lock(); p && coversPresenter)
            p->endAppearanceTransition();
    });
}

// Dismisses what this controller presents, or else the presentation it belongs to. For a page in a
// navigation controller that A presented, the walk passes the page, finds the navigation
// controller presented and has A dismiss it. With no presentation on either side nothing happens.
void ViewController::dismissModalViewController(bool animated)
{
    if (modal_) {
        dismissPresented(animated);
        return;
    }
    for (ViewController* c = this; c != nullptr; c = c->parent_) {
        if (c->presented_) {
            c->parent_->dismissPresented(animated);
            return;
        }
    }
}

void ViewController::dismissPresented(bool animated)
{
    const Ptr target = modal_;
    if (!target)
        return;
    const Ptr keep = weak_from_this().lock();
    // Presentations above this one go first, at once.
    if (target->modal_)
        target->dismissPresented(false);
    // The links are cut before any callback runs, so a presentation started from one of them is
    // not forwarded to the controller that is leaving.
    modal_.reset();
    target->parent_ = nullptr;
    target->presented_ = false;
    const std::shared_ptr<ModalHostView> host = std::move(target->modalHost_);
    const bool coversPresenter = host && host->style() == ModalPresentationStyle::FullScreen;

    target->beginAppearanceTransition(false, animated);
    if (coversPresenter)
        beginAppearanceTransition(true, animated);
    std::weak_ptr<ViewController> presenter = weak_from_this();
    // Holds the target and host strongly so both last until the exit is over, but the presenter
    // only weakly, as it may go away meanwhile.
    const auto finish = [presenter, target, host, coversPresenter] {
        if (host) {
            // Checks that a view is loaded first, because view() would create one, and leaves the
            // view alone if it has moved to another superview, such as the host of a new
            // presentation.
            if (target->isViewLoaded() && target->view()->superview() == host.get())
                target->view()->removeFromSuperview();
            host->removeFromSuperview();
        }
        target->endAppearanceTransition();
        if (const Ptr p = presenter.lock(); p && coversPresenter)
            p->endAppearanceTransition();
        // The field the presentation took the keys from has them again, so Escape and the
        // shortcuts reach it as they did before; a screen that chose a focus of its own keeps it.
        const auto* now = dynamic_cast<View*>(Responder::firstResponder());
        // Focus is lost if nothing has it, or if the view that has it is in no window or still
        // under the host. A first responder that is not a view keeps it.
        const bool lost = Responder::firstResponder() == nullptr ||
                          (now != nullptr && (now->window() == nullptr || (host && now->isDescendantOfView(host.get()))));
        if (const std::shared_ptr<View> had = target->keysBeforePresented_.lock();
            lost && had != nullptr && had->window() != nullptr && !had->isHidden())
            had->becomeFirstResponder();
        target->keysBeforePresented_.reset();
    };
    if (host && animated)
        if (Window* window = host->window())
            window->holdKeysWhileLeaving(host);
    if (host)
        host->animateOut(animated, finish);
    else
        finish();
}

// Leaves at most one call waiting per key: a new one replaces the old and restarts the delay.
// Asked for 0.5 seconds at time 0 and again at 0.3, the call runs once, at about 0.8.
void ViewController::performLater(const QString& key, double delaySeconds, std::function<void()> call)
{
    RunLoop::cancel(lifetime_, key);
    RunLoop::performLater(lifetime_, key, delaySeconds, std::move(call));
}

namespace {

bool isDefaultItem(const BarButtonItem* item)
{
    if (item == nullptr || item->isSpace() || item->customView())
        return false;
    // A system item is judged by its kind alone; the Done style counts only for items that are not
    // system items.
    if (const auto system = item->systemItem())
        return *system == BarButtonSystemItem::Done || *system == BarButtonSystemItem::Save;
    return item->style() == BarButtonItemStyle::Done;
}

// The nearest overlay tier above the view decides; a view in no tier is not in a popover.
bool isInPopover(const View* view)
{
    for (const View* v = view; v != nullptr; v = v->superview())
        if (const auto* tier = dynamic_cast<const OverlayTier*>(v))
            return tier->rank() == OverlayTier::Rank::Popover;
    return false;
}

bool isCancelItem(const BarButtonItem* item, bool left)
{
    if (item == nullptr || item->customView())
        return false;
    const auto system = item->systemItem();
    // A Done at the left closes a viewer that has nothing to cancel.
    return system &&
           (*system == BarButtonSystemItem::Cancel || (left && *system == BarButtonSystemItem::Done));
}

} // namespace

// Return triggers the right item if it is a default one. Escape tries an enabled cancel item, left
// before right, then going back one page. What none of these takes goes on to Responder.
bool ViewController::keyPressed(const KeyPress& key)
{
    if ((key.isReturn() || key.isEscape()) && navigationItem_ && isShowing()) {
        // Holds the items by shared pointer, since an action may replace them on the navigation
        // item while it is still running.
        const std::shared_ptr<BarButtonItem> left = navigationItem_->leftBarButtonItem();
        const std::shared_ptr<BarButtonItem> right = navigationItem_->rightBarButtonItem();
        if (key.isReturn() && isDefaultItem(right.get())) {
            if (right->isEnabled())
                right->sendAction();
            // A default button that is off keeps Return from reaching a screen behind.
            return true;
        }
        if (key.isEscape()) {
            for (const auto& [item, isLeft] : {std::pair{left, true}, std::pair{right, false}})
                if (isCancelItem(item.get(), isLeft) && item->isEnabled()) {
                    item->sendAction();
                    return true;
                }
            // In a popover Escape closes it from any page, as it does from the first: going
            // back instead left it open, and the next click only closed it.
            NavigationController* nav = navigationController();
            // Goes back only where a back button would: this is the top page, there is one beneath
            // it and the button is not hidden.
            if (nav != nullptr && nav->topViewController() == this && nav->viewControllers().size() > 1 &&
                !navigationItem_->hidesBackButton() && !isInPopover(view().get())) {
                nav->popViewController(true);
                return true;
            }
        }
    }
    return Responder::keyPressed(key);
}

// Null while the view is not loaded or has no superview; asking does not load it.
Responder* ViewController::nextResponder() const
{
    return view_ ? view_->superview() : nullptr;
}

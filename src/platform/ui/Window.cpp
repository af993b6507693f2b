/*
 * Turns a desktop window's mouse input into touches for the view tree, passes keys on to the
 * router and the gate, and drives the root controller's appearance and rotation callbacks. A press
 * is hit-tested and stored as touch_, which moves, the release, cancelling and transfers then work
 * on through deliver(). Handlers called on the way can end or replace touch_, so code that goes on
 * after a delivery checks it again. Input locations have widgetOffset() subtracted before they are
 * compared with views.
 */
#include "platform/ui/Window.h"

#include "platform/ui/KeyGate.h"
#include "platform/ui/KeyRouter.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/PassThroughView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowWidget.h"

#include <QGuiApplication>
#include <QLineF>
#include <QStyleHints>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

std::vector<Window*>& allWindows()
{
    static std::vector<Window*> windows;
    return windows;
}

// Returns a reference to the static pointer, so callers assign the key window through it; it is
// null until makeKeyWindow() runs.
Window*& currentKeyWindow()
{
    static Window* key = nullptr;
    return key;
}

} // namespace

Window::Window(const QRectF& screenBounds) : View(QRectF(QPointF(0, 0), screenBounds.size()))
{
    isWindow_ = true;
    window_ = this;
    hidden_ = true;
    backgroundColor_ = Color::blackColor();
    allWindows().push_back(this);
    // Virtual calls made from here reach Window's own overrides, not a subclass's, because the
    // object is still under construction. The overlay does not exist yet, so clampedSubviewIndex()
    // leaves indexes alone until it is set.
    realizeTree(nullptr);
    overlay_ = std::make_shared<PassThroughView>(bounds());
    overlay_->setOpaque(false);
    overlay_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(overlay_);
}

Window::~Window()
{
    auto& windows = allWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    if (currentKeyWindow() == this)
        currentKeyWindow() = nullptr;
    if (auto* w = static_cast<WindowWidget*>(widget_)) {
        w->detachWindow();
        w->hide();
    }
    // Views that stay elsewhere hear that they left the window while it is still one.
    while (!subviews().empty()) {
        // The copy keeps the view alive while it is removed. If the same view is still last
        // afterwards, the loop stops instead of trying it forever.
        const std::shared_ptr<View> last = subviews().back();
        guarded("window closing", [&] { last->removeFromSuperview(); });
        if (!subviews().empty() && subviews().back() == last)
            break;
    }
}

QRectF Window::defaultScreenBounds()
{
    return QRectF(0, 0, 1024, 768);
}

Window* Window::keyWindow()
{
    return currentKeyWindow();
}

std::vector<Window*> Window::windows()
{
    // A copy, so the list may change while a caller walks it; the pointers in it do not keep the
    // windows alive.
    return allWindows();
}

void Window::makeKeyWindow()
{
    currentKeyWindow() = this;
}

void Window::makeKeyAndVisible()
{
    makeKeyWindow();
    setHidden(false);
    if (QWidget* w = widget())
        w->activateWindow();
    // The local copy keeps the root alive if a callback replaces it. A root that is already
    // showing is skipped, so calling this twice does not repeat its appearance.
    if (const std::shared_ptr<ViewController> root = root_; root && !root->isShowing()) {
        root->beginAppearanceTransition(true, false);
        root->endAppearanceTransition();
    }
}

void Window::setRootViewController(const std::shared_ptr<ViewController>& controller)
{
    if (controller == root_)
        return;
    // root_ is emptied before the old controller hears anything, so its callbacks find no root.
    // Its view leaves between the two appearance steps, which puts viewWillDisappear before the
    // removal and viewDidDisappear after it.
    if (const std::shared_ptr<ViewController> old = std::exchange(root_, nullptr)) {
        const bool showing = old->isShowing();
        if (showing)
            old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded() && old->view()->superview() == this)
            old->view()->removeFromSuperview();
        if (showing)
            old->endAppearanceTransition();
    }
    // Set before view() is called, since that may load the view and the loading code can then
    // already find its controller as the root.
    root_ = controller;
    if (!controller)
        return;
    const std::shared_ptr<View> view = controller->view();
    view->setFrame(bounds());
    view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    insertSubviewAt(view, 0);
    // In a hidden window the callbacks wait for makeKeyAndVisible().
    if (!isHidden()) {
        controller->beginAppearanceTransition(true, false);
        controller->endAppearanceTransition();
    }
}

InterfaceOrientation Window::orientationForSize(const QSizeF& size)
{
    // A square counts as landscape: 768 x 1024 is portrait, 800 x 800 is not.
    return size.height() > size.width() ? InterfaceOrientation::Portrait
                                        : InterfaceOrientation::LandscapeRight;
}

void Window::setFrame(const QRectF& frame)
{
    // Read before View::setFrame() changes the bounds it is derived from. A controller that
    // declines to turn still gets the new frame; it just hears no rotation callbacks.
    const InterfaceOrientation from = interfaceOrientation();
    const InterfaceOrientation to = orientationForSize(frame.size());
    const std::shared_ptr<ViewController> root = root_;
    const bool turns = root && from != to && root->shouldAutorotateToInterfaceOrientation(to);
    if (turns)
        root->rotationWillBegin(to, ViewController::kRotationDuration);
    View::setFrame(frame);
    if (turns)
        root->rotationDidEnd(from);
}

bool Window::isKeyWindow() const
{
    return currentKeyWindow() == this;
}

ViewWidget* Window::createWidget(QWidget*)
{
    return new WindowWidget(this);
}

bool Window::keyPressedInWindow(const KeyPress& key)
{
    return KeyRouter::route(*this, key);
}

bool Window::focusNextField(bool forward)
{
    return KeyRouter::moveFocus(*this, forward);
}

void Window::holdKeys(std::function<bool()> ready)
{
    // Without a gate the condition is dropped and never asked.
    if (KeyGate* gate = keyGate())
        gate->hold(std::move(ready));
}

void Window::holdKeysWhileLeaving(const std::shared_ptr<View>& host)
{
    if (host == nullptr || host->superview() == nullptr)
        return;
    // Held weakly, so waiting keys do not keep the host alive; they are let through once it is
    // destroyed or has left its superview.
    const std::weak_ptr<View> leaving = host;
    holdKeys([leaving] {
        const std::shared_ptr<View> shown = leaving.lock();
        return shown == nullptr || shown->superview() == nullptr;
    });
}

bool Window::isHoldingKeys() const
{
    const KeyGate* gate = keyGate();
    return gate != nullptr && gate->isHolding();
}

KeyGate* Window::keyGate() const
{
    auto* w = static_cast<WindowWidget*>(widget_);
    return w != nullptr ? w->keyGate() : nullptr;
}

bool Window::shortcut(const KeyPress& key)
{
    if (!shortcuts_)
        return false;
    // Copied so that the handler can replace shortcuts_ while it runs.
    const std::function<bool(const KeyPress&)> handler = shortcuts_;
    return handler(key);
}

int Window::clampedSubviewIndex(const View* view, int index) const
{
    if (!overlay_)
        return index;
    // The overlay level stays in front of everything else added to the window.
    if (view == overlay_.get())
        return int(subviews().size());
    // With the overlay at index 2, a request for index 5 becomes 2 and lands just behind it, while
    // index 0 stays 0.
    const int overlay = indexOfSubview(overlay_.get());
    return overlay < 0 ? index : std::min(index, overlay);
}

void Window::deliver(const std::shared_ptr<Touch>& touch, TouchPhase phase)
{
    if (!touch)
        return;
    touch->phase_ = phase;
    // Locking keeps the view alive through its handler. If it is already gone the phase is still
    // recorded, but nobody is called.
    const std::shared_ptr<View> target = touch->view_.lock();
    if (!target)
        return;
    const TouchSet touches(TouchSet::List{touch});
    switch (phase) {
    case TouchPhase::Began:
        target->touchesBegan(touches, &event_);
        break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
        target->touchesMoved(touches, &event_);
        break;
    case TouchPhase::Ended:
        target->touchesEnded(touches, &event_);
        break;
    case TouchPhase::Cancelled:
        target->touchesCancelled(touches, &event_);
        break;
    }
}

void Window::pressed(const QPointF& location, double timestamp, bool doubleClick)
{
    TouchEvent::newInput();
    // One touch at a time: a second button, or the double click that follows its own press.
    if (touch_)
        return;
    const QPointF point = location - widgetOffset();
    const QStyleHints* hints = QGuiApplication::styleHints();
    const double interval = hints->mouseDoubleClickInterval() / 1000.0;
    // A count of 0 means there was no earlier press, so the initial location is not mistaken for
    // one.
    const bool near =
        lastTapCount_ > 0 && QLineF(point, lastTapLocation_).length() <= hints->mouseDoubleClickDistance();
    int count = 1;
    // With an interval of 0.4 s, presses at one place at 1.0, 1.2 and 1.4 s count 1, 2 and 3, and
    // one at 2.5 s counts 1 again. A press the platform reports as a double click counts at least
    // 2, even away from the last one.
    if (doubleClick)
        count = near ? std::max(2, lastTapCount_ + 1) : 2;
    else if (near && lastTapTime_ >= 0 && timestamp - lastTapTime_ <= interval)
        count = lastTapCount_ + 1;
    // Recorded before the hit test, so a press that hits no view still counts towards the next
    // one.
    lastTapTime_ = timestamp;
    lastTapLocation_ = point;
    lastTapCount_ = count;

    View* hit = hitTest(point, &event_);
    if (hit == nullptr)
        return;
    auto touch = std::make_shared<Touch>();
    touch->phase_ = TouchPhase::Began;
    touch->timestamp_ = timestamp;
    touch->tapCount_ = count;
    touch->view_ = hit->weak_from_this();
    touch->window_ = weak_from_this();
    touch->location_ = point;
    touch->previous_ = point;
    // A touch refers to its view weakly, so a view not owned by a shared_ptr could never receive
    // it. touch_ stays empty and the moves and release that follow are ignored.
    if (touch->view_.expired()) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("touched view is not a shared object"));
        return;
    }
    // Stored before delivery, so the view can already transfer or cancel the touch from its
    // touchesBegan.
    touch_ = touch;
    event_.setTouches(TouchSet(TouchSet::List{touch}), timestamp);
    deliver(touch, TouchPhase::Began);
}

void Window::advance(const std::shared_ptr<Touch>& touch, const QPointF& location, double timestamp)
{
    touch->previous_ = touch->location_;
    touch->location_ = location - widgetOffset();
    touch->timestamp_ = timestamp;
    event_.setTouches(TouchSet(TouchSet::List{touch}), timestamp);
}

void Window::moved(const QPointF& location, double timestamp)
{
    TouchEvent::newInput();
    if (!touch_)
        return;
    advance(touch_, location, timestamp);
    deliver(touch_, TouchPhase::Moved);
}

void Window::released(const QPointF& location, double timestamp)
{
    TouchEvent::newInput();
    // The touch is over before its handlers run: they may hide the window or press anew.
    const std::shared_ptr<Touch> touch = std::move(touch_);
    if (!touch)
        return;
    advance(touch, location, timestamp);
    deliver(touch, TouchPhase::Ended);
    // If a handler began a new touch, the event already lists that one and must not be cleared.
    if (!touch_)
        event_.setTouches(TouchSet(), timestamp);
}

void Window::cancelTouches()
{
    // Taken out first, so a handler that cancels again finds nothing and the view hears of it
    // once.
    const std::shared_ptr<Touch> touch = std::move(touch_);
    if (!touch)
        return;
    deliver(touch, TouchPhase::Cancelled);
    if (!touch_)
        event_.setTouches(TouchSet(), event_.timestamp());
}

bool Window::transferTouch(const Touch* touch, View* to)
{
    if (!touch_ || touch_.get() != touch || to == nullptr || touch_->view() == to)
        return false;
    std::weak_ptr<View> target = to->weak_from_this();
    if (target.expired())
        return false;
    const std::shared_ptr<Touch> current = touch_;
    // Saved because the two deliveries below overwrite it. A touch handed on after moving ends up
    // Stationary; one handed on during its first touchesBegan stays Began.
    const TouchPhase phase = current->phase_;
    deliver(current, TouchPhase::Cancelled);
    // The old view may have ended the touch or handed it on itself meanwhile.
    if (touch_ != current)
        return false;
    current->view_ = std::move(target);
    deliver(current, TouchPhase::Began);
    if (touch_ == current)
        current->phase_ = phase == TouchPhase::Began ? TouchPhase::Began : TouchPhase::Stationary;
    // True even when the new view's handler has already ended the touch, since the handover did
    // take place.
    return true;
}

void Window::wheel(const QPointF& location, const QPointF& delta)
{
    TouchEvent::newInput();
    if (View* hit = hitTest(location - widgetOffset(), nullptr))
        hit->scrollWheel(delta);
}

void Window::secondaryPressed(const QPointF& location)
{
    TouchEvent::newInput();
    if (touch_)
        return;
    const QPointF point = location - widgetOffset();
    // Without the touch event: a scroll view holds back touches, not long presses.
    if (View* hit = hitTest(point, nullptr))
        hit->longPressed(point);
}

bool Window::editShortcut(EditAction action)
{
    // The walk ends at the window, whose next responder is null.
    for (Responder* r = Responder::firstResponder(); r != nullptr; r = r->nextResponder()) {
        if (r->canPerformEditAction(action)) {
            r->performEditAction(action);
            // A command chosen by key ends the menu as one chosen from it does.
            MenuController::sharedMenuController().setMenuVisible(false, true);
            return true;
        }
    }
    return false;
}

QString Window::toolTipAt(const QPointF& location, QRectF* area)
{
    const QPointF point = location - widgetOffset();
    // Stops short of the window itself, so a tooltip set on the window is not shown; area is left
    // untouched when no view has one.
    for (View* view = hitTest(point, nullptr); view != nullptr && view != this; view = view->superview()) {
        if (view->toolTip().isEmpty())
            continue;
        if (area != nullptr)
            *area = view->convertRectToView(view->bounds(), nullptr).translated(widgetOffset());
        if (const auto* button = dynamic_cast<const Button*>(view);
            button != nullptr && !button->shortcut().isEmpty())
            return QStringLiteral("%1 (%2)").arg(view->toolTip(),
                                                 button->shortcut().toString(QKeySequence::NativeText));
        return view->toolTip();
    }
    return QString();
}

void Window::resized(const QSizeF& size)
{
    // Compared in whole points: bounds 1023.6 wide match a reported 1024, so the fraction is kept
    // and setFrame() does not run again for a size the window already has.
    const QSize current(int(std::lround(bounds().width())), int(std::lround(bounds().height())));
    if (current != size.toSize())
        setFrame(QRectF(frame().topLeft(), size));
}

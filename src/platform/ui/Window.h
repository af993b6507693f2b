#pragma once

#include "platform/ui/ControllerTypes.h"
#include "platform/ui/TouchEvent.h"
#include "platform/ui/View.h"

#include <QPointF>
#include <QRectF>

#include <memory>
#include <vector>

class KeyGate;
class Touch;
class ViewController;

// A top-level window: a view that stands for the whole screen (its bounds are the screen's),
// shown as a desktop window whose size it follows. Its subviews are the root views of the
// screens; above them all lies the overlay level, where popovers, alerts and sheets go, always
// in front of anything added to the window itself. A window starts hidden, black.
//
// It turns the mouse into touches: a left-button press begins a touch in the view hit-tested
// under it, moves and the release go to that same view wherever the mouse is, and presses in
// quick succession at one place count up the tap count (the platform's double-click interval and
// distance). Hiding the window cancels a touch in progress.
//
// A root view controller fills the window and hears of its appearance; when the window changes
// between portrait (taller than wide) and landscape it is asked whether it turns along and, if
// so, told before and after the views take the new shape.
class Window : public View {
public:
    explicit Window(const QRectF& screenBounds = defaultScreenBounds());
    ~Window() override;

    // A landscape tablet screen, 1024 x 768 points.
    static QRectF defaultScreenBounds();
    static Window* keyWindow();
    static std::vector<Window*> windows();

    void makeKeyWindow();
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    QRectF screenBounds() const { return bounds(); }

    View* overlayLevel() const { return overlay_.get(); }

    ViewController* rootViewController() const { return root_.get(); }
    // Its view replaces the previous root's view, filling the window.
    void setRootViewController(const std::shared_ptr<ViewController>& controller);
    InterfaceOrientation interfaceOrientation() const { return orientationForSize(bounds().size()); }
    // Portrait for a size taller than wide, landscape otherwise.
    static InterfaceOrientation orientationForSize(const QSizeF& size);
    void setFrame(const QRectF& frame) override;
    // The touch event of this window.
    TouchEvent* touchEvent() { return &event_; }
    // Ends a touch in progress with touchesCancelled (a screen going away).
    void cancelTouches();
    // Hands the touch in progress to another view: the one that had it gets touchesCancelled, the
    // new one touchesBegan where the touch is now and the phases that follow (a scroll view taking
    // a drag from its content, or passing a tap it held back on to it). Answers whether there
    // was such a touch.
    bool transferTouch(const Touch* touch, View* to);

    Responder* nextResponder() const override { return nullptr; }

    // Input from the desktop window (points in window coordinates, timestamps in seconds).
    void pressed(const QPointF& location, double timestamp, bool doubleClick);
    void moved(const QPointF& location, double timestamp);
    void released(const QPointF& location, double timestamp);
    void wheel(const QPointF& location, const QPointF& delta);
    // A right-click: the long press of the view under it (not while a touch is in progress).
    void secondaryPressed(const QPointF& location);
    // The platform's shortcut for an edit command: the first responder, or the first of its next
    // responders that can, performs it. Answers whether one did.
    bool editShortcut(EditAction action);
    // What the pointer resting at a point is told: the tooltip of the view under it or of the
    // nearest view around that has one, with the button's shortcut, and that view's rectangle
    // in window coordinates.
    QString toolTipAt(const QPointF& location, QRectF* area = nullptr);
    void resized(const QSizeF& size);
    // A key no text input took (KeyRouter); Tab and Shift+Tab between the fields, buttons,
    // switches and lists of the screen in front. Each answers whether it was used.
    bool keyPressedInWindow(const KeyPress& key);
    bool focusNextField(bool forward);
    // Keys the window's own screens left unused, while nothing is presented in front of them
    // (switching chats, finding a contact).
    void setShortcutHandler(std::function<bool(const KeyPress&)> handler) { shortcuts_ = std::move(handler); }
    bool shortcut(const KeyPress& key);
    // Keys typed from now on wait until ready() answers yes (the focus a switch or a new screen
    // gives them is there), then go there in order (KeyGate).
    void holdKeys(std::function<bool()> ready);
    // Keys wait while the presentation's host goes (its dismissal animates): typed on at once,
    // they are for what shows after it.
    void holdKeysWhileLeaving(const std::shared_ptr<View>& host);
    bool isHoldingKeys() const;
    // The gate of the window's keys; nullptr before the window has a desktop window.
    KeyGate* keyGate() const;

protected:
    ViewWidget* createWidget(QWidget* parent) override;
    int clampedSubviewIndex(const View* view, int index) const override;

private:
    void advance(const std::shared_ptr<Touch>& touch, const QPointF& location, double timestamp);
    void deliver(const std::shared_ptr<Touch>& touch, TouchPhase phase);

    std::shared_ptr<View> overlay_;
    std::shared_ptr<ViewController> root_;
    TouchEvent event_;
    std::shared_ptr<Touch> touch_;
    double lastTapTime_ = -1;
    QPointF lastTapLocation_;
    int lastTapCount_ = 0;
    double lastTimestamp_ = 0;
    std::function<bool(const KeyPress&)> shortcuts_;
};

/*
 * Follows a touch from began to ended or cancelled and turns it into control events for the
 * registered actions. The touch handlers share three flags: whether the touch is inside, whether
 * the tracking hooks still want it, and whether the control is highlighted. They update these
 * before sending events, so actions see the new state. Changes to enabled, selected or highlighted
 * go through stateChanged, which subclasses override to refresh what they show.
 */
#include "platform/ui/Control.h"

#include "platform/core/DispatchGuard.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchEvent.h"

#include <algorithm>

namespace {

constexpr double kTrackingMargin = 70;

} // namespace

Control::Control() = default;

Control::Control(const QRectF& frame) : View(frame) {}

void Control::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    setUserInteractionEnabled(enabled);
    // Runs after the flag is cleared, so canBecomeFirstResponder in a subclass that asks isEnabled
    // already answers no while the focus is being given up.
    if (!enabled && drawsFocusRing() && isFirstResponder())
        resignFirstResponder();
    stateChanged();
}

void Control::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    stateChanged();
}

void Control::setHighlighted(bool highlighted)
{
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    stateChanged();
}

ControlState Control::state() const
{
    ControlState s = ControlStateNormal;
    if (highlighted_)
        s |= ControlStateHighlighted;
    if (!enabled_)
        s |= ControlStateDisabled;
    if (selected_)
        s |= ControlStateSelected;
    return s;
}

void Control::setContentHorizontalAlignment(ControlContentHorizontalAlignment a)
{
    hAlign_ = a;
    setNeedsLayout();
    setNeedsDisplay();
}

void Control::setContentVerticalAlignment(ControlContentVerticalAlignment a)
{
    vAlign_ = a;
    setNeedsLayout();
    setNeedsDisplay();
}

bool Control::becomeFirstResponder()
{
    if (!View::becomeFirstResponder())
        return false;
    if (drawsFocusRing())
        setNeedsDisplay();
    return true;
}

bool Control::resignFirstResponder()
{
    // Read before the base class gives up the focus, since afterwards it can't be told whether
    // there was a ring to erase.
    const bool was = isFirstResponder();
    if (!View::resignFirstResponder())
        return false;
    if (was && drawsFocusRing())
        setNeedsDisplay();
    return true;
}

void Control::stateChanged()
{
    setNeedsDisplay();
    setNeedsLayout();
}

// Ids count up from 1 and aren't reused after a removal, so an old id can't remove a newer action.
int Control::addAction(ControlEvents events, Action action, const Owner& owner)
{
    const int id = nextId_++;
    targets_.push_back({id, events, std::move(action), owner});
    return id;
}

// Wraps an action that needs neither sender nor event. It returns no id, so such an action goes
// away with its owner or through removeAllActions.
void Control::addAction(ControlEvents events, std::function<void()> action, const Owner& owner)
{
    addAction(
        events, [action = std::move(action)](Control*, TouchEvent*) { action(); }, owner);
}

void Control::removeAction(int id)
{
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [id](const Target& t) { return t.id == id; }),
                   targets_.end());
}

void Control::removeAllActions()
{
    targets_.clear();
}

ControlEvents Control::allControlEvents() const
{
    ControlEvents all = 0;
    for (const Target& t : targets_)
        all |= t.events;
    return all;
}

// Runs each action whose mask shares a bit with the events, once per call even if several bits
// match. An action removed during the round still runs in it, and one added waits for the next.
void Control::sendActionsForControlEvents(ControlEvents events, TouchEvent* event)
{
    // A copy: an action may add or remove actions, or let go of the control.
    const std::vector<Target> targets = targets_;
    // Empty when no shared_ptr owns the control, where shared_from_this would throw.
    const Ptr keep = weak_from_this().lock();
    for (const Target& t : targets) {
        if (!(t.events & events))
            continue;
        // Checked right before each call, because an earlier action in the same round may have
        // ended this owner.
        if (!t.owner.isNull() && !t.owner.isAlive())
            continue;
        guarded("control action", [&] { t.action(this, event); });
    }
    // Drops actions whose owner has ended, whatever events they listen for. Those added without an
    // owner stay.
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                  [](const Target& t) { return !t.owner.isNull() && !t.owner.isAlive(); }),
                   targets_.end());
}

// For a control 100 by 40 with its bounds at the origin, x from -70 to 170 and y from -70 to 110
// count as inside.
bool Control::isPointInsideForTracking(const QPointF& point) const
{
    return bounds().adjusted(-kTrackingMargin, -kTrackingMargin, kTrackingMargin, kTrackingMargin).contains(point);
}

bool Control::beginTrackingWithTouch(const Touch*, TouchEvent*)
{
    return true;
}

bool Control::continueTrackingWithTouch(const Touch*, TouchEvent*)
{
    return true;
}

void Control::endTrackingWithTouch(const Touch*, TouchEvent*) {}

void Control::cancelTrackingWithEvent(TouchEvent*) {}

void Control::touchesBegan(const TouchSet& touches, TouchEvent* event)
{
    const Touch* touch = touches.anyTouch();
    if (touch == nullptr || !enabled_)
        return;
    const Ptr keep = weak_from_this().lock();
    touchInside_ = true;
    // A no from the hook only stops the later tracking hooks; the highlight and the control events
    // go on as usual.
    tracking_ = beginTrackingWithTouch(touch, event);
    setHighlighted(true);
    if (touch->tapCount() > 1)
        sendActionsForControlEvents(ControlEventTouchDown | ControlEventTouchDownRepeat, event);
    else
        sendActionsForControlEvents(ControlEventTouchDown, event);
}

void Control::touchesMoved(const TouchSet& touches, TouchEvent* event)
{
    const Touch* touch = touches.anyTouch();
    if (touch == nullptr || !enabled_)
        return;
    const Ptr keep = weak_from_this().lock();
    const bool wasInside = touchInside_;
    touchInside_ = isPointInsideForTracking(touch->locationInView(this));
    setHighlighted(touchInside_);
    if (tracking_)
        tracking_ = continueTrackingWithTouch(touch, event);
    // Crossing the edge adds to the drag event instead of replacing it. On a control 100 wide, a
    // move from x 160 to 180 sends drag outside and drag exit in one call.
    ControlEvents events = touchInside_ ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    if (touchInside_ && !wasInside)
        events |= ControlEventTouchDragEnter;
    else if (!touchInside_ && wasInside)
        events |= ControlEventTouchDragExit;
    sendActionsForControlEvents(events, event);
}

void Control::touchesEnded(const TouchSet& touches, TouchEvent* event)
{
    const Touch* touch = touches.anyTouch();
    if (touch == nullptr || !enabled_)
        return;
    // The last line writes to the control after the actions have run, so it must outlive an action
    // that releases it.
    const Ptr keep = weak_from_this().lock();
    touchInside_ = isPointInsideForTracking(touch->locationInView(this));
    // The hook runs before the flag is cleared, so isTracking is still true inside it.
    if (tracking_)
        endTrackingWithTouch(touch, event);
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(touchInside_ ? ControlEventTouchUpInside : ControlEventTouchUpOutside, event);
    touchInside_ = false;
}

// Unlike the other handlers, this one also works on a disabled control, so a touch cancelled after
// the control was turned off still clears the highlight and flags.
void Control::touchesCancelled(const TouchSet&, TouchEvent* event)
{
    const Ptr keep = weak_from_this().lock();
    if (tracking_)
        cancelTrackingWithEvent(event);
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel, event);
}

#pragma once

#include "platform/core/Owner.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/View.h"

#include <functional>
#include <vector>

// A view that turns touches into control events (touch down, drags inside and outside, up
// inside and outside, cancel, value changed) and sends them to its actions. A touch that began
// in the control stays with it; "inside" allows a margin of 70 points around the bounds, as on
// the tablet, so a finger that slips a little still counts.
class Control : public View {
public:
    using Action = std::function<void(Control* sender, TouchEvent* event)>;

    Control();
    explicit Control(const QRectF& frame);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    ControlState state() const;
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    ControlContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ControlContentHorizontalAlignment a);
    ControlContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ControlContentVerticalAlignment a);

    // Actions run in the order they were added; an action whose owner ended is dropped. Answers
    // an id for removeAction.
    int addAction(ControlEvents events, Action action, const Owner& owner = Owner());
    void addAction(ControlEvents events, std::function<void()> action, const Owner& owner = Owner());
    void removeAction(int id);
    void removeAllActions();
    ControlEvents allControlEvents() const;
    void sendActionsForControlEvents(ControlEvents events, TouchEvent* event = nullptr);

    // Tracking, for subclasses: begin answers whether to go on tracking the touch.
    virtual bool beginTrackingWithTouch(const Touch* touch, TouchEvent* event);
    virtual bool continueTrackingWithTouch(const Touch* touch, TouchEvent* event);
    virtual void endTrackingWithTouch(const Touch* touch, TouchEvent* event);
    virtual void cancelTrackingWithEvent(TouchEvent* event);

    void touchesBegan(const TouchSet& touches, TouchEvent* event) override;
    void touchesMoved(const TouchSet& touches, TouchEvent* event) override;
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override;
    void touchesCancelled(const TouchSet& touches, TouchEvent* event) override;

    // A control with a focus ring shows it as the keyboard comes and goes; one turned off lets
    // the keyboard go.
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

protected:
    // The control state changed (enabled, selected, highlighted): redraw or relayout.
    virtual void stateChanged();
    bool isPointInsideForTracking(const QPointF& point) const;

private:
    struct Target {
        int id;
        ControlEvents events;
        Action action;
        Owner owner;
    };
    std::vector<Target> targets_;
    int nextId_ = 1;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    ControlContentHorizontalAlignment hAlign_ = ControlContentHorizontalAlignment::Center;
    ControlContentVerticalAlignment vAlign_ = ControlContentVerticalAlignment::Center;
};

#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/Control.h"

// A value between a minimum and a maximum, set by dragging the thumb or tapping the track. A
// continuous slider sends ControlEventValueChanged while dragging, another only when the touch
// ends.
class Slider : public Control {
public:
    Slider();
    explicit Slider(const QRectF& frame);

    float value() const { return value_; }
    void setValue(float value, bool animated = false);
    float minimumValue() const { return min_; }
    void setMinimumValue(float value);
    float maximumValue() const { return max_; }
    void setMaximumValue(float value);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool continuous) { continuous_ = continuous; }

    QRectF trackRectForBounds(const QRectF& bounds) const;
    QRectF thumbRectForBounds(const QRectF& bounds, const QRectF& track, float value) const;

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(Graphics& g, const QRectF& rect) override;

    bool beginTrackingWithTouch(const Touch* touch, TouchEvent* event) override;
    bool continueTrackingWithTouch(const Touch* touch, TouchEvent* event) override;
    void endTrackingWithTouch(const Touch* touch, TouchEvent* event) override;

    // Tab stops at an enabled slider; Left and Right then move it a twentieth of its range.
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool takesTabFocus() const override { return isEnabled(); }
    bool drawsFocusRing() const override { return true; }
    bool keyPressed(const KeyPress& key) override;

private:
    void moveTo(qreal x, TouchEvent* event, bool send);

    float value_ = 0;
    float min_ = 0;
    float max_ = 1;
    bool continuous_ = true;
    bool changedWhileTracking_ = false;
};

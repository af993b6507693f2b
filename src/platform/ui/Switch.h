#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/Control.h"

// The on/off switch: always 94 x 27 points. A tap toggles it; dragging the knob past the middle
// and letting go sets that side. A change by the user sends ControlEventValueChanged; setOn
// from code sends nothing.
class Switch : public Control {
public:
    Switch();
    explicit Switch(const QRectF& frame);

    static QSizeF standardSize() { return QSizeF(94, 27); }

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    const Color& onTintColor() const { return onTint_; }
    void setOnTintColor(const Color& color);

    void setFrame(const QRectF& frame) override;
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(Graphics& g, const QRectF& rect) override;

    bool beginTrackingWithTouch(const Touch* touch, TouchEvent* event) override;
    bool continueTrackingWithTouch(const Touch* touch, TouchEvent* event) override;
    void endTrackingWithTouch(const Touch* touch, TouchEvent* event) override;
    void cancelTrackingWithEvent(TouchEvent* event) override;

    // Tab stops at an enabled switch; Space or Return then turns it over.
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool takesTabFocus() const override { return isEnabled(); }
    bool drawsFocusRing() const override { return true; }
    bool keyPressed(const KeyPress& key) override;
    // Turns over as a tap does, telling its actions; nothing while it is off.
    void toggleByUser();

private:
    qreal knobPosition() const;

    bool on_ = false;
    Color onTint_ = Color(0.0, 0.5, 0.92);
    // While dragging: the knob's place from 0 (off) to 1 (on); -1 when not dragging.
    qreal dragPosition_ = -1;
    qreal startX_ = 0;
    bool moved_ = false;
};

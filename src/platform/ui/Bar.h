#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/ControllerTypes.h"
#include "platform/ui/View.h"

// What navigation bars and toolbars share: a style, translucency and a tint, painted as a
// gradient with a dark line along the edge that meets the content.
class Bar : public View {
public:
    explicit Bar(const QRectF& frame);

    // The default blue-grey.
    static Color defaultTint() { return Color(0.427, 0.518, 0.62); }
    // The colour with its components scaled (lighter above 1), clamped.
    static Color scaledColor(const Color& color, qreal factor);

    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle style);
    // The black translucent style is translucent whatever this says.
    bool isTranslucent() const { return translucent_ || barStyle_ == BarStyle::BlackTranslucent; }
    void setTranslucent(bool translucent);
    const Color& tintColor() const { return tint_; }
    void setTintColor(const Color& color);
    // The colour the bar and its buttons are painted in.
    Color effectiveTint() const;

protected:
    // The style or tint changed: the items take it.
    virtual void appearanceChanged() {}
    void drawBackground(Graphics& g, bool lineAtTop);

private:
    void changed();

    BarStyle barStyle_ = BarStyle::Default;
    bool translucent_ = false;
    Color tint_;
};

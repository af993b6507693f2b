#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Gradient.h"
#include "platform/ui/View.h"

// A view painted with a top-to-bottom gradient and a one-pixel line at its top.
class GradientBgView : public View {
public:
    GradientBgView(const QRectF& frame, const Gradient& gradient);

    void setTopBevelColor(const Color& color);
    const Color& topBevelColor() const { return topBevelColor_; }
    const Gradient& gradient() const { return gradient_; }

    void setFrame(const QRectF& frame) override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    Gradient gradient_;
    Color topBevelColor_;
};

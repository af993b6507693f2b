#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

// A view that paints itself as a filled rounded rectangle over a clear background: the panels
// of overlays and notices. Nothing is drawn without a fill colour.
class RoundedBackgroundView : public View {
public:
    RoundedBackgroundView();
    explicit RoundedBackgroundView(const QRectF& frame);

    const Color& fillColor() const { return fillColor_; }
    void setFillColor(const Color& color);
    float radius() const { return radius_; }
    void setRadius(float radius);

    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    Color fillColor_;
    float radius_ = 0;
};

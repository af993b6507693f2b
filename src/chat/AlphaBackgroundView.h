#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

// The floating input's backdrop: the panel as a speech bubble (a rounded rectangle with a tail
// near its right end, a shadow below, room under it for both), or the small rounded square of
// the shrunk input. Nothing is drawn without a fill colour.
class AlphaBackgroundView : public View {
public:
    AlphaBackgroundView();
    explicit AlphaBackgroundView(const QRectF& frame);

    const Color& fillColor() const { return fillColor_; }
    bool isMinimized() const { return minimized_; }
    void setFillColor(const Color& color, bool minimized);

    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    Color fillColor_;
    bool minimized_ = false;
};

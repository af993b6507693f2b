#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

#include <optional>

// A view with a one-point line along its bottom edge in the border colour; none without one.
class BottomBorderedUIView : public View {
public:
    BottomBorderedUIView();
    explicit BottomBorderedUIView(const QRectF& frame);

    const std::optional<Color>& borderColor() const { return borderColor_; }
    void setBorderColor(const std::optional<Color>& color);

    void setFrame(const QRectF& frame) override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    std::optional<Color> borderColor_;
};

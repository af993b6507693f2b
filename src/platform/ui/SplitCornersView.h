#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

// The split view's rounded ends of the line between two panes: a strip of the corner colour
// that straddles the line at the top or bottom edge, with a quarter circle cut out on each side,
// so the panes' corners there look round.
class SplitCornersView : public View {
public:
    enum class Position { Top = 0, Bottom = 1 };

    explicit SplitCornersView(const QRectF& frame = QRectF());

    Position cornersPosition() const { return position_; }
    void setCornersPosition(Position position);
    qreal cornerRadius() const { return radius_; }
    void setCornerRadius(qreal radius);
    const Color& cornerBackgroundColor() const { return color_; }
    void setCornerBackgroundColor(const Color& color);

    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    Position position_ = Position::Top;
    qreal radius_ = 0;
    Color color_ = Color::blackColor();
};

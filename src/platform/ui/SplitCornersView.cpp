/*
 * Fills a strip with one colour except for a quarter circle at each end, in a view that is
 * transparent elsewhere and takes no touches. Position, radius and colour are read afresh at each
 * drawing.
 */
#include "platform/ui/SplitCornersView.h"

#include "platform/graphics/Graphics.h"

SplitCornersView::SplitCornersView(const QRectF& frame) : View(frame)
{
    setOpaque(false);
    setBackgroundColor(Color::clearColor());
    setUserInteractionEnabled(false);
}

void SplitCornersView::setCornersPosition(Position position)
{
    position_ = position;
    setNeedsDisplay();
}

void SplitCornersView::setCornerRadius(qreal radius)
{
    radius_ = radius;
    setNeedsDisplay();
}

void SplitCornersView::setCornerBackgroundColor(const Color& color)
{
    color_ = color;
    setNeedsDisplay();
}

void SplitCornersView::drawRect(Graphics& g, const QRectF&)
{
    const QRectF b = bounds();
    const qreal r = radius_;
    // The quarter circles' centres lie on the far edge, one at each end of the strip.
    const qreal cy = position_ == Position::Top ? b.bottom() : b.top();
    // Under the even-odd rule, the parts of the strip that a circle covers count twice and stay
    // unpainted. With a radius of 5 and a strip 10 wide, the two cut-outs just meet in the middle.
    g.beginPath();
    g.addRect(b);
    g.addEllipseInRect(QRectF(b.left() - r, cy - r, 2 * r, 2 * r));
    g.addEllipseInRect(QRectF(b.right() - r, cy - r, 2 * r, 2 * r));
    g.setFillColor(color_);
    g.eoFillPath();
}

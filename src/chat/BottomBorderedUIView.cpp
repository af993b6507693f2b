#include "chat/BottomBorderedUIView.h"

#include "platform/graphics/Graphics.h"

BottomBorderedUIView::BottomBorderedUIView() = default;

BottomBorderedUIView::BottomBorderedUIView(const QRectF& frame) : View(frame) {}

void BottomBorderedUIView::setBorderColor(const std::optional<Color>& color)
{
    borderColor_ = color;
    setNeedsDisplay();
}

void BottomBorderedUIView::setFrame(const QRectF& frame)
{
    View::setFrame(frame);
    // The line follows the bottom edge.
    setNeedsDisplay();
}

void BottomBorderedUIView::drawRect(Graphics& g, const QRectF& rect)
{
    View::drawRect(g, rect);
    if (!borderColor_)
        return;
    const QRectF b = bounds();
    g.setFillColor(*borderColor_);
    g.fillRect(QRectF(b.left(), b.bottom() - 1, b.width(), 1));
}

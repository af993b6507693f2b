/*
 * Paints one fill colour behind the floating input, as a bubble or as a small rounded square;
 * setFillColor stores colour and shape together and asks for the redraw in which drawRect reads
 * both.
 */
#include "chat/AlphaBackgroundView.h"

#include "platform/graphics/Graphics.h"
#include "shell/GUI.h"

AlphaBackgroundView::AlphaBackgroundView() : AlphaBackgroundView(QRectF()) {}

AlphaBackgroundView::AlphaBackgroundView(const QRectF& frame) : View(frame)
{
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
}

void AlphaBackgroundView::setFillColor(const Color& color, bool minimized)
{
    fillColor_ = color;
    minimized_ = minimized;
    setNeedsDisplay();
}

void AlphaBackgroundView::drawRect(Graphics& g, const QRectF&)
{
    if (fillColor_.isNull())
        return;
    const QRectF b = bounds();
    if (minimized_) {
        GUI::fill(g, b, 8, fillColor_);
        return;
    }
    // The bubble leaves 6 points on each side and 35 below for its tail and shadow.
    const QRectF r(b.x() + 6, b.y(), b.width() - 12, b.height() - 35);
    g.saveGState();
    g.setShadow(QSizeF(0, 10), 8);
    GUI::fill(g, r, 14, fillColor_);
    g.setFillColor(fillColor_);
    g.beginPath();
    // With bounds of 300 by 135 the body is 288 by 100 from x 6, and the tail runs from x 259 to
    // 235 with its tip at (247, 115).
    g.moveTo(r.right() - 35, r.bottom());
    g.addLineTo(r.right() - 59, r.bottom());
    g.addLineTo(r.right() - 47, r.bottom() + 15);
    g.closePath();
    g.fillPath();
    g.restoreGState();
}

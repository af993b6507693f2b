/*
 * Draws a label's text over a rounded translucent pill, which is filled first so that the text
 * lands on top.
 */
#include "chat/BubbleLabel.h"

#include "shell/GUI.h"
#include "shell/UICache.h"

#include <cmath>

void BubbleLabel::setRadius(qreal radius)
{
    radius_ = radius;
    setNeedsDisplay();
}

void BubbleLabel::setHideBubble(bool hide)
{
    hideBubble_ = hide;
    setNeedsDisplay();
}

QRectF BubbleLabel::pillRect(const QRectF& rect) const
{
    const QRectF text = textRectForBounds(rect, 1);
    // Where the line is drawn: the text rectangle starts at the left whatever the alignment.
    qreal x = text.x();
    // With a radius of 6, text 81 wide centred in 200 starts at floor(59.5) = 59, so the pill runs
    // from 53 and is 81 + 12 = 93 wide.
    if (textAlignment() == TextAlignment::Center)
        x += std::floor((rect.width() - text.width()) / 2);
    else if (textAlignment() == TextAlignment::Right)
        x += rect.width() - text.width();
    return QRectF(x - radius_, (rect.bottom() - text.height()) / 2, text.width() + 2 * radius_,
                  text.height());
}

void BubbleLabel::drawTextInRect(Graphics& g, const QRectF& rect)
{
    if (!hideBubble_)
        GUI::fill(g, pillRect(rect), float(radius_), UICache::colorWithWhite(1.0f, 0.5f));
    Label::drawTextInRect(g, rect);
}

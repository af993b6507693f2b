/*
 * Keeps a count and draws it through BadgePainter: a changed count asks for a redraw, and drawRect
 * turns the current count into a large pill, or into nothing at zero.
 */
#include "shell/BadgeButton.h"

#include "platform/graphics/Graphics.h"
#include "shell/BadgePainter.h"
#include "shell/UICache.h"

BadgeButton::BadgeButton()
{
    setBackgroundColor(Color::clearColor());
}

void BadgeButton::updateBadgeCount(int count)
{
    if (count == count_)
        return;
    count_ = count;
    setNeedsDisplay();
}

QSizeF BadgeButton::sizeThatFits(const QSizeF&) const
{
    return QSizeF(36, 22);
}

void BadgeButton::positionOnNavbar(const View& navigationBar)
{
    sizeToFit();
    const QRectF bar = navigationBar.bounds();
    QRectF f = frame();
    // Half of the 36 from sizeThatFits centres it; starting 10 points above the bar's bottom
    // leaves 12 of its 22 points below.
    f.moveTopLeft(QPointF(bar.width() / 2 - 18, bar.height() - 10));
    setFrame(f);
}

void BadgeButton::drawRect(Graphics& g, const QRectF&)
{
    if (count_ == 0)
        return;
    BadgePainter::paintBadgeCount(g, count_, Color::whiteColor(), UICache::colorWithRed(0.851f, 0, 0.039f, 1),
                                  bounds().center(), true, false, true);
}

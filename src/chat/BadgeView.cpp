#include "chat/BadgeView.h"

#include "shell/GUIUtil.h"
#include "shell/UICache.h"

BadgeView::BadgeView(const QRectF& frame) : View(frame)
{
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
}

void BadgeView::setBadgeCount(int count)
{
    badgeCount_ = count;
    setNeedsDisplay();
}

void BadgeView::setHighlighted(bool highlighted)
{
    if (highlighted == highlighted_)
        return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

QSizeF BadgeView::sizeThatFits(const QSizeF&) const
{
    return QSizeF(kSize, kSize);
}

void BadgeView::drawRect(Graphics& g, const QRectF&)
{
    const Color number =
        highlighted_ && paintBlueNumberWhenHighlighted_ ? Color::blueColor() : Color::whiteColor();
    GUIUtil::paintBadgeCount(g, badgeCount_, number, UICache::colorWithRed(0.455f, 0.542f, 0.637f, 1),
                             bounds().center(), false, false, false);
}

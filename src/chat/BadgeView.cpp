#include "chat/BadgeView.h"

#include "platform/graphics/StringDrawing.h"
#include "shell/BadgePainter.h"
#include "shell/UICache.h"

#include <algorithm>
#include <cmath>

BadgeView::BadgeView(const QRectF& frame) : View(frame)
{
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
    setAccessibilityIdentifier(QStringLiteral("unreadBadge"));
}

void BadgeView::setBadgeCount(int count)
{
    if (count == badgeCount_)
        return;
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
    const Font font = BadgePainter::badgeFont(false, false);
    const qreal textWidth = StringDrawing::sizeWithFont(QString::number(badgeCount_), font).width();
    const qreal pill = BadgePainter::badgeSize(textWidth, false, false).width();
    return QSizeF(std::max(kSize, std::ceil(pill)), kSize);
}

void BadgeView::drawRect(Graphics& g, const QRectF&)
{
    const Color number =
        highlighted_ && paintBlueNumberWhenHighlighted_ ? Color::blueColor() : Color::whiteColor();
    BadgePainter::paintBadgeCount(g, badgeCount_, number, UICache::colorWithRed(0.455f, 0.542f, 0.637f, 1),
                                  bounds().center(), false, false, false);
}

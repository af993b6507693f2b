/*
 * Paints a count centred at a point, as a ringed shape or a pill. The text is measured in the font
 * for the chosen variant, that width gives the badge size, and the shape is filled before the text
 * goes on top.
 */
#include "shell/BadgePainter.h"

#include "foundation/StringUtil.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/StringDrawing.h"
#include "shell/GUI.h"
#include "shell/UICache.h"

#include <cmath>

QSizeF BadgePainter::badgeSize(qreal textWidth, bool circle, bool large)
{
    if (circle) {
        // Ringed widths step from 18 to 22 and then grow with the text: 10 gives 18, 15 gives 22
        // and 30 gives 38.
        const qreal width = textWidth < 12 ? 18 : textWidth <= 18 ? 22 : textWidth + 8;
        return QSizeF(width, 18);
    }
    if (large)
        return QSizeF(textWidth < 23 ? 27 : textWidth + 4, 19);
    return QSizeF(textWidth < 19 ? 22 : textWidth + 4, 16);
}

Font BadgePainter::badgeFont(bool circle, bool large)
{
    return UICache::boldSystemFontOfSize(circle ? 11 : large ? 14 : 12);
}

void BadgePainter::paintBadgeCount(Graphics& g, int count, const Color& color, const Color& backgroundColor,
                                   const QPointF& center, bool circle, bool large, bool shadow)
{
    const QString text = stringFromInt(count);
    const Font font = badgeFont(circle, large);
    const QSizeF size = badgeSize(StringDrawing::sizeWithFont(text, font).width(), circle, large);
    QRectF rect(center.x() - std::trunc(size.width() / 2), center.y() - std::trunc(size.height() / 2),
                size.width(), size.height());
    if (shadow) {
        g.saveGState();
        g.setShadow(QSizeF(0, 2), 2);
    }
    GUI::fill(g, rect, float(rect.height() / 2), circle ? color : backgroundColor);
    // The shadow ends with the outer shape, so the inner fill and the digits cast none.
    if (shadow)
        g.restoreGState();
    if (circle) {
        rect.adjust(2, 2, -2, -2);
        // The inset takes 2 points off each side, so the radius drops by 2 as well: height 18
        // leaves 14, with radius 7.
        GUI::fill(g, rect, float(size.height() / 2 - 2), backgroundColor);
    }
    g.setFillColor(color);
    StringDrawing::drawInRect(g, text, rect, font, LineBreakMode::WordWrap, TextAlignment::Center);
}

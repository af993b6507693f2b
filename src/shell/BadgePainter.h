#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"

#include <QPointF>
#include <QSizeF>

class Graphics;

// The count badge: a ring (circle) or a pill (normal or large) centred at a point.
class BadgePainter {
public:
    static QSizeF badgeSize(qreal textWidth, bool circle, bool large);
    static Font badgeFont(bool circle, bool large);
    static void paintBadgeCount(Graphics& g, int count, const Color& color, const Color& backgroundColor,
                                const QPointF& center, bool circle, bool large, bool shadow);
};

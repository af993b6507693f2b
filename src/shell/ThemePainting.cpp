/*
 * Paints theme backgrounds as a base fill with thin edge lines over it, so the base has to be
 * drawn first. Each function saves and restores the graphics state, and the caller's clip and fill
 * colour survive.
 */
#include "shell/ThemePainting.h"

#include "foundation/PelluneParams.h"
#include "platform/graphics/Graphics.h"

#include <algorithm>

void ThemePainting::paintGradient(Graphics& g, const QRectF& rect, const Gradient& gradient, const Color& top)
{
    g.saveGState();
    // The gradient is told to run on past its end point; the clip holds it inside the rectangle.
    g.clipToRect(rect);
    g.drawLinearGradient(gradient, QPointF(rect.x(), rect.top()), QPointF(rect.x(), rect.bottom()), false, true);
    g.restoreGState();
    if (!top.isNull()) {
        // A scale of 2 makes the line half a point high; a scale below 1 counts as 1.
        const qreal scale = std::max(1.0f, PelluneParams::scaleFactor());
        g.saveGState();
        g.setFillColor(top);
        g.fillRect(QRectF(rect.x(), rect.y(), rect.width(), 1.0 / scale));
        g.restoreGState();
    }
}

void ThemePainting::paintTableHeadingGradient(Graphics& g, const QRectF& rect, const Gradient& gradient,
                                              const Color& outer, const Color& inner)
{
    g.saveGState();
    g.clipToRect(rect);
    // In a rectangle 22 high the gradient runs from 1 to 21, and its end colours extend under the
    // outer lines.
    g.drawLinearGradient(gradient, QPointF(rect.x(), rect.top() + 1), QPointF(rect.x(), rect.bottom() - 1), true,
                         true);
    g.setFillColor(outer);
    g.fillRect(QRectF(rect.x(), rect.y(), rect.width(), 1));
    g.setFillColor(inner);
    g.fillRect(QRectF(rect.x(), rect.y() + 1, rect.width(), 1));
    g.setFillColor(outer);
    g.fillRect(QRectF(rect.x(), rect.bottom() - 1, rect.width(), 1));
    g.restoreGState();
}

void ThemePainting::paintFlat(Graphics& g, const QRectF& rect, const Color& color, const Color& top)
{
    g.saveGState();
    g.setFillColor(color);
    g.fillRect(rect);
    if (!top.isNull()) {
        g.setFillColor(top);
        g.fillRect(QRectF(rect.x(), rect.y(), rect.width(), 1));
    }
    g.restoreGState();
}

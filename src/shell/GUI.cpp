/*
 * Draws rounded shapes, text bubbles and images into the caller's graphics context. The four
 * shapes share one helper and differ only in their corner radii and in whether an outline colour
 * is passed; bubble draws its text over a wafer. Only image saves and restores the context, so the
 * other calls leave their colours or shadow set for whatever is drawn next.
 */
#include "shell/GUI.h"

#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/StringDrawing.h"
#include "shell/UICache.h"

namespace {

void roundedShape(Graphics& g, const QRectF& rect, qreal topRadius, qreal bottomRadius, const Color& fore,
                  const Color* back)
{
    g.beginPath();
    g.addPath(Path::roundedRect(rect, topRadius, topRadius, bottomRadius, bottomRadius));
    g.setFillColor(fore);
    // A null outline colour means fill only, and the stroke colour is then left as it was.
    if (back == nullptr) {
        g.fillPath();
        return;
    }
    g.setStrokeColor(*back);
    g.drawPath(PathDrawingMode::FillStroke);
}

} // namespace

void GUI::fill(Graphics& g, const QRectF& rect, float radius, const Color& color)
{
    roundedShape(g, rect, radius, radius, color, nullptr);
}

void GUI::wafer(Graphics& g, const QRectF& rect, float radius, const Color& fore, const Color& back)
{
    roundedShape(g, rect, radius, radius, fore, &back);
}

void GUI::shield(Graphics& g, const QRectF& rect, float radius, const Color& fore, const Color& back)
{
    roundedShape(g, rect, 0, radius, fore, &back);
}

void GUI::unshield(Graphics& g, const QRectF& rect, float radius, const Color& fore, const Color& back)
{
    roundedShape(g, rect, radius, 0, fore, &back);
}

void GUI::bubble(Graphics& g, const QRectF& rect, float radius, const Color& fore, const Color& back,
                 const QString& text)
{
    wafer(g, rect, radius, fore, back);
    g.setFillColor(Color::darkGrayColor());
    StringDrawing::drawInRect(g, text, rect.translated(6, 2), UICache::systemFontOfSize(14));
}

void GUI::image(Graphics& g, const QRectF& rect, const Image& image, int height)
{
    // Flipped about the height, an upright image lands at (x, height - y - h); the flip undone,
    // that is the rectangle itself. Images here already draw upright, so the flip nets out.
    g.saveGState();
    g.translate(0, height);
    g.scale(1, -1);
    // With height 100, a rectangle at y 10 and 20 high becomes y 70 to 90 here, which the flipped
    // axis maps back to 10 to 30. The picture is turned over beforehand, so it comes out upright.
    const QRectF flipped(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
    image.flippedVertically().drawInRect(g, flipped);
    g.restoreGState();
}

void CGContextSetSinglePointShadowWithColor_BackwardsCompatible(Graphics& g, float blur, const Color& color)
{
    g.setShadow(QSizeF(0, 1), blur, color);
}

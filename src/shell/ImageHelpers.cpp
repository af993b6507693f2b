/*
 * Builds new images by drawing into offscreen contexts, and works out where an image goes when it
 * is drawn into a rectangle or around a point. Images without area and scales that cannot be used
 * end in a null image, an empty rectangle or no drawing. beginRenderContext and
 * imageFromRenderContext are a pair that share the current context, so the drawing belongs between
 * them; the functions that redraw an image hold a local ImageContext instead. The drawing
 * overloads without a Graphics look up the current one and forward to those that take it.
 */
#include "shell/ImageHelpers.h"

#include "platform/graphics/Graphics.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/View.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

// Callers check this before dividing by the image's width or height.
bool hasArea(const Image& image)
{
    return !image.isNull() && image.size().width() > 0 && image.size().height() > 0;
}

// s for fitting the image into the size.
qreal fitScale(const Image& image, const QSizeF& size)
{
    // The smaller ratio wins so that neither side overflows: a 200 by 100 image into 50 by 50
    // gives min(0.25, 0.5) = 0.25, hence 50 by 25.
    return std::min(size.width() / image.size().width(), size.height() / image.size().height());
}

// Rejects the negative, infinite or NaN scales that odd target sizes produce; zero passes.
bool usable(qreal v)
{
    return std::isfinite(v) && v >= 0;
}

// The integer part, for lengths that fit in an image at all.
int wholePart(qreal v)
{
    // Converting a double outside the range of int is undefined behaviour, so the value is clamped
    // first, and NaN or infinity becomes 0.
    return std::isfinite(v) ? int(std::clamp(v, -1.0e9, 1.0e9)) : 0;
}

} // namespace

void BeginImageContextWithSize(const QSizeF& size, bool opaque)
{
    Graphics::beginImageContext(size, opaque, Graphics::screenScale());
}

void ImageHelpers::beginRenderContext(const QRectF& rect, bool opaque)
{
    BeginImageContextWithSize(rect.size(), opaque);
    if (Graphics* g = Graphics::current())
        g->translate(-rect.x(), -rect.y());
}

Image ImageHelpers::imageFromRenderContext()
{
    if (Graphics::current() == nullptr)
        return Image();
    // The image has to be taken before the context is closed, because closing it ends access to
    // the drawing.
    const Image image = Graphics::imageFromCurrentImageContext();
    Graphics::endImageContext();
    return image;
}

Image ImageHelpers::imageFromUIView(View& view)
{
    return imageFromUIView(view, view.bounds());
}

Image ImageHelpers::imageFromUIView(View& view, const QRectF& rect)
{
    // Moving the origin by the rectangle's corner lets the view render in its own coordinates
    // while only the requested part falls inside the image.
    beginRenderContext(rect, view.isOpaque());
    if (Graphics* g = Graphics::current())
        view.renderInContext(*g);
    return imageFromRenderContext();
}

Image ImageHelpers::imageBlank(const QSizeF& size)
{
    ImageContext context(size, false, Graphics::screenScale());
    return context.image();
}

bool ImageHelpers::hasAlphaChannel(const Image& image)
{
    return image.hasAlphaChannel();
}

Image ImageHelpers::imageOpaqueWithBackgroundColor(const Image& image, const Color& color)
{
    if (!hasArea(image))
        return Image();
    // Keeps the image's own scale rather than the screen's, as its size in points does not change.
    // The colour goes down first so that it shows through the transparent parts.
    ImageContext context(image.size(), true, image.scale());
    Graphics& g = context.graphics();
    g.setFillColor(color);
    g.fillRect(QRectF(QPointF(0, 0), image.size()));
    image.drawInRect(g, QRectF(QPointF(0, 0), image.size()));
    return context.image();
}

Image ImageHelpers::subImage(const Image& image, const QRectF& rect)
{
    if (image.isNull() || rect.isEmpty())
        return Image();
    ImageContext context(rect.size(), !image.hasAlphaChannel(), image.scale());
    // Drawing at minus the corner brings the wanted part to the origin: for a rectangle at (10,
    // 20) the image starts at (-10, -20), and the context's edges cut off the rest.
    image.drawAtPoint(context.graphics(), -rect.topLeft());
    return context.image();
}

Image ImageHelpers::imageFlippedHorizontally(const Image& image)
{
    return image.flippedHorizontally();
}

Image ImageHelpers::imageScaledKeepingAspectRatioForSize(const Image& image, const QSizeF& size)
{
    if (!hasArea(image))
        return Image();
    const qreal s = fitScale(image, size);
    if (!usable(s))
        return Image();
    const QSizeF scaled(image.size().width() * s, image.size().height() * s);
    // Opaque only when the source has no alpha channel, so transparency survives the scaling.
    ImageContext context(scaled, !image.hasAlphaChannel(), Graphics::screenScale());
    image.drawInRect(context.graphics(), QRectF(QPointF(0, 0), scaled));
    return context.image();
}

Image ImageHelpers::imageSizedWhileKeepingAspectRatio(const Image& image, const QSizeF& size)
{
    if (!hasArea(image))
        return Image();
    const qreal s = fitScale(image, size);
    if (!usable(s))
        return Image();
    const qreal w = image.size().width() * s;
    const qreal h = image.size().height() * s;
    // The halving is done in integers to keep the offset whole: a 50 by 100 image into 56 by 50
    // has s = 0.5 and w = 25, so x = 31 / 2 = 15 and y = 0.
    const int x = wholePart(size.width() - w) / 2;
    const int y = wholePart(size.height() - h);
    // Not opaque even for an opaque image, since the margins beside or above it stay unpainted.
    ImageContext context(size, false, Graphics::screenScale());
    image.drawInRect(context.graphics(), QRectF(x, y, w, h));
    return context.image();
}

QRectF ImageHelpers::rectInBoundsKeepAspectRatio(const Image& image, const QRectF& bounds)
{
    if (!hasArea(image))
        return QRectF();
    const qreal r = image.size().width() / image.size().height();
    qreal w;
    qreal h;
    // The side that limits the fit is taken whole and the other follows from the ratio: a 200 by
    // 100 image in 100 by 100 has r = 2 > 1, so w = 100, h = 50 and y lies 25 below the top.
    if (r > bounds.width() / bounds.height()) {
        w = bounds.width();
        h = w / r;
    } else {
        h = bounds.height();
        w = h * r;
    }
    const qreal x = bounds.center().x() - w / 2;
    const qreal y = bounds.center().y() - h / 2;
    // Bounds without height make the division above infinite or NaN; a result that is not finite
    // becomes the empty rectangle.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
        return QRectF();
    return QRectF(std::trunc(x), std::trunc(y), std::trunc(w), std::trunc(h));
}

void ImageHelpers::drawInRectKeepAspectRatio(const Image& image, Graphics& g, const QRectF& rect, float alpha)
{
    if (hasArea(image))
        image.drawInRect(g, rectInBoundsKeepAspectRatio(image, rect), BlendMode::Normal, alpha);
}

void ImageHelpers::drawAtCenterInRectKeepSize(const Image& image, Graphics& g, const QRectF& rect,
                                              float alpha)
{
    if (!hasArea(image))
        return;
    const QSizeF size = image.size();
    // Only the position is truncated, which keeps the image on whole points without resizing it.
    const QPointF at(std::trunc(rect.center().x() - size.width() / 2),
                     std::trunc(rect.center().y() - size.height() / 2));
    image.drawInRect(g, QRectF(at, size), BlendMode::Normal, alpha);
}

void ImageHelpers::drawInRectFillKeepAspectRatio(const Image& image, Graphics& g, const QRectF& rect,
                                                 float alpha)
{
    if (!hasArea(image) || rect.width() == 0 || rect.height() == 0)
        return;
    // The saved state is restored at the end so that the clip does not affect what the caller
    // draws next.
    g.saveGState();
    g.clipToRect(rect);
    const qreal r = image.size().width() / image.size().height();
    const qreal target = rect.width() / rect.height();
    QRectF drawn = rect;
    if (r > target) {
        const qreal w = std::trunc(rect.height() * r);
        // setX moves the left edge and leaves the right one, changing the width, so setWidth must
        // come after it. A 200 by 100 image into 100 by 100 at the origin gets w = 200 and x =
        // -50, losing 50 on each side to the clip.
        drawn.setX(rect.x() - std::trunc((w - rect.width()) * 0.5));
        drawn.setWidth(w);
    } else if (r < target) {
        const qreal h = std::trunc(rect.width() / r);
        drawn.setY(rect.y() - std::trunc((h - rect.height()) * 0.5));
        drawn.setHeight(h);
    }
    image.drawInRect(g, drawn, BlendMode::Normal, alpha);
    g.restoreGState();
}

void ImageHelpers::drawAtCenterPointKeepAspectRatio(const Image& image, Graphics& g, const QPointF& center,
                                                    const QSizeF& size, float alpha)
{
    if (!hasArea(image))
        return;
    const qreal s = fitScale(image, size);
    if (!usable(s))
        return;
    // Unlike the rectangle forms, this one does not truncate, so the image stays exactly centred
    // on the point.
    const QSizeF scaled(image.size().width() * s, image.size().height() * s);
    image.drawInRect(g, QRectF(center - QPointF(scaled.width() / 2, scaled.height() / 2), scaled),
                     BlendMode::Normal, alpha);
}

void ImageHelpers::drawInRectKeepAspectRatio(const Image& image, const QRectF& rect, float alpha)
{
    // Without a current context nothing is drawn.
    if (Graphics* g = Graphics::current())
        drawInRectKeepAspectRatio(image, *g, rect, alpha);
}

void ImageHelpers::drawAtCenterInRectKeepSize(const Image& image, const QRectF& rect, float alpha)
{
    if (Graphics* g = Graphics::current())
        drawAtCenterInRectKeepSize(image, *g, rect, alpha);
}

void ImageHelpers::drawInRectFillKeepAspectRatio(const Image& image, const QRectF& rect, float alpha)
{
    if (Graphics* g = Graphics::current())
        drawInRectFillKeepAspectRatio(image, *g, rect, alpha);
}

void ImageHelpers::drawAtCenterPointKeepAspectRatio(const Image& image, const QPointF& center,
                                                    const QSizeF& size, float alpha)
{
    if (Graphics* g = Graphics::current())
        drawAtCenterPointKeepAspectRatio(image, *g, center, size, alpha);
}

Color ImageHelpers::colorAtPoint(const Image& image, const QPointF& point)
{
    if (image.isNull())
        return Color();
    // One pixel at scale 1 is enough: drawing the image at minus the point brings the wanted spot
    // onto it.
    ImageContext context(QSizeF(1, 1), false, 1);
    if (!context.isValid())
        return Color();
    image.drawAtPoint(context.graphics(), -point);
    // The conversion guarantees 32-bit pixels in QRgb layout, which the cast below relies on.
    // Components stay multiplied by alpha, so half-transparent pure red reads as about (0.5, 0, 0,
    // 0.5).
    const QImage pixels = context.image().qimage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRgb p = reinterpret_cast<const QRgb*>(pixels.constScanLine(0))[0];
    return Color(qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0, qAlpha(p) / 255.0);
}

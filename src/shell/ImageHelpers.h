#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

class Graphics;
class View;

// Scaling, fitting, cutting, mirroring and snapshotting images, and the offscreen contexts they
// are made in. New images are made at the screen's scale. Drawing forms without a context draw
// into the current one (during drawRect, the view's).
class ImageHelpers {
public:
    // Offscreen contexts.
    // A context of the rectangle's size whose drawing is moved by minus its origin, so that
    // drawing in the rectangle's coordinates lands in the image; current until
    // imageFromRenderContext.
    static void beginRenderContext(const QRectF& rect, bool opaque);
    // The image of the current context, which this closes; null without one.
    static Image imageFromRenderContext();
    // The view's bounds, or the rectangle of them, rendered with its subviews; opaque when the
    // view is.
    static Image imageFromUIView(View& view);
    static Image imageFromUIView(View& view, const QRectF& rect);
    static Image imageBlank(const QSizeF& size);

    // Operations on an image.
    static bool hasAlphaChannel(const Image& image);
    static Image imageOpaqueWithBackgroundColor(const Image& image, const Color& color);
    // The part inside the rectangle, as an image of the rectangle's size.
    static Image subImage(const Image& image, const QRectF& rect);
    static Image imageFlippedHorizontally(const Image& image);
    // The image times s = the smaller of size.width / width and size.height / height.
    static Image imageScaledKeepingAspectRatioForSize(const Image& image, const QSizeF& size);
    // Exactly the size: the image scaled by s, centred across, resting on the bottom edge.
    static Image imageSizedWhileKeepingAspectRatio(const Image& image, const QSizeF& size);
    // The largest rectangle of the image's aspect ratio inside the bounds, centred, truncated to
    // whole numbers; the empty rectangle when the image has no width or height.
    static QRectF rectInBoundsKeepAspectRatio(const Image& image, const QRectF& bounds);
    static void drawInRectKeepAspectRatio(const Image& image, Graphics& g, const QRectF& rect, float alpha);
    static void drawAtCenterInRectKeepSize(const Image& image, Graphics& g, const QRectF& rect, float alpha);
    // Scaled to fill the rectangle, centred, clipped to it; nothing into a rectangle without area.
    static void drawInRectFillKeepAspectRatio(const Image& image, Graphics& g, const QRectF& rect,
                                              float alpha);
    static void drawAtCenterPointKeepAspectRatio(const Image& image, Graphics& g, const QPointF& center,
                                                 const QSizeF& size, float alpha);
    static void drawInRectKeepAspectRatio(const Image& image, const QRectF& rect, float alpha);
    static void drawAtCenterInRectKeepSize(const Image& image, const QRectF& rect, float alpha);
    static void drawInRectFillKeepAspectRatio(const Image& image, const QRectF& rect, float alpha);
    static void drawAtCenterPointKeepAspectRatio(const Image& image, const QPointF& center,
                                                 const QSizeF& size, float alpha);
    // The pixel at the point (points from the top left), premultiplied components / 255.
    static Color colorAtPoint(const Image& image, const QPointF& point);
};

// Opens an offscreen context of the size at the screen's scale (1 without a screen) and makes it
// current.
void BeginImageContextWithSize(const QSizeF& size, bool opaque);

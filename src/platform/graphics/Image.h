#pragma once

#include "platform/graphics/GraphicsTypes.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

class Graphics;
class QPainter;

// A bitmap with a scale (pixels per point), shared between copies. Sizes and rectangles are in
// points. A stretchable image keeps its caps when drawn into any rectangle: for a left cap of
// L points the columns before L stay as they are, the one-point column at L stretches and
// the rest (width - L - 1) is the right cap; the same for the top cap. A cap of 0 stretches
// the whole image in that direction.
class Image {
public:
    Image();
    explicit Image(const QImage& pixels, qreal scale = 1.0);

    // Pictures of more pixels are not decoded (a null image and a log line): a small file can
    // ask for gigabytes. About 5,800 by 5,800.
    static constexpr qint64 kMaxDecodedPixels = qint64(1) << 25;

    // PNG, JPEG, GIF (first frame) or any format Qt reads; a null image for anything else.
    static Image fromData(const QByteArray& data, qreal scale = 1.0);
    // The picture made at the size it is shown: the largest that fits the size in points at the
    // scale (pixels per point), keeping its shape. The full picture is never kept, and decoders
    // that can (JPEG) never make it.
    static Image fromData(const QByteArray& data, const QSizeF& fitSize, qreal scale);
    static Image fromFile(const QString& path, qreal scale = 1.0);
    // A bundled image by file name ("balloon_green.png"; "png" when the name has no
    // extension). A "name@2x.ext" variant is taken at scale 2 when the screen is denser than 1x
    // or when it is the only one present. Loaded images are kept for the process.
    static Image named(const QString& name);
    static Image named(const QString& name, qreal screenScale);

    bool isNull() const { return !d_; }
    QSizeF size() const;
    qreal scale() const;
    QSize pixelSize() const;
    bool hasAlphaChannel() const;
    // The pixels (device pixel ratio 1), ARGB32 premultiplied or RGB32 when opaque; a shared
    // copy, so it outlives a temporary image.
    QImage qimage() const;
    // The pixels with the device pixel ratio set to the scale, for Qt widgets.
    QImage toQImage() const;

    Image stretchable(int leftCapWidth, int topCapHeight) const;
    bool isStretchable() const;
    int leftCapWidth() const;
    int topCapHeight() const;

    // New plain (not stretchable) images at the same scale; opaque when this one is.
    Image scaledToSize(const QSizeF& size) const;
    Image flippedHorizontally() const;
    Image flippedVertically() const;
    Image subImage(const QRectF& rect) const;

    // Drawing with a blend mode and an alpha that replace the context's own for this call.
    // The forms without a context draw into Graphics::current().
    void drawAtPoint(Graphics& g, const QPointF& point, BlendMode mode = BlendMode::Normal,
                     qreal alpha = 1.0) const;
    void drawInRect(Graphics& g, const QRectF& rect, BlendMode mode = BlendMode::Normal,
                    qreal alpha = 1.0) const;
    // Tiles the image over the rectangle, from the user-space origin.
    void drawAsPatternInRect(Graphics& g, const QRectF& rect) const;
    void drawAtPoint(const QPointF& point, BlendMode mode = BlendMode::Normal, qreal alpha = 1.0) const;
    void drawInRect(const QRectF& rect, BlendMode mode = BlendMode::Normal, qreal alpha = 1.0) const;
    void drawAsPatternInRect(const QRectF& rect) const;

    // Paints straight into a painter in its current state (no shadow, mask or blend handling);
    // Graphics uses it and so may a widget that only needs the picture.
    void paint(QPainter& painter, const QRectF& rect) const;

    // Empty on failure. JPEG quality 0..1; JPEG has no alpha, so transparency comes out black.
    QByteArray pngData() const;
    QByteArray jpegData(qreal quality) const;

    bool isSameObject(const Image& other) const { return d_ == other.d_; }

    // Pixels held by every image alive now (slices of stretchable images included): what pictures
    // cost in memory.
    static qint64 livePixels();

private:
    struct Data;
    explicit Image(std::shared_ptr<const Data> d);
    std::shared_ptr<const Data> d_;
};

/*
 * Decodes, cuts, scales, draws and encodes bitmaps measured in points. Bytes, files and bundled
 * names go through one reader, whose result is brought to one of two pixel formats and put in a
 * block of data that copies of an image share through a const pointer. An image without a block is
 * the null image, so methods test the pointer before touching pixels. Drawing with a context sets
 * state on it and hands it the image, while paint() works on a bare QPainter: plain images go out
 * whole or through a kept scaled copy, stretchable ones as nine slices. A block is filled first
 * and counted second, and its destructor takes the same amount off the process-wide total.
 */
#include "platform/graphics/Image.h"

#include "platform/core/Paths.h"
#include "platform/core/PlatformLog.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Graphics.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

// What copies of an image share. After construction it is reached through a pointer to const, so
// only the mutable scaled copy still changes.
struct Image::Data {
    QImage pixels;
    qreal scale = 1.0;
    bool stretchable = false;
    int leftCap = 0;
    int topCap = 0;
    // Stretchable images are cut once into their three columns and rows (pixel bounds) and
    // the nine slices, so drawing never samples across a cap edge.
    std::array<int, 4> colEdges{};
    std::array<int, 4> rowEdges{};
    std::array<QImage, 9> slices;

    // Adds what this image holds to the process-wide count, once it is filled in.
    void count();
    ~Data();

    // The pixels scaled to the size last drawn at: a picture shown at another size than its own
    // (a wallpaper, an icon) is scaled once, not at every paint. Up to a large screen's pixels.
    static constexpr qint64 kMostScaledPixels = qint64(2560) * 1600;
    // At the device pixel ratio, so it draws at its size in points.
    const QImage& scaledTo(const QSize& size, bool smooth, qreal ratio) const;

private:
    // What count() added, remembered so that the destructor takes off exactly that. The scaled
    // copy is not in it, as it comes and goes later.
    qint64 counted_ = 0;
    // Mutable because painting is const yet fills this copy. It holds one size at a time, so
    // drawing the same image at two sizes in turn scales it again at each change.
    mutable QImage scaled_;
    mutable bool scaledSmooth_ = false;
};

namespace {
std::atomic<qint64> gLivePixels{0};

// Widened to 64 bits before multiplying, so large pictures do not overflow int. A null image
// counts 0.
qint64 pixelsOf(const QImage& image)
{
    return qint64(image.width()) * image.height();
}
} // namespace

// Call it once, when pixels and slices are both in place: slices added afterwards would be missing
// from the total, and a second call would add everything twice while the destructor subtracts it
// once.
void Image::Data::count()
{
    counted_ = pixelsOf(pixels);
    for (const QImage& slice : slices)
        counted_ += pixelsOf(slice);
    gLivePixels += counted_;
}

Image::Data::~Data()
{
    // The scaled copy is measured as it is now, because scaledTo() keeps the total in step with
    // each replacement.
    gLivePixels -= counted_ + pixelsOf(scaled_);
}

const QImage& Image::Data::scaledTo(const QSize& size, bool smooth, qreal ratio) const
{
    // The copy is reused only if size, smoothing and ratio all match. The ratio is part of the key
    // because the same pixels cover a different number of points at another ratio.
    if (scaled_.size() != size || scaledSmooth_ != smooth || scaled_.devicePixelRatio() != ratio) {
        // The old copy leaves the total before it is overwritten, since its size is lost
        // afterwards. The first time it is null and takes off 0.
        gLivePixels -= pixelsOf(scaled_);
        scaled_ = pixels.scaled(size, Qt::IgnoreAspectRatio, smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
        scaled_.setDevicePixelRatio(ratio);
        scaledSmooth_ = smooth;
        gLivePixels += pixelsOf(scaled_);
    }
    // The reference points at the kept copy, so it shows other pixels after a call with other
    // arguments; use it at once.
    return scaled_;
}

namespace {

// Brings any source to one of two formats, premultiplied with alpha or RGB32 without, which the
// other methods count on. The ratio is reset to 1 so that sizes and source rectangles are plain
// pixels; the scale is kept beside them in the data block.
QImage normalized(const QImage& source)
{
    QImage image = source.hasAlphaChannel() ? source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                            : source.convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    return image;
}

// Pixel edges of the three bands of one direction: cap, the one-point stretch band, cap.
// A cap of 0 makes the whole extent the stretch band.
std::array<int, 4> bandEdges(int capPoints, int extentPixels, qreal scale)
{
    if (capPoints <= 0)
        return {0, 0, extentPixels, extentPixels};
    // A cap of 5 points in 40 pixels at scale 2 starts the stretch band at pixel 10 and ends it at
    // 12, giving 0, 10, 12, 40. The clamps keep the edges in ascending order inside the image, so
    // a band may be empty but never negative.
    const int capStart = std::clamp(int(std::lround(capPoints * scale)), 0, extentPixels);
    const int capEnd = std::clamp(int(std::lround((capPoints + 1) * scale)), capStart, extentPixels);
    return {0, capStart, capEnd, extentPixels};
}

// Target edges for one direction: caps keep their size; when the target is too small for both
// caps they shrink in proportion and the stretch band vanishes.
std::array<qreal, 4> targetEdges(qreal start, qreal extent, qreal leadCap, qreal trailCap)
{
    qreal lead = leadCap;
    qreal trail = trailCap;
    // Caps of 10 and 30 in an extent of 20 are halved to 5 and 15. Both inner edges then fall at
    // start + 5, and the middle band has no width. The inner test avoids dividing by zero when
    // there are no caps.
    if (lead + trail > extent) {
        const qreal f = (lead + trail) > 0 ? extent / (lead + trail) : 0.0;
        lead *= f;
        trail *= f;
    }
    return {start, start + lead, start + extent - trail, start + extent};
}

QByteArray encode(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality leaves the writer's default in place.
    if (quality >= 0)
        writer.setQuality(quality);
    // A failed write may have left part of a picture in the buffer, so an empty array is returned
    // instead of those bytes.
    if (!writer.write(image)) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("image encoding failed: %1").arg(writer.errorString()));
        return QByteArray();
    }
    return bytes;
}

// The largest pixel size inside `box` with the shape of `size`.
QSize fitted(const QSize& size, const QSizeF& box)
{
    // The smaller factor wins, so both sides fit: 4000 by 3000 in a box of 200 by 200 gives 0.05
    // and so 200 by 150. A factor above 1 enlarges. Each side stays at least 1 pixel, however thin
    // the picture. The size must not be empty, as it is divided by.
    const qreal factor = std::min(box.width() / size.width(), box.height() / size.height());
    return QSize(std::max(1, int(std::lround(size.width() * factor))),
                 std::max(1, int(std::lround(size.height() * factor))));
}

// `fitPixels`, when valid, asks for the picture made at that size (keeping its shape) instead of
// the full one; decoders that can (JPEG) then never make the full picture.
Image readImage(QIODevice* device, qreal scale, const QSizeF& fitPixels = QSizeF())
{
    // The order matters here: the declared size is checked and any scaled size set before read()
    // does the decoding. The allocation limit below is in megabytes: 33,554,432 pixels of 4 bytes
    // make 128.
    QImageReader reader(device);
    // Photos carry their orientation in EXIF; the picture is shown the way it was taken.
    reader.setAutoTransform(true);
    // The backstop for formats that tell their size only while decoding.
    reader.setAllocationLimit(int(Image::kMaxDecodedPixels * 4 / (1024 * 1024)));
    const QSize declared = reader.size();
    // The product is taken in 64 bits, because two large int sides could overflow. The limit
    // applies to the declared size even when a smaller picture is asked for.
    if (declared.isValid() && qint64(declared.width()) * declared.height() > Image::kMaxDecodedPixels) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("image of %1 by %2 pixels not decoded: more than %3 pixels")
                        .arg(QString::number(declared.width()), QString::number(declared.height()),
                             QString::number(Image::kMaxDecodedPixels)));
        return Image();
    }
    const bool fitting = fitPixels.width() > 0 && fitPixels.height() > 0;
    if (fitting && !declared.isEmpty()) {
        // The size is asked of the decoder before the turn that EXIF asks for.
        const bool turned = (reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
        // A 4000 by 3000 picture with a quarter turn is shown as 3000 by 4000. In a box of 300 by
        // 300 that becomes 225 by 300, so the decoder is asked for 300 by 225 and the turn
        // afterwards gives the right shape.
        const QSize shown = turned ? declared.transposed() : declared;
        const QSize wanted = fitted(shown, fitPixels);
        reader.setScaledSize(turned ? wanted.transposed() : wanted);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        platformLog(PlatformLogLevel::Debug,
                    QStringLiteral("unreadable image: %1").arg(reader.errorString()));
        return Image();
    }
    // Without a declared size the decoder could not be asked for a smaller picture, so the full
    // one is scaled here. The turn has already been applied by now, so nothing is transposed.
    if (fitting && declared.isEmpty())
        image = image.scaled(fitted(image.size(), fitPixels), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return Image(image, scale);
}

// Keyed by the resolved path, not the name asked for: "star" and "star.png" share an entry, while
// the plain and the @2x file have one each. Entries are added and not removed.
QHash<QString, Image>& namedCache()
{
    static QHash<QString, Image> cache;
    return cache;
}

} // namespace

Image::Image() = default;

// Takes a finished block as it is; the caller has already filled and counted it.
Image::Image(std::shared_ptr<const Data> d) : d_(std::move(d)) {}

Image::Image(const QImage& pixels, qreal scale)
{
    // Null pixels leave the pointer empty, which is what isNull() reports, so a data block is not
    // made around a missing picture.
    if (pixels.isNull())
        return;
    auto d = std::make_shared<Data>();
    d->pixels = normalized(pixels);
    // A zero, negative or non-finite scale becomes 1, because size() divides by it.
    d->scale = scale > 0 && std::isfinite(scale) ? scale : 1.0;
    d->count();
    d_ = std::move(d);
}

Image Image::fromData(const QByteArray& data, qreal scale)
{
    if (data.isEmpty())
        return Image();
    // QBuffer needs a pointer to a non-const array, hence the local one, which shares its bytes
    // with the argument until one of them is written to.
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return readImage(&buffer, scale);
}

Image Image::fromData(const QByteArray& data, const QSizeF& fitSize, qreal scale)
{
    // A bad scale gives a null image here instead of falling back to 1, since the box in pixels
    // depends on it: 50 by 40 points at scale 2 ask for at most 100 by 80 pixels.
    if (data.isEmpty() || !(scale > 0) || !std::isfinite(scale))
        return Image();
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return readImage(&buffer, scale, fitSize * scale);
}

qint64 Image::livePixels()
{
    return gLivePixels;
}

Image Image::fromFile(const QString& path, qreal scale)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Image();
    return readImage(&file, scale);
}

Image Image::named(const QString& name)
{
    return named(name, Graphics::screenScale());
}

Image Image::named(const QString& name, qreal screenScale)
{
    if (name.isEmpty())
        return Image();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // The last dot counts only if it is not the first character and no slash follows it.
    // "icons.v2/star" therefore has no extension and becomes "icons.v2/star.png".
    const bool hasExtension = dot > 0 && !name.mid(dot + 1).contains(QLatin1Char('/'));
    const QString base = hasExtension ? name.left(dot) : name;
    const QString ext = hasExtension ? name.mid(dot) : QStringLiteral(".png");
    const QString plainPath = Paths::resourcePath(base + ext);
    const QString densePath = Paths::resourcePath(base + QStringLiteral("@2x") + ext);

    QString path = plainPath;
    qreal scale = 1.0;
    // With both files present, a 1x screen takes the plain one and a denser screen the @2x one.
    // With only one present, that one is used on any screen. Scale 2 goes with the dense file, so
    // its size in points is half its pixels.
    if (!densePath.isEmpty() && (screenScale > 1.0 || plainPath.isEmpty())) {
        path = densePath;
        scale = 2.0;
    }
    if (path.isEmpty()) {
        platformLog(PlatformLogLevel::Debug, QStringLiteral("no bundled image named %1").arg(name));
        return Image();
    }
    QHash<QString, Image>& cache = namedCache();
    const auto found = cache.constFind(path);
    if (found != cache.constEnd())
        return found.value();
    Image image = fromFile(path, scale);
    // A failed load is not put in the cache, so the next call tries the file again.
    if (image.isNull()) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("unreadable bundled image %1").arg(path));
        return Image();
    }
    cache.insert(path, image);
    return image;
}

QSizeF Image::size() const
{
    if (!d_)
        return QSizeF();
    // Fractions are kept: 61 pixels at scale 2 are 30.5 points.
    return QSizeF(d_->pixels.width() / d_->scale, d_->pixels.height() / d_->scale);
}

qreal Image::scale() const
{
    return d_ ? d_->scale : 1.0;
}
QSize Image::pixelSize() const
{
    return d_ ? d_->pixels.size() : QSize();
}
bool Image::hasAlphaChannel() const
{
    return d_ && d_->pixels.hasAlphaChannel();
}

QImage Image::qimage() const
{
    return d_ ? d_->pixels : QImage();
}

QImage Image::toQImage() const
{
    if (!d_)
        return QImage();
    QImage image = d_->pixels;
    // Changing the ratio on this copy detaches it, so the shared pixels keep ratio 1.
    image.setDevicePixelRatio(d_->scale);
    return image;
}

Image Image::stretchable(int leftCapWidth, int topCapHeight) const
{
    if (!d_)
        return Image();
    auto d = std::make_shared<Data>();
    // Starts from the whole pixels rather than from slices, so calling this on an already
    // stretchable image simply replaces its caps.
    d->pixels = d_->pixels;
    d->scale = d_->scale;
    d->stretchable = true;
    const QSizeF points = size();
    // A cap must leave its one-point stretch column inside the image.
    d->leftCap = std::clamp(leftCapWidth, 0, std::max(0, int(std::floor(points.width())) - 1));
    // An image 20 points high allows a top cap of 19 at most, and one less than 2 points high
    // allows only 0.
    d->topCap = std::clamp(topCapHeight, 0, std::max(0, int(std::floor(points.height())) - 1));
    d->colEdges = bandEdges(d->leftCap, d->pixels.width(), d->scale);
    d->rowEdges = bandEdges(d->topCap, d->pixels.height(), d->scale);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const QRect source(d->colEdges[c], d->rowEdges[r], d->colEdges[c + 1] - d->colEdges[c],
                               d->rowEdges[r + 1] - d->rowEdges[r]);
            // Slices are stored row by row, with index row * 3 + column. A cap of 0 makes the
            // outer bands of that direction empty; their slices stay null and paint() skips them.
            if (!source.isEmpty())
                d->slices[r * 3 + c] = d->pixels.copy(source);
        }
    }
    d->count();
    return Image(std::shared_ptr<const Data>(std::move(d)));
}

bool Image::isStretchable() const
{
    return d_ && d_->stretchable;
}
int Image::leftCapWidth() const
{
    return d_ ? d_->leftCap : 0;
}
int Image::topCapHeight() const
{
    return d_ ? d_->topCap : 0;
}

Image Image::scaledToSize(const QSizeF& size) const
{
    if (!d_ || size.isEmpty())
        return Image();
    // Partial pixels round up, but the small subtraction absorbs floating-point noise:
    // 33.0000000001 gives 33 pixels, not 34.
    const QSize pixels(std::max(1, int(std::ceil(size.width() * d_->scale - 1e-6))),
                       std::max(1, int(std::ceil(size.height() * d_->scale - 1e-6))));
    QImage target(pixels, hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (target.isNull())
        return Image();
    // A new QImage has undefined contents, and rounding up can leave its last row or column only
    // partly covered by the painting.
    target.fill(Qt::transparent);
    QPainter p(&target);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(d_->scale, d_->scale);
    // Going through paint() keeps the caps of a stretchable image at their size; the result is a
    // plain bitmap. The painter is already scaled, so the rectangle is in points.
    paint(p, QRectF(QPointF(0, 0), size));
    p.end();
    return Image(target, d_->scale);
}

Image Image::flippedHorizontally() const
{
    return d_ ? Image(d_->pixels.mirrored(true, false), d_->scale) : Image();
}

Image Image::flippedVertically() const
{
    return d_ ? Image(d_->pixels.mirrored(false, true), d_->scale) : Image();
}

Image Image::subImage(const QRectF& rect) const
{
    if (!d_)
        return Image();
    const qreal s = d_->scale;
    // The rectangle grows outwards to whole pixels: at scale 2, x 0.3 and width 1 span 0.6 to 2.6
    // and give 3 columns, from 0 to 2. Parts outside the image are cut off, so the result can be
    // smaller than asked, and null when nothing is left.
    const QRect pixels = QRectF(rect.x() * s, rect.y() * s, rect.width() * s, rect.height() * s)
                             .toAlignedRect()
                             .intersected(d_->pixels.rect());
    if (pixels.isEmpty())
        return Image();
    return Image(d_->pixels.copy(pixels), s);
}

void Image::drawAtPoint(Graphics& g, const QPointF& point, BlendMode mode, qreal alpha) const
{
    drawInRect(g, QRectF(point, size()), mode, alpha);
}

void Image::drawInRect(Graphics& g, const QRectF& rect, BlendMode mode, qreal alpha) const
{
    if (!d_)
        return;
    // Blend mode and alpha are set inside a saved state, so the caller's own values return after
    // the drawing.
    g.saveGState();
    g.setBlendMode(mode);
    g.setAlpha(alpha);
    g.drawImage(*this, rect);
    g.restoreGState();
}

void Image::drawAsPatternInRect(Graphics& g, const QRectF& rect) const
{
    if (!d_)
        return;
    g.saveGState();
    g.setFillColor(Color::patternWithImage(*this));
    g.fillRect(rect);
    g.restoreGState();
}

void Image::drawAtPoint(const QPointF& point, BlendMode mode, qreal alpha) const
{
    // With no current context this form and the two below draw nothing.
    if (Graphics* g = Graphics::current())
        drawAtPoint(*g, point, mode, alpha);
}

void Image::drawInRect(const QRectF& rect, BlendMode mode, qreal alpha) const
{
    if (Graphics* g = Graphics::current())
        drawInRect(*g, rect, mode, alpha);
}

void Image::drawAsPatternInRect(const QRectF& rect) const
{
    if (Graphics* g = Graphics::current())
        drawAsPatternInRect(*g, rect);
}

void Image::paint(QPainter& painter, const QRectF& rect) const
{
    if (!d_ || rect.width() == 0 || rect.height() == 0)
        return;
    if (!d_->stretchable) {
        // Drawn on whole device pixels at a plain scale: the copy scaled to them, pixel for pixel.
        const QTransform t = painter.deviceTransform();
        // The size is measured after the painter's whole transform: 50 points at a device scale of
        // 2 are 100 pixels, and a copy of that size can be drawn without resampling.
        const QRectF device = t.mapRect(rect);
        const QSize size(int(std::lround(device.width())), int(std::lround(device.height())));
        const bool whole = std::abs(device.width() - size.width()) < 1e-3 &&
                           std::abs(device.height() - size.height()) < 1e-3;
        // The kept copy serves only upright drawing at one positive scale in both directions.
        // Rotated, mirrored or unevenly scaled drawing, fractional sizes and very large targets
        // use the direct draw below, as does a target of the picture's own size, which needs no
        // scaled copy.
        if (t.type() <= QTransform::TxScale && t.m11() > 0 && t.m11() == t.m22() && rect.width() > 0 &&
            rect.height() > 0 && whole && size != d_->pixels.size() && !size.isEmpty() &&
            qint64(size.width()) * size.height() <= Data::kMostScaledPixels) {
            // Only a position is passed; the extent follows from the copy's ratio, so 100 pixels
            // at ratio 2 cover 50 points.
            painter.drawImage(rect.topLeft(),
                              d_->scaledTo(size, painter.testRenderHint(QPainter::SmoothPixmapTransform), t.m11()));
            return;
        }
        painter.drawImage(rect, d_->pixels, QRectF(d_->pixels.rect()));
        return;
    }
    const qreal s = d_->scale;
    const auto& ce = d_->colEdges;
    const auto& re = d_->rowEdges;
    // A negative rectangle (a mirrored caller) is drawn into its normalized form.
    const QRectF r = rect.normalized();
    // Source caps are turned from pixels into points. Column edges 0, 10, 12, 40 at scale 2 give
    // caps of 5 and 14 points; in a target 100 wide from 0 the edges are 0, 5, 86, 100, and the
    // one-point band stretches over 81.
    const std::array<qreal, 4> xs =
        targetEdges(r.left(), r.width(), (ce[1] - ce[0]) / s, (ce[3] - ce[2]) / s);
    const std::array<qreal, 4> ys =
        targetEdges(r.top(), r.height(), (re[1] - re[0]) / s, (re[3] - re[2]) / s);
    // Without antialiased edges, neighbouring slices meet on the pixel grid with no seam.
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    // The painter belongs to the caller, so the hint read above is put back after the loop.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QImage& slice = d_->slices[row * 3 + col];
            const QRectF target(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1]));
            // Skips bands that were empty in the source and bands squeezed to nothing because the
            // caps fill the target.
            if (slice.isNull() || target.width() <= 0 || target.height() <= 0)
                continue;
            painter.drawImage(target, slice, QRectF(slice.rect()));
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

QByteArray Image::pngData() const
{
    return d_ ? encode(d_->pixels, "png", -1) : QByteArray();
}

QByteArray Image::jpegData(qreal quality) const
{
    if (!d_)
        return QByteArray();
    // 0.85 becomes 85, values outside 0 to 1 are clamped, and a quality that is not finite falls
    // back to 75.
    const int q = std::isfinite(quality) ? std::clamp(int(std::lround(quality * 100.0)), 0, 100) : 75;
    return encode(d_->pixels.convertToFormat(QImage::Format_RGB32), "jpeg", q);
}

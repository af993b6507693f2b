/*
 * Draws through a QPainter that is either owned or borrowed, keeping a stack of states beside the
 * painter's own save stack; the two are pushed and popped together. Paths, gradients, images and
 * custom content go through render(), which paints straight to the painter when there is no shadow
 * or mask, paints a sharp shadow as a second pass, and otherwise composes the drawing in offscreen
 * layers. Colours, line settings, shadow and masks live in the state, while transform, clip and
 * antialiasing live in the painter alone. Two static stacks hold the current contexts and the
 * offscreen image contexts.
 */
#include "platform/graphics/Graphics.h"

#include "platform/core/PlatformLog.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygonF>
#include <QScreen>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Layers for shadows and masks larger than this are not made; the drawing goes on without.
constexpr qint64 kMaxLayerPixels = qint64(8192) * 8192;

QPainter::CompositionMode compositionMode(BlendMode mode)
{
    switch (mode) {
    case BlendMode::Normal:
        return QPainter::CompositionMode_SourceOver;
    case BlendMode::Multiply:
        return QPainter::CompositionMode_Multiply;
    case BlendMode::Screen:
        return QPainter::CompositionMode_Screen;
    case BlendMode::Overlay:
        return QPainter::CompositionMode_Overlay;
    case BlendMode::Darken:
        return QPainter::CompositionMode_Darken;
    case BlendMode::Lighten:
        return QPainter::CompositionMode_Lighten;
    case BlendMode::ColorDodge:
        return QPainter::CompositionMode_ColorDodge;
    case BlendMode::ColorBurn:
        return QPainter::CompositionMode_ColorBurn;
    case BlendMode::SoftLight:
        return QPainter::CompositionMode_SoftLight;
    case BlendMode::HardLight:
        return QPainter::CompositionMode_HardLight;
    case BlendMode::Difference:
        return QPainter::CompositionMode_Difference;
    case BlendMode::Exclusion:
        return QPainter::CompositionMode_Exclusion;
    case BlendMode::Clear:
        return QPainter::CompositionMode_Clear;
    case BlendMode::Copy:
        // Source replaces the destination, alpha included, instead of blending over it.
        return QPainter::CompositionMode_Source;
    case BlendMode::SourceIn:
        return QPainter::CompositionMode_SourceIn;
    case BlendMode::SourceOut:
        return QPainter::CompositionMode_SourceOut;
    case BlendMode::SourceAtop:
        return QPainter::CompositionMode_SourceAtop;
    case BlendMode::DestinationOver:
        return QPainter::CompositionMode_DestinationOver;
    case BlendMode::DestinationIn:
        return QPainter::CompositionMode_DestinationIn;
    case BlendMode::DestinationOut:
        return QPainter::CompositionMode_DestinationOut;
    case BlendMode::DestinationAtop:
        return QPainter::CompositionMode_DestinationAtop;
    case BlendMode::Xor:
        return QPainter::CompositionMode_Xor;
    case BlendMode::PlusLighter:
        return QPainter::CompositionMode_Plus;
    }
    // A value that no case handles draws as Normal does.
    return QPainter::CompositionMode_SourceOver;
}

Qt::PenCapStyle penCap(LineCap cap)
{
    switch (cap) {
    case LineCap::Round:
        return Qt::RoundCap;
    case LineCap::Square:
        return Qt::SquareCap;
    case LineCap::Butt:
        break;
    }
    // Butt leaves the switch and shares this return with unhandled values, so the fallback equals
    // the default in State. penJoin() treats Miter the same way.
    return Qt::FlatCap;
}

Qt::PenJoinStyle penJoin(LineJoin join)
{
    switch (join) {
    case LineJoin::Round:
        return Qt::RoundJoin;
    case LineJoin::Bevel:
        return Qt::BevelJoin;
    case LineJoin::Miter:
        break;
    }
    return Qt::MiterJoin;
}

// Outward to whole device pixels, so a layer lands on the device pixel for pixel.
QRectF snapped(const QRectF& r, qreal dpr)
{
    // At dpr 2 a left edge of 10.3 becomes floor(20.6) / 2 = 10 and a right edge of 20.2 becomes
    // ceil(40.4) / 2 = 20.5.
    const qreal left = std::floor(r.left() * dpr) / dpr;
    const qreal top = std::floor(r.top() * dpr) / dpr;
    const qreal right = std::ceil(r.right() * dpr) / dpr;
    const qreal bottom = std::ceil(r.bottom() * dpr) / dpr;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QImage makeLayer(const QRectF& baseRect, qreal dpr)
{
    // Rounded rather than truncated: a snapped width times dpr can land a hair below a whole
    // number, and truncation would lose a pixel column. The image is null for an empty size or
    // when memory runs out, so callers have to check.
    QImage layer(int(std::lround(baseRect.width() * dpr)), int(std::lround(baseRect.height() * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return layer;
    layer.fill(Qt::transparent);
    // With the ratio set, a QPainter on the layer works in points, so callers can use base-space
    // coordinates less the layer's origin.
    layer.setDevicePixelRatio(dpr);
    return layer;
}

// Weights out to three sigma on both sides, where a Gaussian has almost died away: sigma 2 gives
// radius 6 and 13 weights. sigma must be above zero, as it is divided by.
std::vector<float> gaussianKernel(qreal sigma)
{
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> kernel(size_t(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const float v = float(std::exp(-(i * i) / (2 * sigma * sigma)));
        kernel[size_t(i + radius)] = v;
        sum += v;
    }
    // Scaled to add up to 1, so the inside of a large solid area keeps its alpha through the blur.
    for (float& v : kernel)
        v /= sum;
    return kernel;
}

// One pass of a separable blur over a w x h plane, along x (step 1) or y (step w).
void blurPass(const std::vector<float>& in, std::vector<float>& out, int w, int h, bool alongX,
              const std::vector<float>& kernel)
{
    // The kernel length is odd, 2 * radius + 1, so the integer division gives the radius back: 13
    // / 2 = 6.
    const int radius = int(kernel.size() / 2);
    const int length = alongX ? w : h;
    const int lines = alongX ? h : w;
    // in and out must be different buffers, because later samples on the line still read unblurred
    // values.
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < length; ++i) {
            float acc = 0;
            // Samples beyond the plane count as zero and the weights are not rescaled, so alpha
            // fades towards the border. A silhouette needs a transparent margin for its blur to
            // run out fully.
            const int from = std::max(0, i - radius);
            const int to = std::min(length - 1, i + radius);
            for (int j = from; j <= to; ++j) {
                const size_t at =
                    alongX ? size_t(line) * size_t(w) + size_t(j) : size_t(j) * size_t(w) + size_t(line);
                acc += in[at] * kernel[size_t(j - i + radius)];
            }
            const size_t at =
                alongX ? size_t(line) * size_t(w) + size_t(i) : size_t(i) * size_t(w) + size_t(line);
            out[at] = acc;
        }
    }
}

// A view that draws a shadow draws the same silhouette on every frame of an animation around it;
// the blur costs far more than comparing the silhouette, so the last few shadows are kept.
struct ShadowEntry {
    // One alpha byte per pixel, rows packed without padding. Together with the width it fixes the
    // height, so that is not kept separately.
    QByteArray silhouette;
    int width = 0;
    qreal sigma = 0;
    QRgb color = 0;
    qreal dpr = 1;
    QImage shadow;
};
// At most this many pixels over all kept shadows (about 1.3 MB).
constexpr qsizetype kShadowCacheMaxPixels = qsizetype(512) * 512;

// Guards the cache below, whose entries run from most to least recently used.
std::mutex shadowCacheMutex;
std::vector<ShadowEntry>& shadowCache()
{
    static std::vector<ShadowEntry> cache;
    return cache;
}

QImage blurredShadow(const QByteArray& silhouette, int w, int h, qreal dpr, qreal sigma, const QColor& color);

// The silhouette of a layer, blurred (sigma in device pixels) and painted in the colour.
QImage shadowOf(const QImage& layer, qreal sigma, const QColor& color)
{
    const int w = layer.width();
    const int h = layer.height();
    QByteArray silhouette(qsizetype(w) * qsizetype(h), Qt::Uninitialized);
    for (int y = 0; y < h; ++y) {
        // The layer has to be in a 32-bit QRgb format, since its lines are read as such. The loop
        // writes every byte of the uninitialised silhouette.
        const QRgb* line = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        char* bytes = silhouette.data() + qsizetype(y) * w;
        for (int x = 0; x < w; ++x)
            bytes[x] = char(qAlpha(line[x]));
    }
    // A silhouette over the limit could not fit even in an empty cache, so it skips both the
    // lookup and the insertion.
    const bool cacheable = silhouette.size() <= kShadowCacheMaxPixels;
    if (cacheable) {
        const std::lock_guard<std::mutex> lock(shadowCacheMutex);
        std::vector<ShadowEntry>& cache = shadowCache();
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            // The cheap fields come first, so the byte-by-byte comparison runs only when they
            // match.
            if (it->width == w && it->sigma == sigma && it->color == color.rgba() &&
                it->dpr == layer.devicePixelRatio() && it->silhouette == silhouette) {
                // Brings the hit to the front and keeps the order of the others, so that eviction
                // from the back drops the least recently used. The returned image is copied while
                // the lock is still held.
                std::rotate(cache.begin(), it, it + 1);
                return cache.front().shadow;
            }
        }
    }
    // Runs without the lock, so other threads can use the cache during the blur.
    QImage out = blurredShadow(silhouette, w, h, layer.devicePixelRatio(), sigma, color);
    if (cacheable) {
        const std::lock_guard<std::mutex> lock(shadowCacheMutex);
        std::vector<ShadowEntry>& cache = shadowCache();
        // Counting starts with the new entry, and old ones leave from the back until it fits. With
        // two entries of 100,000 pixels kept and a third arriving, 300,000 is over 262,144, so one
        // goes and 200,000 remain.
        qsizetype kept = silhouette.size();
        for (const ShadowEntry& entry : cache)
            kept += entry.silhouette.size();
        while (!cache.empty() && kept > kShadowCacheMaxPixels) {
            kept -= cache.back().silhouette.size();
            cache.pop_back();
        }
        cache.insert(cache.begin(),
                     ShadowEntry{silhouette, w, sigma, color.rgba(), layer.devicePixelRatio(), out});
    }
    return out;
}

QImage blurredShadow(const QByteArray& silhouette, int w, int h, qreal dpr, qreal sigma, const QColor& color)
{
    std::vector<float> alpha(size_t(w) * size_t(h));
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = float(uchar(silhouette[qsizetype(i)])) / 255.0f;
    // At sigma 0.1 the nearest neighbour's weight is about exp(-50), so below that a blur would
    // change nothing; the test also keeps a zero sigma out of the kernel's division.
    if (sigma >= 0.1) {
        const std::vector<float> kernel = gaussianKernel(sigma);
        std::vector<float> tmp(alpha.size());
        // A Gaussian splits into a pass along the rows and one along the columns, so the cost per
        // pixel grows with the radius and not with its square. The second pass puts the result
        // back into alpha.
        blurPass(alpha, tmp, w, h, true, kernel);
        blurPass(tmp, alpha, w, h, false, kernel);
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const float ca = float(color.alphaF());
    const float cr = float(color.redF());
    const float cg = float(color.greenF());
    const float cb = float(color.blueF());
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The clamp catches float rounding that would push a byte past 255. The format is
            // premultiplied, so the colour channels are scaled by a as well: black at alpha 1/3
            // under full coverage gives an alpha byte of 85.
            const float a = std::clamp(alpha[size_t(y) * size_t(w) + size_t(x)] * ca, 0.0f, 1.0f);
            line[x] = qRgba(int(std::lround(cr * a * 255)), int(std::lround(cg * a * 255)),
                            int(std::lround(cb * a * 255)), int(std::lround(a * 255)));
        }
    }
    out.setDevicePixelRatio(dpr);
    return out;
}

QImage maskAlpha(const Image& mask)
{
    const QImage& pixels = mask.qimage();
    if (mask.hasAlphaChannel())
        return pixels.convertToFormat(QImage::Format_Alpha8);
    const QImage grey = pixels.convertToFormat(QImage::Format_Grayscale8);
    QImage alpha(grey.size(), QImage::Format_Alpha8);
    // Copied line by line because QImage pads its lines to four bytes: a width of 5 takes 8 bytes
    // per line.
    for (int y = 0; y < grey.height(); ++y)
        std::copy_n(grey.constScanLine(y), grey.width(), alpha.scanLine(y));
    return alpha;
}

// Borrowed pointers, the current context last. A context takes itself out in its destructor.
std::vector<Graphics*>& contextStack()
{
    static std::vector<Graphics*> stack;
    return stack;
}

// Owns the offscreen contexts, innermost last. Holding them by unique_ptr keeps their addresses
// fixed when the vector grows, which the pointers in contextStack() rely on.
std::vector<std::unique_ptr<ImageContext>>& imageContextStack()
{
    static std::vector<std::unique_ptr<ImageContext>> stack;
    return stack;
}

} // namespace

// After a null device or a failed begin(), painter_ stays null and states_ stays empty. The
// setters and drawing methods then do nothing, but state() needs an active context because it
// takes the last element of states_.
Graphics::Graphics(QPaintDevice* device)
{
    if (device == nullptr)
        return;
    ownPainter_ = std::make_unique<QPainter>();
    if (!ownPainter_->begin(device)) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("drawing context could not start painting"));
        ownPainter_.reset();
        return;
    }
    painter_ = ownPainter_.get();
    setUp();
}

Graphics::Graphics(QPainter* painter)
{
    if (painter == nullptr || !painter->isActive())
        return;
    painter_ = painter;
    // Saved before setUp() changes hints, opacity and mode, so that the restore in the destructor
    // brings back the caller's values.
    painter_->save();
    setUp();
}

void Graphics::setUp()
{
    states_.emplace_back();
    State& s = states_.back();
    s.fill = Color::blackColor();
    s.stroke = Color::blackColor();
    painter_->setRenderHint(QPainter::Antialiasing, true);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    // A borrowed painter may arrive with another opacity or mode, so both are brought in line with
    // the defaults of the new State. Its transform and clip stay in force.
    painter_->setOpacity(1.0);
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

Graphics::~Graphics()
{
    // Done before the painter test, because an inactive context can have been pushed as well.
    auto& stack = contextStack();
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
    if (painter_ == nullptr)
        return;
    // Undoes saves left open, so that the restore() below meets the save made in the constructor
    // and not one made by saveGState().
    while (states_.size() > 1)
        restoreGState();
    if (ownPainter_)
        ownPainter_->end();
    else
        painter_->restore();
}

QSizeF Graphics::deviceSize() const
{
    if (painter_ == nullptr || painter_->device() == nullptr)
        return QSizeF();
    const QPaintDevice* device = painter_->device();
    const QSizeF size(device->width(), device->height());
    // Images and pixmaps count in device pixels; widgets already in points.
    const int type = device->devType();
    // An image 200 pixels wide at a ratio of 2 is 100 points wide.
    if (type == QInternal::Image || type == QInternal::Pixmap)
        return size / deviceScale();
    return size;
}

qreal Graphics::deviceScale() const
{
    if (painter_ == nullptr || painter_->device() == nullptr)
        return 1.0;
    const qreal dpr = painter_->device()->devicePixelRatio();
    // Callers divide by this value, so it has to stay above zero.
    return dpr > 0 ? dpr : 1.0;
}

void Graphics::saveGState()
{
    if (painter_ == nullptr)
        return;
    // The copy takes the shadow and masks along. Both stacks must grow together, as
    // restoreGState() pops one level from each; transform, clip and antialiasing come back through
    // the painter's half.
    states_.push_back(states_.back());
    painter_->save();
}

void Graphics::restoreGState()
{
    // An unmatched restore is ignored, as on the tablet, instead of undoing the caller's state.
    if (painter_ == nullptr || states_.size() <= 1)
        return;
    states_.pop_back();
    painter_->restore();
}

void Graphics::translate(qreal tx, qreal ty)
{
    if (painter_)
        painter_->translate(tx, ty);
}

void Graphics::scale(qreal sx, qreal sy)
{
    if (painter_)
        painter_->scale(sx, sy);
}

void Graphics::rotate(qreal radians)
{
    // QPainter::rotate takes degrees: M_PI / 2 becomes 90.
    if (painter_)
        painter_->rotate(radians * 180.0 / M_PI);
}

void Graphics::concat(const QTransform& transform)
{
    // The combine flag applies the new transform to coordinates first and the existing one after
    // it. Following a scale by 2, a translation by (5, 0) moves the drawing by 10 points.
    if (painter_)
        painter_->setWorldTransform(transform, true);
}

QTransform Graphics::ctm() const
{
    return painter_ ? painter_->worldTransform() : QTransform();
}

void Graphics::setFillColor(const Color& color)
{
    if (painter_)
        state().fill = color;
}

void Graphics::setStrokeColor(const Color& color)
{
    if (painter_)
        state().stroke = color;
}

void Graphics::setLineWidth(qreal width)
{
    // A width that is negative, infinite or NaN leaves the current one in place. Zero is accepted,
    // and Qt strokes a pen of width 0 as a one-pixel line whatever the transform.
    if (painter_ && std::isfinite(width) && width >= 0)
        state().lineWidth = width;
}

void Graphics::setLineCap(LineCap cap)
{
    if (painter_)
        state().cap = cap;
}

void Graphics::setLineJoin(LineJoin join)
{
    if (painter_)
        state().join = join;
}

void Graphics::setMiterLimit(qreal limit)
{
    if (painter_ && std::isfinite(limit) && limit > 0)
        state().miterLimit = limit;
}

void Graphics::setAlpha(qreal alpha)
{
    if (painter_ == nullptr)
        return;
    // Infinity and NaN fall back to opaque, while finite values are clamped, 1.5 to 1. The painter
    // gets the value too, since it is the painter's opacity that affects drawing.
    state().alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
    painter_->setOpacity(state().alpha);
}

void Graphics::setBlendMode(BlendMode mode)
{
    if (painter_ == nullptr)
        return;
    state().blend = mode;
    // The painter carries the mode that drawing uses; the copy in the state serves blendMode().
    painter_->setCompositionMode(compositionMode(mode));
}

void Graphics::setShouldAntialias(bool antialias)
{
    if (painter_)
        painter_->setRenderHint(QPainter::Antialiasing, antialias);
}

void Graphics::setShadow(const QSizeF& offset, qreal blur)
{
    setShadow(offset, blur, Color::fromWhite(0.0, 1.0 / 3.0));
}

void Graphics::setShadow(const QSizeF& offset, qreal blur, const Color& color)
{
    if (painter_ == nullptr)
        return;
    Shadow& s = state().shadow;
    s.offset = std::isfinite(offset.width()) && std::isfinite(offset.height()) ? offset : QSizeF(0, 0);
    // An infinite blur becomes 0 and not 100, as the finite test comes first. The cap of 100
    // limits how far a shadow reaches, and with it the size of the layers.
    s.blur = std::isfinite(blur) ? std::clamp(blur, 0.0, 100.0) : 0.0;
    s.color = color;
}

void Graphics::clearShadow()
{
    if (painter_)
        state().shadow = Shadow();
}

bool Graphics::hasShadow() const
{
    if (painter_ == nullptr)
        return false;
    const Shadow& s = state().shadow;
    // A pattern colour counts as no shadow, like a null or fully transparent one. The stored
    // shadow is kept as it was set; this test decides whether it is drawn.
    return !s.color.isNull() && !s.color.isPattern() && s.color.alpha() > 0;
}

void Graphics::beginPath()
{
    path_ = Path();
}
void Graphics::moveTo(qreal x, qreal y)
{
    path_.moveTo(x, y);
}
void Graphics::addLineTo(qreal x, qreal y)
{
    path_.addLineTo(x, y);
}
void Graphics::addArcToPoint(qreal x1, qreal y1, qreal x2, qreal y2, qreal radius)
{
    path_.addArcToPoint(x1, y1, x2, y2, radius);
}
void Graphics::addArc(qreal centerX, qreal centerY, qreal radius, qreal startAngle, qreal endAngle,
                      bool clockwise)
{
    path_.addArc(centerX, centerY, radius, startAngle, endAngle, clockwise);
}
void Graphics::addCurveToPoint(qreal c1x, qreal c1y, qreal c2x, qreal c2y, qreal x, qreal y)
{
    path_.addCurveToPoint(c1x, c1y, c2x, c2y, x, y);
}
void Graphics::addQuadCurveToPoint(qreal cx, qreal cy, qreal x, qreal y)
{
    path_.addQuadCurveToPoint(cx, cy, x, y);
}
void Graphics::closePath()
{
    path_.closePath();
}
void Graphics::addRect(const QRectF& rect)
{
    path_.addRect(rect);
}
void Graphics::addEllipseInRect(const QRectF& rect)
{
    path_.addEllipseInRect(rect);
}
void Graphics::addPath(const Path& path)
{
    path_.addPath(path);
}

void Graphics::fillPath()
{
    drawPath(PathDrawingMode::Fill);
}
void Graphics::eoFillPath()
{
    drawPath(PathDrawingMode::EOFill);
}
void Graphics::strokePath()
{
    drawPath(PathDrawingMode::Stroke);
}

void Graphics::drawPath(PathDrawingMode mode)
{
    // The path is taken out before painting, so it is cleared even when nothing can be painted.
    const Path path = path_;
    path_ = Path();
    drawPath(path, mode);
}

QPen Graphics::strokePen(const QBrush& brush) const
{
    QPen pen(brush, state().lineWidth, Qt::SolidLine, penCap(state().cap), penJoin(state().join));
    // Qt counts the miter from the join point in pen widths, the tablet the whole miter.
    pen.setMiterLimit(state().miterLimit / 2);
    return pen;
}

void Graphics::drawPath(const Path& path, PathDrawingMode mode)
{
    if (painter_ == nullptr || path.isEmpty())
        return;
    const bool fills = mode != PathDrawingMode::Stroke;
    const bool strokes = mode == PathDrawingMode::Stroke || mode == PathDrawingMode::FillStroke ||
                         mode == PathDrawingMode::EOFillStroke;
    const bool evenOdd = mode == PathDrawingMode::EOFill || mode == PathDrawingMode::EOFillStroke;
    const QBrush fill = state().fill.toBrush();
    const QBrush stroke = state().stroke.toBrush();
    // A colour that yields no brush paints nothing, and when neither part paints, the method
    // leaves before the cost of a layer.
    const bool paintsFill = fills && fill.style() != Qt::NoBrush;
    const bool paintsStroke = strokes && stroke.style() != Qt::NoBrush;
    if (!paintsFill && !paintsStroke)
        return;
    QPainterPath qpath = path.qpath();
    // With two nested rectangles running in the same direction, winding fills the inner one too,
    // while odd-even leaves it as a hole.
    qpath.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    // Room for the stroke's sharpest miter on both sides, plus a point for soft edges. Width 2 and
    // limit 10 give 2 * 10 / 2 + 1 = 11. Bounds that are too tight would cut the drawing off when
    // it goes through a layer.
    const qreal margin =
        paintsStroke ? state().lineWidth * std::max<qreal>(1.0, state().miterLimit) / 2 + 1 : 1;
    const QRectF bounds = qpath.boundingRect().adjusted(-margin, -margin, margin, margin);
    // May run twice, first with the shadow's brush and then with null for the real colours, and on
    // a painter other than painter_. It therefore sets pen and brush afresh and draws on p.
    render(bounds, true, [&](QPainter& p, const QBrush* shadow) {
        if (paintsFill) {
            p.setPen(Qt::NoPen);
            p.setBrush(shadow ? *shadow : fill);
            p.drawPath(qpath);
        }
        if (paintsStroke) {
            p.setPen(strokePen(shadow ? *shadow : stroke));
            p.setBrush(Qt::NoBrush);
            p.drawPath(qpath);
        }
    });
}

void Graphics::fillRect(const QRectF& rect)
{
    // A path of its own, so the current path being built is left alone. The other rectangle,
    // ellipse and segment methods do likewise.
    Path path;
    path.addRect(rect);
    drawPath(path, PathDrawingMode::Fill);
}

void Graphics::strokeRect(const QRectF& rect)
{
    Path path;
    path.addRect(rect);
    drawPath(path, PathDrawingMode::Stroke);
}

void Graphics::strokeRectWithWidth(const QRectF& rect, qreal width)
{
    // The saved state limits the width to this call. A width that setLineWidth() rejects leaves
    // the stroke at the current width.
    saveGState();
    setLineWidth(width);
    strokeRect(rect);
    restoreGState();
}

void Graphics::clearRect(const QRectF& rect)
{
    if (painter_ == nullptr)
        return;
    // Goes to the painter directly, without shadow or masks; transform and clip still apply. The
    // painter's save and restore bring back opacity and mode, so they agree with the state again.
    painter_->save();
    painter_->setOpacity(1.0);
    painter_->setCompositionMode(QPainter::CompositionMode_Clear);
    painter_->fillRect(rect, Qt::transparent);
    painter_->restore();
}

void Graphics::fillEllipseInRect(const QRectF& rect)
{
    Path path;
    path.addEllipseInRect(rect);
    drawPath(path, PathDrawingMode::Fill);
}

void Graphics::strokeEllipseInRect(const QRectF& rect)
{
    Path path;
    path.addEllipseInRect(rect);
    drawPath(path, PathDrawingMode::Stroke);
}

void Graphics::strokeLineSegments(const QList<QPointF>& points)
{
    Path path;
    // A point left over at the end is ignored: five points give two lines.
    for (qsizetype i = 0; i + 1 < points.size(); i += 2) {
        path.moveTo(points[i].x(), points[i].y());
        path.addLineTo(points[i + 1].x(), points[i + 1].y());
    }
    drawPath(path, PathDrawingMode::Stroke);
}

void Graphics::clip()
{
    clipToPath(path_, false);
    // Reset after the clip has been taken from it, so the next path starts empty.
    path_ = Path();
}

void Graphics::eoClip()
{
    clipToPath(path_, true);
    path_ = Path();
}

void Graphics::clipToRect(const QRectF& rect)
{
    if (painter_ == nullptr)
        return;
    // Intersecting is what makes clips narrow. Replacing is right only while no clip is set.
    // Normalising turns a rectangle at x 10 with width -4 into one at x 6 with width 4.
    if (painter_->hasClipping())
        painter_->setClipRect(rect.normalized(), Qt::IntersectClip);
    else
        painter_->setClipRect(rect.normalized(), Qt::ReplaceClip);
}

void Graphics::clipToRects(const QList<QRectF>& rects)
{
    QPainterPath united;
    // Winding keeps the area where rectangles overlap; odd-even would cut it out. It relies on the
    // normalising below, since a flipped rectangle runs the other way round and could cancel
    // another.
    united.setFillRule(Qt::WindingFill);
    for (const QRectF& r : rects)
        united.addRect(r.normalized());
    if (painter_ == nullptr)
        return;
    painter_->setClipPath(united, painter_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void Graphics::clipToPath(const Path& path, bool evenOdd)
{
    if (painter_ == nullptr)
        return;
    QPainterPath qpath = path.qpath();
    qpath.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    // An empty path clips everything away.
    painter_->setClipPath(qpath, painter_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void Graphics::clipToMask(const QRectF& rect, const Image& mask)
{
    if (painter_ == nullptr)
        return;
    // The rectangle becomes a real painter clip, which also holds when the mask is null and
    // nothing more is added.
    clipToRect(rect);
    if (mask.isNull())
        return;
    // The transform is stored with the mask, so later changes to it do not move the mask. Masks
    // add up in the state and go when it is restored; renderThroughLayer() applies them.
    state().masks.append(Mask{painter_->worldTransform(), rect.normalized(), maskAlpha(mask)});
}

QRectF Graphics::clipBoundingBox() const
{
    if (painter_ == nullptr)
        return QRectF();
    if (painter_->hasClipping())
        return painter_->clipBoundingRect();
    // Without a clip the whole device counts, mapped back into user space: at a scale of 2, a
    // device of 100 x 50 points gives 50 x 25. A transform that cannot be inverted gives an empty
    // rectangle.
    bool invertible = false;
    const QTransform inverse = painter_->worldTransform().inverted(&invertible);
    return invertible ? inverse.mapRect(QRectF(QPointF(0, 0), deviceSize())) : QRectF();
}

void Graphics::drawLinearGradient(const Gradient& gradient, const QPointF& start, const QPointF& end,
                                  bool extendBeforeStart, bool extendAfterEnd)
{
    if (painter_ == nullptr || gradient.isEmpty())
        return;
    const QPointF d = end - start;
    const qreal length = std::hypot(d.x(), d.y());
    // Without a length there is no direction to run the gradient in, and the division below would
    // fail. Nothing is drawn then, even when extending was asked for.
    if (length == 0 || !std::isfinite(length))
        return;
    const QRectF area = clipBoundingBox();
    if (area.isEmpty())
        return;
    // The painted band: between the lines through start and end across the gradient, each
    // side opened out to the whole clip area when it extends.
    const QPointF u = d / length;
    // n is u turned by a quarter, so it runs along the lines of equal colour.
    const QPointF n(-u.y(), u.x());
    const QPointF toCentre = area.center() - start;
    // Long enough to pass the farthest corner of the area from start or end. From (0, 0) to (100,
    // 0) over an area of 200 x 100 at the origin it is about 224 + 112 + 100 = 436.
    const qreal reach =
        std::hypot(area.width(), area.height()) + std::hypot(toCentre.x(), toCentre.y()) + length;
    const QPointF a = extendBeforeStart ? start - u * reach : start;
    const QPointF b = extendAfterEnd ? end + u * reach : end;
    QPainterPath band;
    band.addPolygon(QPolygonF({a + n * reach, b + n * reach, b - n * reach, a - n * reach}));
    band.closeSubpath();
    QLinearGradient brushGradient(start, end);
    brushGradient.setStops(gradient.qstops());
    // Pad continues the end colours past start and end. The band decides whether those parts are
    // painted at all.
    brushGradient.setSpread(QGradient::PadSpread);
    const QBrush brush(brushGradient);
    // Not recolourable, since the lambda ignores the shadow brush. A shadow is then made from the
    // alpha of a layer, even when it is sharp.
    render(band.boundingRect().intersected(area), false, [&](QPainter& p, const QBrush*) {
        p.setPen(Qt::NoPen);
        p.setBrush(brush);
        p.drawPath(band);
    });
}

void Graphics::drawImage(const Image& image, const QRectF& rect)
{
    if (painter_ == nullptr || image.isNull())
        return;
    // Only the bounds are normalised; the image gets the rectangle as given. It cannot be painted
    // in one colour, so its shadow goes through a layer as well.
    render(rect.normalized(), false, [&](QPainter& p, const QBrush*) { image.paint(p, rect); });
}

void Graphics::paintContent(const QRectF& bounds, const PaintFunction& paint)
{
    if (painter_ == nullptr)
        return;
    const QBrush fill = state().fill.toBrush();
    // paint may be called twice, once per pass, so it has to give the same shape both times.
    render(bounds, true, [&](QPainter& p, const QBrush* shadow) { paint(p, shadow ? *shadow : fill); });
}

// The visible part of the device in base space. For a rotated or shaped clip this is a bounding
// box and can be too large, which costs pixels but does no harm, as the painter's clip still
// applies at the end. Needs an active painter.
QRectF Graphics::visibleBaseRect() const
{
    QRectF visible(QPointF(0, 0), deviceSize());
    if (painter_->hasClipping())
        visible = visible.intersected(painter_->worldTransform().mapRect(painter_->clipBoundingRect()));
    return visible;
}

void Graphics::render(const QRectF& userBounds, bool recolourable, const RenderFunction& paint)
{
    // Refers into states_, so paint must not save or restore this context's state while it runs.
    const State& s = state();
    const bool shadow = hasShadow();
    if (!shadow && s.masks.isEmpty()) {
        paint(*painter_, nullptr);
        return;
    }
    if (shadow && s.masks.isEmpty() && recolourable && s.shadow.blur <= 0) {
        // A sharp shadow of a plain shape is the same shape once more, offset and recoloured.
        const QBrush shadowBrush(s.shadow.color.toQColor());
        painter_->save();
        // The offset is multiplied on the right and so applied after the transform, which keeps it
        // in base space: under a scale of 2, an offset of 3 moves the shadow 3 points and not 6.
        painter_->setWorldTransform(
            painter_->worldTransform() *
            QTransform::fromTranslate(s.shadow.offset.width(), s.shadow.offset.height()));
        paint(*painter_, &shadowBrush);
        painter_->restore();
        paint(*painter_, nullptr);
        return;
    }
    renderThroughLayer(userBounds, paint);
}

void Graphics::renderThroughLayer(const QRectF& userBounds, const RenderFunction& paint)
{
    const State& s = state();
    const bool shadow = hasShadow();
    const qreal dpr = deviceScale();
    const QTransform transform = painter_->worldTransform();
    const QRectF visible = visibleBaseRect();
    if (visible.isEmpty())
        return;
    const QPointF offset = shadow ? QPointF(s.shadow.offset.width(), s.shadow.offset.height()) : QPointF();
    // Half the blur is the sigma, and three sigma plus a point is how far the shadow can reach.
    // Blur 4 gives sigma 2 and spread 7. shadowSpread() uses the same formula, so change them
    // together.
    const qreal sigma = shadow ? s.shadow.blur / 2 : 0;
    const qreal spread = shadow ? std::ceil(3 * sigma) + 1 : 0;

    // Only the part of the drawing that shows, itself or through its shadow, is rendered.
    QRectF seen = visible;
    // Something outside the view can still cast a shadow into it. With a view from 0 to 100 down,
    // an offset of 3 and a spread of 7, casters from -10 to 104 matter.
    if (shadow)
        seen = seen.united(visible.translated(-offset).adjusted(-spread, -spread, spread, spread));
    // The two extra points leave room for antialiased edges. From here on the rectangles are in
    // base space.
    const QRectF shape = transform.mapRect(userBounds).adjusted(-2, -2, 2, 2).intersected(seen);
    if (shape.isEmpty())
        return;
    // The spread is added again after the intersection, as the blur needs transparent room around
    // the shape.
    const QRectF layerRect = snapped(shape.adjusted(-spread, -spread, spread, spread), dpr);
    QRectF outRect = layerRect;
    // The result has to hold both the shape and its shifted shadow, cut down to what is visible.
    if (shadow)
        outRect = outRect.united(layerRect.translated(offset));
    outRect = snapped(outRect.intersected(visible), dpr);
    if (outRect.isEmpty())
        return;
    const auto pixels = [dpr](const QRectF& r) { return qint64(r.width() * dpr) * qint64(r.height() * dpr); };
    // Tested before anything is allocated: at the limit one layer already takes 256 MiB at four
    // bytes a pixel. Counted in 64 bits, so the product does not overflow an int.
    if (pixels(layerRect) > kMaxLayerPixels || pixels(outRect) > kMaxLayerPixels) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("drawing too large for its shadow or mask"));
        paint(*painter_, nullptr);
        return;
    }

    QImage layer = makeLayer(layerRect, dpr);
    QImage result = makeLayer(outRect, dpr);
    if (layer.isNull() || result.isNull())
        return;
    {
        // The block ends this painter before the layer's pixels are read for the shadow.
        QPainter lp(&layer);
        // A new painter starts with default hints and font, so these are copied. Opacity and blend
        // mode are left out on purpose: they apply once, when the result is drawn.
        lp.setRenderHints(painter_->renderHints());
        lp.setFont(painter_->font());
        // The added translation moves the corner of layerRect to the layer's origin.
        lp.setWorldTransform(transform * QTransform::fromTranslate(-layerRect.x(), -layerRect.y()));
        paint(lp, nullptr);
    }
    {
        QPainter rp(&result);
        // The shadow goes in first so that the shape covers it. It has the size of the layer, so
        // the same corner plus the offset places it; sigma is turned into device pixels by dpr.
        if (shadow)
            rp.drawImage(layerRect.topLeft() + offset - outRect.topLeft(),
                         shadowOf(layer, sigma * dpr, s.shadow.color.toQColor()));
        rp.drawImage(layerRect.topLeft() - outRect.topLeft(), layer);
        for (const Mask& mask : s.masks) {
            // Starts out transparent, so the parts outside the mask's rectangle are wiped from the
            // result too.
            QImage coverage = makeLayer(outRect, dpr);
            {
                QPainter mp(&coverage);
                mp.setRenderHint(QPainter::SmoothPixmapTransform);
                // Uses the transform from when the mask was set, not the present one, then moves
                // to the result's origin.
                mp.setWorldTransform(mask.transform * QTransform::fromTranslate(-outRect.x(), -outRect.y()));
                mp.drawImage(mask.rect, mask.alpha, QRectF(mask.alpha.rect()));
            }
            // Multiplies what is there by the alpha of the coverage, so several masks combine: 0.5
            // under 0.5 leaves 0.25. The mode can stay set, as nothing but masks follows.
            rp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            rp.drawImage(QPointF(0, 0), coverage);
        }
    }
    painter_->save();
    // outRect is already in base space, so the transform must not apply a second time. Clip,
    // opacity and blend mode remain and act on shape and shadow as one picture.
    painter_->setWorldTransform(QTransform());
    painter_->drawImage(outRect.topLeft(), result);
    painter_->restore();
}

QImage Graphics::shadowImage(const QImage& silhouette, qreal blur, const QColor& color)
{
    if (silhouette.isNull())
        return QImage();
    // shadowOf() reads the lines as 32-bit pixels, so other formats have to be converted first.
    const QImage layer = silhouette.format() == QImage::Format_ARGB32_Premultiplied
                             ? silhouette
                             : silhouette.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal dpr = silhouette.devicePixelRatio() > 0 ? silhouette.devicePixelRatio() : 1.0;
    // Clamped and halved as in a context, then scaled to device pixels: blur 4 at a ratio of 2
    // gives sigma 4.
    return shadowOf(layer, std::clamp(blur, 0.0, 100.0) / 2 * dpr, color);
}

qreal Graphics::shadowSpread(qreal blur)
{
    // In points: blur 4 gives 7, and the largest blur of 100 gives 151.
    return std::ceil(3 * std::clamp(blur, 0.0, 100.0) / 2) + 1;
}

Graphics* Graphics::current()
{
    const auto& stack = contextStack();
    return stack.empty() ? nullptr : stack.back();
}

void Graphics::pushContext(Graphics* graphics)
{
    // Null is ignored and adds no entry, so a popContext() paired with such a push would take off
    // the context below it.
    if (graphics != nullptr)
        contextStack().push_back(graphics);
}

void Graphics::popContext()
{
    auto& stack = contextStack();
    if (!stack.empty())
        stack.pop_back();
}

void Graphics::beginImageContext(const QSizeF& size, bool opaque, qreal scale)
{
    auto context = std::make_unique<ImageContext>(size, opaque, scale);
    // The pointer stays valid across the move below, which hands over ownership without moving the
    // ImageContext itself.
    pushContext(&context->graphics());
    imageContextStack().push_back(std::move(context));
}

Image Graphics::imageFromCurrentImageContext()
{
    // Reads the innermost image context, even when another context has been pushed on top of it
    // and is current.
    const auto& stack = imageContextStack();
    return stack.empty() ? Image() : stack.back()->image();
}

void Graphics::endImageContext()
{
    auto& stack = imageContextStack();
    if (stack.empty())
        return;
    // Destroying the context also takes its drawing context off the current stack.
    stack.pop_back();
}

qreal Graphics::screenScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return 1.0;
    const qreal ratio = screen->devicePixelRatio();
    return ratio > 0 ? ratio : 1.0;
}

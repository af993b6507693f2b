/*
 * Builds colour values on shared blocks that are not changed once a Color holds them. The
 * factories fill a fresh block, clamp its components and freeze it as const, so copies can share
 * it, and withAlpha() works on a copy. A colour without a block is null, and the accessors and
 * converters test for that first. toBrush() is where solid colours and patterns part ways.
 */
#include "platform/graphics/Color.h"

#include "platform/graphics/Image.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>

// The defaults are opaque black, which is what a pattern reports, since patternWithImage() sets
// the image alone.
struct Color::Data {
    qreal red = 0;
    qreal green = 0;
    qreal blue = 0;
    qreal alpha = 1;
    // Only isGrayscale() reads this; equality ignores it, so fromWhite(0.5) equals Color(0.5, 0.5,
    // 0.5).
    bool grayscale = false;
    Image pattern;
};

namespace {
qreal unit(qreal v)
{
    // NaN falls to 0 as well: a colour never carries a value a painter cannot take.
    return v > 0 ? std::min<qreal>(v, 1.0) : 0.0;
}
} // namespace

Color::Color() = default;

Color::Color(std::shared_ptr<const Data> d) : d_(std::move(d)) {}

Color::Color(qreal red, qreal green, qreal blue, qreal alpha)
{
    auto d = std::make_shared<Data>();
    d->red = unit(red);
    d->green = unit(green);
    d->blue = unit(blue);
    d->alpha = unit(alpha);
    d_ = std::move(d);
}

Color Color::fromWhite(qreal white, qreal alpha)
{
    auto d = std::make_shared<Data>();
    d->red = d->green = d->blue = unit(white);
    d->alpha = unit(alpha);
    d->grayscale = true;
    return Color(std::shared_ptr<const Data>(std::move(d)));
}

Color Color::fromQColor(const QColor& color)
{
    if (!color.isValid())
        return Color();
    // Colours held as HSV or CMYK are converted before their components are read. The result is
    // not marked grayscale, even for a grey.
    const QColor rgb = color.toRgb();
    return Color(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

Color Color::patternWithImage(const Image& image)
{
    if (image.isNull())
        return Color();
    auto d = std::make_shared<Data>();
    d->pattern = image;
    return Color(std::shared_ptr<const Data>(std::move(d)));
}

Color Color::blackColor()
{
    return fromWhite(0.0);
}
Color Color::whiteColor()
{
    return fromWhite(1.0);
}
// Black at alpha 0, not a null colour: toBrush() gives a solid transparent brush, not Qt::NoBrush.
Color Color::clearColor()
{
    return fromWhite(0.0, 0.0);
}
Color Color::darkGrayColor()
{
    return fromWhite(1.0 / 3.0);
}
Color Color::grayColor()
{
    return fromWhite(0.5);
}
Color Color::lightGrayColor()
{
    return fromWhite(2.0 / 3.0);
}
Color Color::redColor()
{
    return Color(1, 0, 0);
}
Color Color::greenColor()
{
    return Color(0, 1, 0);
}
Color Color::blueColor()
{
    return Color(0, 0, 1);
}

bool Color::isPattern() const
{
    return d_ && !d_->pattern.isNull();
}
bool Color::isGrayscale() const
{
    return d_ && d_->grayscale;
}
Image Color::patternImage() const
{
    return d_ ? d_->pattern : Image();
}

qreal Color::red() const
{
    return d_ ? d_->red : 0.0;
}
qreal Color::green() const
{
    return d_ ? d_->green : 0.0;
}
qreal Color::blue() const
{
    return d_ ? d_->blue : 0.0;
}
qreal Color::alpha() const
{
    return d_ ? d_->alpha : 0.0;
}

Color Color::withAlpha(qreal alpha) const
{
    if (!d_)
        return Color();
    // Other colours may share the block, so it is copied, pattern and grayscale flag included. The
    // alpha is replaced, not multiplied: 0.5 set on a colour at 0.5 stays 0.5.
    auto d = std::make_shared<Data>(*d_);
    d->alpha = unit(alpha);
    return Color(std::shared_ptr<const Data>(std::move(d)));
}

QColor Color::toQColor() const
{
    if (!d_)
        return QColor();
    return QColor::fromRgbF(float(d_->red), float(d_->green), float(d_->blue), float(d_->alpha));
}

QBrush Color::toBrush() const
{
    if (!d_)
        return QBrush(Qt::NoBrush);
    if (d_->pattern.isNull())
        return QBrush(toQColor());
    QImage tile = d_->pattern.qimage();
    if (d_->alpha < 1.0) {
        // A texture brush has no opacity of its own: fade the tile instead.
        tile = tile.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage faded(tile.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, and the tile is blended over them, so they must be
        // cleared first.
        faded.fill(Qt::transparent);
        QPainter p(&faded);
        p.setOpacity(d_->alpha);
        p.drawImage(0, 0, tile);
        p.end();
        tile = faded;
    }
    QBrush brush(tile);
    const qreal scale = d_->pattern.scale();
    // Brings the tile from pixels to user units: at scale 2, a tile 64 pixels wide covers 32
    // units.
    if (scale != 1.0)
        brush.setTransform(QTransform::fromScale(1.0 / scale, 1.0 / scale));
    return brush;
}

bool Color::operator==(const Color& other) const
{
    if (d_ == other.d_)
        return true;
    if (!d_ || !other.d_)
        return false;
    // Patterns are matched by image object, not by pixels. Two solid colours both hold a null
    // Image here, so their equality relies on isSameObject() accepting that pair.
    if (!d_->pattern.isSameObject(other.d_->pattern))
        return false;
    return d_->red == other.d_->red && d_->green == other.d_->green && d_->blue == other.d_->blue &&
           d_->alpha == other.d_->alpha;
}

#include "platform/graphics/ImageContext.h"

#include "platform/core/PlatformLog.h"

#include <cmath>

namespace {
// Beyond this a context is refused rather than risking an allocation the machine cannot give.
constexpr qint64 kMaxPixels = qint64(16384) * 16384;
} // namespace

ImageContext::ImageContext(const QSizeF& size, bool opaque, qreal scale)
{
    scale_ = scale > 0 && std::isfinite(scale) ? scale : Graphics::screenScale();
    size_ = size;
    const qreal w = std::ceil(size.width() * scale_ - 1e-6);
    const qreal h = std::ceil(size.height() * scale_ - 1e-6);
    const bool sane = std::isfinite(w) && std::isfinite(h) && w >= 1 && h >= 1 && w <= 32767 && h <= 32767 &&
                      qint64(w) * qint64(h) <= kMaxPixels;
    if (sane)
        pixels_ = QImage(int(w), int(h), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    valid_ = !pixels_.isNull();
    if (!valid_) {
        if (size.width() > 0 && size.height() > 0)
            platformLog(PlatformLogLevel::Error,
                        QStringLiteral("image context of %1 x %2 at scale %3 refused")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(scale_));
        // Drawing still needs a device; it lands in one pixel nobody reads.
        pixels_ = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    }
    pixels_.fill(opaque ? QColor(Qt::black) : QColor(Qt::transparent));
    pixels_.setDevicePixelRatio(valid_ ? scale_ : 1.0);
    graphics_ = std::make_unique<Graphics>(&pixels_);
}

ImageContext::~ImageContext() = default;

Image ImageContext::image() const
{
    if (!valid_)
        return Image();
    // A deep copy: the painter keeps writing into the shared buffer.
    return Image(pixels_.copy(), scale_);
}

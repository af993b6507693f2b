/*
 * Scales an image evenly to fit inside a box, handing it back unchanged when either has no usable
 * size.
 */
#include "model/ImageFit.h"

#include <algorithm>

Image imageScaledKeepingAspectRatioForSize(const Image& image, const QSizeF& size)
{
    const QSizeF own = image.size();
    if (image.isNull() || own.width() <= 0 || own.height() <= 0 || size.width() <= 0 || size.height() <= 0)
        return image;
    // The smaller ratio makes both sides fit: 100x50 into 42x42 uses 0.42 and gives 42x21. Smaller
    // images are enlarged.
    const qreal factor = std::min(size.width() / own.width(), size.height() / own.height());
    return image.scaledToSize(QSizeF(own.width() * factor, own.height() * factor));
}

#pragma once

#include "platform/graphics/Image.h"

#include <QSizeF>

// The image scaled to fit the size while keeping its aspect ratio; a null image stays null.
Image imageScaledKeepingAspectRatioForSize(const Image& image, const QSizeF& size);

#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

#include <QImage>
#include <QString>

#include <memory>

class GradientBgView;
class View;

// A view's mirrored reflection, the shadow under a bar, a colour as hex text.
class ViewEffects {
public:
    // The bottom rows of the view mirrored, fading from opaque to clear.
    static Image reflectedImageForView(View& view, unsigned height);
    static std::shared_ptr<GradientBgView> shadowLayerWithWidth(qreal width, const Color& backgroundColor,
                                                                const Color& darkColor);
    static QString colorToString(const Color& color);
};

// A vertical gradient from black in the bottom row to white in the top row, 8-bit grey without
// alpha; null when the bitmap cannot be made.
QImage AEViewCreateGradientImage(int width, int height);

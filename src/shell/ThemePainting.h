#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Gradient.h"

#include <QRectF>

class Graphics;

// The three ways the colour theme paints a background.
class ThemePainting {
public:
    // The gradient from the top edge to the bottom (its end colour past the bottom) and, with a
    // top colour, a line one device pixel high at the top.
    static void paintGradient(Graphics& g, const QRectF& rect, const Gradient& gradient, const Color& top);
    // A section header: the gradient between a 1-point outer line at the top and bottom, with
    // a 1-point inner line under the top one.
    static void paintTableHeadingGradient(Graphics& g, const QRectF& rect, const Gradient& gradient,
                                          const Color& outer, const Color& inner);
    // A flat fill with, given a top colour, a line one point high at the top.
    static void paintFlat(Graphics& g, const QRectF& rect, const Color& color, const Color& top);
};

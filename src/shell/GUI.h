#pragma once

#include "platform/graphics/Color.h"

#include <QRectF>
#include <QString>

class Graphics;
class Image;

// Rounded shapes drawn into a context: each is a path from the middle of the left edge with
// tangent arcs through the corners (a square corner has radius 0). Top and bottom are the
// screen's.
class GUI {
public:
    // Filled, no outline.
    static void fill(Graphics& g, const QRectF& rect, float radius, const Color& color);
    // Filled with `fore` and outlined with `back`: all corners rounded; top corners square
    // (shield); bottom corners square (unshield).
    static void wafer(Graphics& g, const QRectF& rect, float radius, const Color& fore, const Color& back);
    static void shield(Graphics& g, const QRectF& rect, float radius, const Color& fore, const Color& back);
    static void unshield(Graphics& g, const QRectF& rect, float radius, const Color& fore, const Color& back);
    // A wafer with the text in dark grey, system font 14, 6 points right and 2 down.
    static void bubble(Graphics& g, const QRectF& rect, float radius, const Color& fore, const Color& back,
                       const QString& text);
    // The image upright in the rectangle, for a context whose vertical axis is flipped about
    // `height`.
    static void image(Graphics& g, const QRectF& rect, const Image& image, int height);
};

// The standard text shadow: 1 point straight down, with the blur and colour.
void CGContextSetSinglePointShadowWithColor_BackwardsCompatible(Graphics& g, float blur, const Color& color);

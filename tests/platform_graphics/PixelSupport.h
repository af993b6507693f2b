/*
 * Small helpers that paint test pictures and read their pixels back. painted() and filled()
 * produce plain QImages for a test to wrap in an Image, while at() and inked() look into a
 * finished Image. near() compares colours and reports both on failure.
 */
#pragma once

#include "platform/graphics/Image.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdlib>

namespace pixels {

// The colour of the device pixel (x, y), unpremultiplied.
inline QColor at(const Image& image, int x, int y)
{
    return image.qimage().pixelColor(x, y);
}

inline ::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 3)
{
    // Alpha counts like the other channels, so a clear pixel doesn't match an opaque one of the
    // same colour.
    const bool ok = std::abs(actual.red() - expected.red()) <= tolerance &&
                    std::abs(actual.green() - expected.green()) <= tolerance &&
                    std::abs(actual.blue() - expected.blue()) <= tolerance &&
                    std::abs(actual.alpha() - expected.alpha()) <= tolerance;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.name(QColor::HexArgb).toStdString()
                                         << " expected " << expected.name(QColor::HexArgb).toStdString();
}

// An image whose every pixel has the colour the function gives for it.
template <typename F> QImage painted(int w, int h, F colour)
{
    // This format isn't premultiplied, so translucent colours are stored as given.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, colour(x, y));
    return image;
}

inline QImage filled(int w, int h, const QColor& colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// How many pixels have some alpha.
inline int inked(const Image& image, const QRect& area)
{
    int count = 0;
    // Clipping keeps reads inside the picture; an empty overlap gives bottom < top, so the loops
    // don't run and the count is 0.
    const QRect r = area.intersected(image.qimage().rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qAlpha(image.qimage().pixel(x, y)) > 0)
                ++count;
    return count;
}

} // namespace pixels

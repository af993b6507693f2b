#pragma once

#include <QByteArray>

// Writes small PNG images, so scenarios can give contacts icons and maps tiles without image files.
class SimPng {
public:
    // A square of one colour (0xRRGGBB) with a lighter disc in the middle.
    static QByteArray badge(quint32 rgb, int size = 48);
    // A complete black picture of one bit a pixel: a few hundred kilobytes for tens of thousands of
    // pixels a side, the picture that tests a client's pixel cap.
    static QByteArray black(int width, int height);
    // A 256-pixel map tile of zoom z at column x and row y (made up, the same every time).
    static QByteArray tile(int z, int x, int y);
};

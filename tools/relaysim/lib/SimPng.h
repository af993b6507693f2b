#pragma once

#include <QByteArray>

// Writes small PNG images, so scenarios can give contacts icons and maps tiles without image files.
class SimPng {
public:
    // A square of one colour (0xRRGGBB) with a lighter disc in the middle.
    static QByteArray badge(quint32 rgb, int size = 48);
    // A 256-pixel map tile of zoom z at column x and row y (made up, the same every time).
    static QByteArray tile(int z, int x, int y);
    // An RGB picture from its rows, each a filter byte 0 and three bytes a pixel.
    static QByteArray rgb(int width, int height, const QByteArray& rows);
};

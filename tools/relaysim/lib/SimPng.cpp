#include "SimPng.h"

#include "SimCodec.h"

#include <QtEndian>

#include <zlib.h>

namespace {

void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    char word[4];
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), word);
    png.append(word, 4);
    QByteArray typed = QByteArray(type, 4) + data;
    png += typed;
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(typed.constData()), static_cast<uInt>(typed.size()));
    qToBigEndian<quint32>(static_cast<quint32>(crc), word);
    png.append(word, 4);
}

} // namespace

QByteArray SimPng::badge(quint32 rgb, int size)
{
    size = qBound(1, size, 512);
    const int red = (rgb >> 16) & 0xff, green = (rgb >> 8) & 0xff, blue = rgb & 0xff;
    QByteArray pixels;
    pixels.reserve((size * 3 + 1) * size);
    const double centre = (size - 1) / 2.0, radius = size / 3.0;
    for (int y = 0; y < size; ++y) {
        pixels += '\0'; // no filter
        for (int x = 0; x < size; ++x) {
            const double dx = x - centre, dy = y - centre;
            const bool inside = dx * dx + dy * dy <= radius * radius;
            pixels += static_cast<char>(inside ? (red + 255) / 2 : red);
            pixels += static_cast<char>(inside ? (green + 255) / 2 : green);
            pixels += static_cast<char>(inside ? (blue + 255) / 2 : blue);
        }
    }
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(size), header.data());
    qToBigEndian<quint32>(static_cast<quint32>(size), header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 2; // RGB
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", SimCodec::compress(pixels));
    appendChunk(png, "IEND", {});
    return png;
}

/*
 * Builds complete PNG files in memory, without an image library. Each public function prepares
 * rows of pixels, every row led by its filter byte, and has them compressed. The result goes
 * through pngOf, which writes the signature and the header, data and end chunks. The large black
 * picture takes its own way, deflating row by row to keep memory small.
 */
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
    // The checksum covers the type and the data but not the length, so these two are joined first.
    QByteArray typed = QByteArray(type, 4) + data;
    png += typed;
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(typed.constData()), static_cast<uInt>(typed.size()));
    qToBigEndian<quint32>(static_cast<quint32>(crc), word);
    png.append(word, 4);
}

// Rows of a filter byte and zero bits, deflated one at a time: the raw image never exists.
QByteArray deflatedZeroRows(int rowBytes, int rows)
{
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    const QByteArray row(rowBytes, '\0');
    QByteArray out;
    char buffer[16384];
    // One round more than there are rows: the last gives no input and finishes the stream, which
    // writes out what deflate still holds.
    for (int y = 0; y <= rows; ++y) {
        const bool last = y == rows;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        // A completely filled buffer may mean more output is waiting, so deflate runs again until
        // it leaves room.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

QByteArray pngOf(int width, int height, char bitDepth, char colourType, const QByteArray& idat)
{
    // The last three bytes stay zero: standard compression, standard filtering and no interlacing.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(width), header.data());
    qToBigEndian<quint32>(static_cast<quint32>(height), header.data() + 4);
    header[8] = bitDepth;
    header[9] = colourType;
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace

QByteArray SimPng::badge(quint32 rgb, int size)
{
    size = qBound(1, size, 512);
    const int red = (rgb >> 16) & 0xff, green = (rgb >> 8) & 0xff, blue = rgb & 0xff;
    QByteArray pixels;
    pixels.reserve((size * 3 + 1) * size);
    // For size 48 the centre is 23.5, between the two middle pixels, and the radius is 16.
    const double centre = (size - 1) / 2.0, radius = size / 3.0;
    for (int y = 0; y < size; ++y) {
        pixels += '\0'; // no filter
        for (int x = 0; x < size; ++x) {
            const double dx = x - centre, dy = y - centre;
            const bool inside = dx * dx + dy * dy <= radius * radius;
            // Halfway to white: a channel of 0 becomes 127 inside the disc, and 255 stays 255.
            pixels += static_cast<char>(inside ? (red + 255) / 2 : red);
            pixels += static_cast<char>(inside ? (green + 255) / 2 : green);
            pixels += static_cast<char>(inside ? (blue + 255) / 2 : blue);
        }
    }
    return pngOf(size, size, 8, 2, SimCodec::compress(pixels)); // 8-bit RGB
}

QByteArray SimPng::black(int width, int height)
{
    width = qBound(1, width, 1 << 20);
    height = qBound(1, height, 1 << 20);
    // Pixels are packed eight to a byte and rounded up: width 10 takes 2 bytes, plus the filter
    // byte makes 3. Zero bits are black in greyscale.
    return pngOf(width, height, 1, 0, deflatedZeroRows(1 + (width + 7) / 8, height)); // 1-bit grey
}

QByteArray SimPng::tile(int z, int x, int y)
{
    constexpr int kSize = 256;
    // Streets every 64 pixels of the world at this zoom, a park where two blocks meet, a river
    // across: enough for a map picture to be recognisable.
    QByteArray pixels;
    pixels.reserve((kSize * 3 + 1) * kSize);
    // Positions are counted across the whole world, so patterns run on over tile edges. Widening
    // comes before the multiplication, because column 8388608 times 256 no longer fits an int.
    const qint64 ox = qint64(x) * kSize, oy = qint64(y) * kSize;
    for (int py = 0; py < kSize; ++py) {
        pixels += '\0';
        for (int px = 0; px < kSize; ++px) {
            const qint64 wx = ox + px, wy = oy + py;
            int r = 236, g = 232, b = 223;
            // Later tests paint over earlier ones: park, river, street, then main road. At zoom 3,
            // world pixel (70, 70) lies in block 1, 1; 1 + 1 + 3 divides by 5, and no later test
            // matches, so it stays green.
            if ((wx / 64 + wy / 64 + z) % 5 == 0)
                r = 196, g = 226, b = 178;
            const qint64 river = (wx + 2 * wy) % 700;
            if (river < 18)
                r = 160, g = 196, b = 232;
            if (wx % 64 < 5 || wy % 64 < 5)
                r = 255, g = 255, b = 255;
            if (wx % 256 < 8 || wy % 256 < 8)
                r = 250, g = 214, b = 140;
            pixels += static_cast<char>(r);
            pixels += static_cast<char>(g);
            pixels += static_cast<char>(b);
        }
    }
    return pngOf(kSize, kSize, 8, 2, SimCodec::compress(pixels)); // 8-bit RGB
}

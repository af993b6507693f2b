/*
 * Converts bytes to and from Base64 and runs zlib over whole buffers in memory. Both zlib
 * directions share one loop shape: feedInput hands over input in pieces zlib can count, stepInto
 * runs one step and adds up its output, and Z_FINISH is passed once the whole input has been
 * handed over. The inflation limit is one atomic value for all threads, read once per call, so a
 * change applies from the next inflation.
 */
#include "foundation/DataCodecs.h"

#include "foundation/Log.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr qsizetype kDeflateStep = 16384;
constexpr qsizetype kInflateScratchSize = 256 * 1024;

std::atomic<qsizetype> maxInflated{DataCodecs::kDefaultMaxInflatedSize};

// Character -> 6-bit value; -1 outside the alphabet.
struct DecodeTable {
    // 128 entries are enough because the decoder turns away any text with a character above 0x7f
    // before its first lookup.
    signed char value[128];
    constexpr DecodeTable() : value()
    {
        for (signed char& v : value)
            v = -1;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    }
};
constexpr DecodeTable kDecode;

// zlib counts in uInt; larger buffers are handed over in pieces.
uInt zlibChunk(qsizetype bytes)
{
    return static_cast<uInt>(std::min<qsizetype>(bytes, std::numeric_limits<uInt>::max()));
}

// Hands zlib the next piece of input once it has used up the last one.
void feedInput(z_stream& zs, const QByteArray& data, qsizetype& handedOver)
{
    // handedOver counts bytes given to zlib, not bytes it has consumed; avail_in holds the
    // difference.
    if (zs.avail_in != 0 || handedOver == data.size())
        return;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData() + handedOver));
    zs.avail_in = zlibChunk(data.size() - handedOver);
    handedOver += zs.avail_in;
}

// Runs one zlib step into the free part of the buffer; answers the zlib status and counts the output.
template <typename Step>
int stepInto(z_stream& zs, char* buffer, qsizetype capacity, qsizetype& produced, Step step)
{
    zs.next_out = reinterpret_cast<Bytef*>(buffer + produced);
    zs.avail_out = zlibChunk(capacity - produced);
    // zlib lowers avail_out by what it writes, so the difference afterwards is this step's output.
    const uInt before = zs.avail_out;
    const int status = step();
    produced += before - zs.avail_out;
    return status;
}

} // namespace

QString DataCodecs::base64EncodedString(const QByteArray& data)
{
    return base64EncodedStringWithLineLength(data, 0);
}

QString DataCodecs::base64EncodedStringWithLineLength(const QByteArray& data, quint16 lineLength)
{
    const qsizetype length = data.size();
    if (length == 0)
        return QString(QLatin1String(""));
    // Rounds up, since a partial group is padded to four characters: 4 bytes make (4 + 2) / 3 = 2
    // groups.
    const qsizetype groups = (length + 2) / 3;
    // Has to agree with the line test in the loop, as the buffer is sized from it. A lineLength of
    // 10 gives (10 + 3) / 4 = 3 groups a line, and 7 groups then give 7 / 3 = 2 breaks: 28 + 2 =
    // 30 bytes.
    const qsizetype groupsPerLine = lineLength == 0 ? 0 : (lineLength + 3) / 4;
    const qsizetype breaks = groupsPerLine == 0 ? 0 : groups / groupsPerLine;

    QByteArray out(groups * 4 + breaks, Qt::Uninitialized);
    char* dst = out.data();
    const auto* src = reinterpret_cast<const unsigned char*>(data.constData());
    qsizetype lineCount = 0;
    for (qsizetype i = 0; i < length; i += 3) {
        const qsizetype remaining = length - i;
        const unsigned b0 = src[i];
        const unsigned b1 = remaining > 1 ? src[i + 1] : 0;
        const unsigned b2 = remaining > 2 ? src[i + 2] : 0;
        *dst++ = kAlphabet[b0 >> 2];
        *dst++ = kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
        *dst++ = remaining > 1 ? kAlphabet[((b1 & 0x0f) << 2) | (b2 >> 6)] : '=';
        *dst++ = remaining > 2 ? kAlphabet[b2 & 0x3f] : '=';
        lineCount += 4;
        if (lineLength != 0 && lineCount >= lineLength) {
            *dst++ = '\n';
            lineCount = 0;
        }
    }
    return QString::fromLatin1(out);
}

QByteArray DataCodecs::dataWithBase64EncodedString(const QString& text)
{
    const qsizetype length = text.size();
    const QChar* chars = text.constData();
    for (qsizetype i = 0; i < length; ++i) {
        if (chars[i].unicode() > 0x7f)
            return QByteArray();
    }

    QByteArray out;
    out.reserve(length / 4 * 3 + 3);
    unsigned values[4] = {};
    int pending = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = chars[i].unicode();
        if (c == u'=') {
            // The first "=" ends the text; the values pending give what bytes they can.
            if (pending >= 1)
                out.append(static_cast<char>((values[0] << 2) | (pending >= 2 ? values[1] >> 4 : 0)));
            // "TWE=" leaves 19, 22 and 4 pending: the first byte is 76 | 1 = 77, and this one is
            // 96 | 1 = 97.
            if (pending == 3)
                out.append(static_cast<char>(((values[1] & 0x0f) << 4) | (values[2] >> 2)));
            break;
        }
        const int value = kDecode.value[c];
        if (value < 0)
            continue;
        values[pending++] = static_cast<unsigned>(value);
        if (pending == 4) {
            // Four 6-bit values make three bytes: "TWFu" is 19, 22, 5, 46 and gives 77, 97, 110.
            out.append(static_cast<char>((values[0] << 2) | (values[1] >> 4)));
            out.append(static_cast<char>(((values[1] & 0x0f) << 4) | (values[2] >> 2)));
            out.append(static_cast<char>(((values[2] & 0x03) << 6) | values[3]));
            pending = 0;
        }
    }
    return out;
}

std::optional<QByteArray> DataCodecs::gzipInflate(const QByteArray& data)
{
    if (data.isEmpty())
        return data;
    const qsizetype limit = maxInflatedSize();

    z_stream zs{};
    // 15 is the largest window size; adding 32 makes zlib accept either a zlib or a gzip header.
    if (inflateInit2(&zs, 15 + 32) != Z_OK)
        return std::nullopt;

    // Most bodies fit the scratch buffer whole: zlib then inflates them in one call without
    // filling its sliding window, and the result is one right-sized copy. Longer output moves
    // to a buffer that doubles. One byte past the limit is room enough to see it passed.
    thread_local const std::unique_ptr<char[]> scratch(new char[kInflateScratchSize]);
    char* buffer = scratch.get();
    qsizetype capacity = std::min(kInflateScratchSize, limit + 1);
    QByteArray grown;

    const qsizetype length = data.size();
    qsizetype produced = 0;
    qsizetype handedOver = 0;
    bool overLimit = false;
    int status = Z_OK;
    for (;;) {
        if (produced == capacity) {
            if (produced > limit) {
                overLimit = true;
                break;
            }
            // At least doubles the room, or adds half the input's length if that is more: a full
            // 256 KiB with 2 MiB of input grows to 1.25 MiB. The cap still leaves at least one new
            // byte, because produced is within the limit here.
            const qsizetype more = std::min(capacity + std::max(capacity, length / 2), limit + 1);
            if (grown.isNull()) {
                grown = QByteArray(more, Qt::Uninitialized);
                std::memcpy(grown.data(), buffer, static_cast<size_t>(produced));
            } else {
                grown.resize(more);
            }
            buffer = grown.data();
            capacity = more;
        }
        feedInput(zs, data, handedOver);
        // Z_FINISH may be set while zlib still has unread input; it only promises that no more
        // will follow.
        const int flush = handedOver == length ? Z_FINISH : Z_NO_FLUSH;
        status = stepInto(zs, buffer, capacity, produced, [&zs, flush] { return inflate(&zs, flush); });
        if (status == Z_STREAM_END)
            break;
        // Under Z_FINISH a full output buffer reads as Z_BUF_ERROR; anything else that is not
        // progress (a truncated stream included) is a failure.
        const bool needsRoom = status == Z_BUF_ERROR && zs.avail_out == 0;
        if (status != Z_OK && !needsRoom)
            break;
    }
    // Reached from each exit of the loop, so zlib's state is released on failure as well.
    const int endStatus = inflateEnd(&zs);

    // The second test catches a stream that ends exactly on the byte past the limit: with a limit
    // of 10, an 11-byte result reaches Z_STREAM_END before the full buffer is looked at.
    if (overLimit || produced > limit) {
        Log::error([&] {
            return QStringLiteral("gzipInflate: %1 compressed bytes inflate past the limit of %2 bytes")
                .arg(length)
                .arg(limit);
        });
        return std::nullopt;
    }
    if (status != Z_STREAM_END || endStatus != Z_OK)
        return std::nullopt;
    // The scratch buffer is reused by this thread's next call, so its content has to be copied
    // out; grown already owns its bytes.
    if (grown.isNull())
        return QByteArray(buffer, produced);
    grown.truncate(produced);
    return grown;
}

std::optional<QByteArray> DataCodecs::gzipDeflate(const QByteArray& data)
{
    if (data.isEmpty())
        return data;

    z_stream zs{};
    // Adding 16 to the window size selects the gzip wrapper instead of the zlib one.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;

    QByteArray out;
    qsizetype produced = 0;
    qsizetype handedOver = 0;
    int status = Z_OK;
    do {
        // True on the first pass as well, when both are 0. A step without output room would answer
        // Z_BUF_ERROR, which ends the loop as a failure.
        if (produced == out.size())
            out.resize(out.size() + kDeflateStep);
        feedInput(zs, data, handedOver);
        const int flush = handedOver == data.size() ? Z_FINISH : Z_NO_FLUSH;
        status = stepInto(zs, out.data(), out.size(), produced, [&zs, flush] { return deflate(&zs, flush); });
    } while (status == Z_OK);
    deflateEnd(&zs);

    if (status != Z_STREAM_END)
        return std::nullopt;
    out.truncate(produced);
    return out;
}

void DataCodecs::setMaxInflatedSize(qsizetype bytes)
{
    // One below the largest size, so the byte past the limit can still be counted.
    const qsizetype bounded = std::clamp<qsizetype>(bytes, 0, std::numeric_limits<qsizetype>::max() - 1);
    // Relaxed order is enough, as no other data is published along with the limit.
    maxInflated.store(bounded, std::memory_order_relaxed);
}

qsizetype DataCodecs::maxInflatedSize()
{
    return maxInflated.load(std::memory_order_relaxed);
}

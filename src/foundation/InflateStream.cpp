/*
 * Feeds compressed bytes to zlib and lets the caller draw the inflated bytes in portions. The
 * caller alternates: setInput() when needsInput() is true, then read() until it is true again or
 * the stream has ended or failed. The input is not copied; zs and rest only point into the
 * caller's bytes.
 */
#include "foundation/InflateStream.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

struct InflateStream::Zlib {
    z_stream zs{};
    bool open = false;
    // Input beyond what one zlib count holds.
    QByteArrayView rest;

    ~Zlib()
    {
        if (open)
            inflateEnd(&zs);
    }

    void handOver()
    {
        if (zs.avail_in != 0 || rest.isEmpty())
            return;
        // zlib counts input in a uInt, so a longer piece is handed over in several parts.
        const qsizetype n = std::min<qsizetype>(rest.size(), std::numeric_limits<uInt>::max());
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest.data()));
        zs.avail_in = static_cast<uInt>(n);
        rest = rest.sliced(n);
    }
};

InflateStream::InflateStream() : zlib_(std::make_unique<Zlib>())
{
    // 15 is zlib's largest window, and adding 32 turns on detection of the zlib or gzip header.
    zlib_->open = inflateInit2(&zlib_->zs, 15 + 32) == Z_OK;
    failed_ = !zlib_->open;
}

InflateStream::~InflateStream() = default;

void InflateStream::setInput(QByteArrayView bytes)
{
    // Discards input not yet taken, since handOver() does nothing while avail_in is not 0.
    zlib_->zs.avail_in = 0;
    zlib_->rest = bytes;
    zlib_->handOver();
}

bool InflateStream::needsInput() const
{
    return zlib_->zs.avail_in == 0 && zlib_->rest.isEmpty() && !outputPending_;
}

qsizetype InflateStream::read(char* buffer, qsizetype capacity)
{
    if (ended_ || failed_ || capacity <= 0 || needsInput())
        return 0;
    z_stream& zs = zlib_->zs;
    zlib_->handOver();
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = static_cast<uInt>(std::min<qsizetype>(capacity, std::numeric_limits<uInt>::max()));
    const uInt before = zs.avail_out;
    const int status = inflate(&zs, Z_NO_FLUSH);
    const qsizetype produced = before - zs.avail_out;
    totalOut_ += produced;
    // A full buffer makes needsInput() answer false, so the caller reads once more before it
    // supplies new bytes.
    outputPending_ = zs.avail_out == 0;
    if (status == Z_STREAM_END) {
        ended_ = true;
        outputPending_ = false;
    } else if (status == Z_BUF_ERROR) {
        // No progress: right only when it had nothing left to work on.
        failed_ = produced == 0 && !needsInput();
    } else if (status != Z_OK) {
        failed_ = true; // a data error, a dictionary asked for, no memory
    }
    return produced;
}

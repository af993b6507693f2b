/*
 * Builds one zlib stream in memory from pieces handed over in turn. add feeds each piece to run,
 * which appends the output to m_out at the position zlib keeps in total_out; finish ends the
 * stream and hands the buffer over. A failure sticks: later pieces are ignored and finish returns
 * an empty array.
 */
#include "SimDeflater.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

// zlib's internal state points back to its z_stream, so the struct must stay at one address;
// deflateEnd runs only after a successful init.
struct SimDeflater::Stream {
    z_stream zs{};
    bool open = false;
    ~Stream()
    {
        if (open)
            deflateEnd(&zs);
    }
};

SimDeflater::SimDeflater() : m_stream(std::make_unique<Stream>())
{
    m_stream->open = deflateInit(&m_stream->zs, Z_DEFAULT_COMPRESSION) == Z_OK;
    m_failed = !m_stream->open;
}

SimDeflater::~SimDeflater() = default;

bool SimDeflater::run(QByteArrayView piece, int flush)
{
    z_stream& zs = m_stream->zs;
    constexpr qsizetype kStep = 1 << 20;
    // The second condition lets finish, which passes no data, enter the loop once.
    while (!piece.isEmpty() || flush == Z_FINISH) {
        const qsizetype take = std::min<qsizetype>(piece.size(), std::numeric_limits<uInt>::max());
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        zs.avail_in = static_cast<uInt>(take);
        // avail_in is only a uInt, so a larger piece goes in by parts and just the last part
        // carries the flush.
        const int step = take == piece.size() ? flush : Z_NO_FLUSH;
        int status = Z_OK;
        do {
            // Grows by 1 MiB once less than 256 KiB is free, so each deflate call has room to
            // write.
            if (m_out.size() - static_cast<qsizetype>(zs.total_out) < kStep / 4)
                m_out.resize(m_out.size() + kStep);
            zs.next_out = reinterpret_cast<Bytef*>(m_out.data() + zs.total_out);
            zs.avail_out = static_cast<uInt>(m_out.size() - static_cast<qsizetype>(zs.total_out));
            status = deflate(&zs, step);
            // Z_BUF_ERROR is let through: it only means there was nothing more to do, as after
            // output that exactly filled the buffer.
            if (status == Z_STREAM_ERROR)
                return false;
        } while (zs.avail_out == 0 || (step == Z_FINISH && status != Z_STREAM_END));
        piece = piece.sliced(take);
        if (step == Z_FINISH)
            break;
    }
    return true;
}

void SimDeflater::add(QByteArrayView piece)
{
    if (m_failed || piece.isEmpty())
        return;
    m_in += piece.size();
    m_failed = !run(piece, Z_NO_FLUSH);
}

// Must be the last call, because m_out is moved away while total_out keeps its value.
QByteArray SimDeflater::finish()
{
    if (m_failed || !run({}, Z_FINISH))
        return {};
    m_out.truncate(static_cast<qsizetype>(m_stream->zs.total_out));
    return std::move(m_out);
}

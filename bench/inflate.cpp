// Inflation of a compressed response body against one bare zlib inflate call.
#include "BenchRatio.h"

#include "foundation/DataCodecs.h"

#include <QByteArray>

#include <zlib.h>

#include <cstdlib>

namespace {

constexpr qsizetype kBodySize = 64 * 1024;

// Gives exactly kBodySize bytes. The loop overshoots, the cut leaves 65536 - 7 = 65529, and the 7
// bytes of the closing tag fill the rest. The cut may fall inside a message, so this is text to
// compress and not a document to parse.
QByteArray xmlBody()
{
    QByteArray xml = "<body callResult=\"success\">";
    for (int i = 0; xml.size() < kBodySize - 7; ++i)
        xml += "<message from=\"peer" + QByteArray::number(i % 37) + "@example.net\" id=\"" +
               QByteArray::number(i) + "\">see you at " + QByteArray::number(i % 24) + " o'clock</message>";
    xml.truncate(kBodySize - 7);
    return xml + "</body>";
}

const QByteArray& body()
{
    static const QByteArray b = xmlBody();
    return b;
}

const QByteArray& compressedBody()
{
    static const QByteArray c = [] {
        // compress2 reads size as the room available and writes back the length used.
        // compressBound gives the worst case, and the truncate below drops the unused tail.
        uLongf size = compressBound(static_cast<uLong>(body().size()));
        QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
        if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(body().constData()), static_cast<uLong>(body().size()),
                      Z_DEFAULT_COMPRESSION) != Z_OK)
            std::abort();
        out.truncate(static_cast<qsizetype>(size));
        return out;
    }();
    return c;
}

void BM_gzipInflate(benchmark::State& state)
{
    const QByteArray& in = compressedBody();
    // Checks the result once, outside the timing. After SkipWithError the loop below does not run.
    if (DataCodecs::gzipInflate(in) != body())
        state.SkipWithError("inflation does not give the body back");
    for (auto _ : state)
        benchmark::DoNotOptimize(DataCodecs::gzipInflate(in));
    state.SetBytesProcessed(state.iterations() * body().size());
}

void BM_zlibInflate(benchmark::State& state)
{
    const QByteArray& in = compressedBody();
    // Exactly the inflated size, which lets a single inflate call with Z_FINISH reach the end of
    // the stream.
    QByteArray out(body().size(), Qt::Uninitialized);
    for (auto _ : state) {
        z_stream zs{};
        // 15 is the largest window and 32 asks zlib to detect a zlib or gzip header; compress2
        // writes the zlib one.
        inflateInit2(&zs, 15 + 32);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        zs.avail_in = static_cast<uInt>(in.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        // No early exit here, so inflateEnd still frees the stream's state after a failure.
        if (inflate(&zs, Z_FINISH) != Z_STREAM_END)
            state.SkipWithError("bare inflate failed");
        inflateEnd(&zs);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * body().size());
}

} // namespace

// The argument only labels the result: neither function reads state.range, and both take their
// size from body().
BENCHMARK(BM_gzipInflate)->Arg(kBodySize);
BENCHMARK(BM_zlibInflate)->Arg(kBodySize);

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv, {{"BM_gzipInflate", "BM_zlibInflate", 0.8}});
}

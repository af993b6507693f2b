// The session cipher against bare nettle CBC over the same bytes.
#include "BenchRatio.h"

#include "foundation/CryptoUtil.h"

#include <nettle/cbc.h>
#include <nettle/twofish.h>

#include <QByteArray>

namespace {

// Letters a to z in a repeating run, so byte 26 is 'a' again.
QByteArray plaintext(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

// Any key: Twofish's speed does not depend on it.
const uint8_t kBenchKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Bare CBC over the padded plaintext's length, into a buffer made once.
void bareCbc(benchmark::State& state, decltype(&nettle_cbc_encrypt) mode, nettle_cipher_func* blockCipher)
{
    // Rounds up to the next whole block, adding a full one when the size already fits: 1024 gives
    // (64 + 1) * 16 = 1040.
    const qsizetype size = (state.range(0) / 16 + 1) * 16;
    // The decrypting run takes this same pattern as its cipher text. Its output means nothing, but
    // nobody reads it and the work is the same.
    const QByteArray in = plaintext(size);
    QByteArray out(size, Qt::Uninitialized);
    twofish_ctx ctx;
    twofish128_set_key(&ctx, kBenchKey);
    for (auto _ : state) {
        // CBC overwrites the IV with the last cipher block, so each pass needs a fresh one to
        // start from the same state.
        uint8_t iv[16] = {};
        mode(&ctx, blockCipher, 16, iv, static_cast<size_t>(size), reinterpret_cast<uint8_t*>(out.data()),
             reinterpret_cast<const uint8_t*>(in.constData()));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Counts the unpadded size, 1024 rather than 1040, as the CryptoUtil benchmarks do, so the
    // throughput figures compare.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_zwEncrypt(benchmark::State& state)
{
    const QByteArray plain = plaintext(state.range(0));
    CryptoUtil::initialize();
    for (auto _ : state)
        benchmark::DoNotOptimize(CryptoUtil::zwEncrypt(plain));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_zwDecrypt(benchmark::State& state)
{
    // Sealed once before the loop, so only the decryption is timed.
    const QByteArray sealed = CryptoUtil::zwEncrypt(plaintext(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CryptoUtil::zwDecrypt(sealed));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_nettleCbcEncrypt(benchmark::State& state)
{
    // The cast is needed because twofish_encrypt takes a twofish_ctx pointer where
    // nettle_cipher_func takes a void pointer.
    bareCbc(state, &nettle_cbc_encrypt, reinterpret_cast<nettle_cipher_func*>(&twofish_encrypt));
}

void BM_nettleCbcDecrypt(benchmark::State& state)
{
    bareCbc(state, &nettle_cbc_decrypt, reinterpret_cast<nettle_cipher_func*>(&twofish_decrypt));
}

} // namespace

BENCHMARK(BM_zwEncrypt)->Arg(1024)->Arg(64 * 1024);
BENCHMARK(BM_nettleCbcEncrypt)->Arg(1024)->Arg(64 * 1024);
BENCHMARK(BM_zwDecrypt)->Arg(1024)->Arg(64 * 1024);
BENCHMARK(BM_nettleCbcDecrypt)->Arg(1024)->Arg(64 * 1024);

int main(int argc, char** argv)
{
    // Pairs are found by the benchmarks' names as strings, so renaming a function above means
    // changing it here too.
    return bench::runWithRatios(
        argc, argv,
        {{"BM_zwEncrypt", "BM_nettleCbcEncrypt", 0.9}, {"BM_zwDecrypt", "BM_nettleCbcDecrypt", 0.9}});
}

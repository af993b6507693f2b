/*
 * Encrypts and decrypts byte arrays with nettle's Twofish and CBC routines. The constructor
 * expands the key once, and encrypt, decrypt and decryptBlocks only read that schedule. Encrypting
 * pads a copy of the text and ciphers it in place; decrypting goes through decryptBlocks and then
 * cuts the padding off. Refused input ends in a CryptoException raised by fail.
 */
#include "foundation/PacketCipher.h"

#include "foundation/CryptoException.h"

#include <nettle/cbc.h>
#include <nettle/twofish.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// The header states both sizes as plain numbers, so these checks stop the build if they differ
// from nettle's.
static_assert(PacketCipher::kBlockSize == TWOFISH_BLOCK_SIZE);
static_assert(PacketCipher::kKeySize == TWOFISH128_KEY_SIZE);

// Exactly nettle_cipher_func, so no call goes through a cast function pointer.
void encryptTwofish(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src)
{
    twofish_encrypt(static_cast<const twofish_ctx*>(ctx), length, dst, src);
}

void decryptTwofish(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src)
{
    twofish_decrypt(static_cast<const twofish_ctx*>(ctx), length, dst, src);
}

[[noreturn]] void fail(const char* reason)
{
    throw CryptoException(QString::fromLatin1(reason));
}

} // namespace

PacketCipher::PacketCipher(const QByteArray& key)
{
    if (key.size() != kKeySize)
        return;
    schedule_ = std::make_unique<twofish_ctx>();
    twofish128_set_key(schedule_.get(), reinterpret_cast<const uint8_t*>(key.constData()));
}

PacketCipher::~PacketCipher() = default;

QByteArray PacketCipher::encrypt(const QByteArray& plaintext) const
{
    if (!schedule_)
        fail(CryptoException::kNoEncryptKey);
    const qsizetype length = plaintext.size();
    // Keeps the rounding up below from overflowing qsizetype.
    if (length > std::numeric_limits<qsizetype>::max() - kBlockSize)
        fail(CryptoException::kEncryptFailed);
    // Rounds down to a block and adds a whole one, so there is always at least one pad byte: 20
    // bytes become 32 with pad 12, and 16 become 32 with pad 16.
    const qsizetype padded = (length & ~(kBlockSize - 1)) + kBlockSize;
    const qsizetype pad = padded - length;

    QByteArray out(padded, Qt::Uninitialized);
    auto* bytes = reinterpret_cast<uint8_t*>(out.data());
    if (length > 0)
        std::memcpy(bytes, plaintext.constData(), static_cast<size_t>(length));
    std::memset(bytes + length, static_cast<int>(pad), static_cast<size_t>(pad));

    uint8_t iv[TWOFISH_BLOCK_SIZE] = {};
    // Source and destination are the same buffer, which cbc_encrypt allows.
    cbc_encrypt(schedule_.get(), encryptTwofish, TWOFISH_BLOCK_SIZE, iv, static_cast<size_t>(padded), bytes,
                bytes);
    return out;
}

QByteArray PacketCipher::decrypt(const QByteArray& ciphertext) const
{
    if (!schedule_)
        fail(CryptoException::kNoDecryptKey);
    const qsizetype length = ciphertext.size();
    if (length == 0 || length % kBlockSize != 0)
        fail(CryptoException::kDecryptFailed);

    QByteArray out(length, Qt::Uninitialized);
    auto* bytes = reinterpret_cast<uint8_t*>(out.data());
    uint8_t iv[TWOFISH_BLOCK_SIZE] = {};
    decryptBlocks(iv, length, bytes, reinterpret_cast<const uint8_t*>(ciphertext.constData()));

    // Only the count is checked, not the other pad bytes: the peer's padding has never been
    // compared, and the count alone is what keeps the cut inside the buffer.
    const qsizetype pad = bytes[length - 1];
    // With 32 deciphered bytes ending in 12, 20 remain; a count of 16 on a single block leaves an
    // empty array.
    if (pad == 0 || pad > kBlockSize)
        fail(CryptoException::kDecryptFailed);
    out.truncate(length - pad);
    return out;
}

void PacketCipher::decryptBlocks(unsigned char* chainingVector, qsizetype length, unsigned char* out,
                                 const unsigned char* in) const
{
    if (!schedule_)
        fail(CryptoException::kNoDecryptKey);
    // Zero passes here, unlike in decrypt, and returns below without touching the buffers.
    if (length < 0 || length % kBlockSize != 0)
        fail(CryptoException::kDecryptFailed);
    if (length == 0)
        return;
    cbc_decrypt(schedule_.get(), decryptTwofish, TWOFISH_BLOCK_SIZE, chainingVector,
                static_cast<size_t>(length), out, in);
}

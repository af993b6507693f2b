/*
 * Encrypts and decrypts whole messages through nettle's CBC routines with Twofish as the block
 * cipher. The constructor sets up the key schedule and marks the object valid; without that,
 * encrypt answers with an empty array and decrypt with nullopt. Each call works in place on its
 * own copy of the data with a fresh IV, so no message depends on the one before.
 */
#include "SimCipher.h"

#include <nettle/cbc.h>

#include <array>

#ifndef RELAYSIM_CIPHER_KEY
#error "RELAYSIM_CIPHER_KEY must come from the build"
#endif

namespace {

void blockEncrypt(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src)
{
    twofish_encrypt(static_cast<const twofish_ctx*>(ctx), length, dst, src);
}

void blockDecrypt(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src)
{
    twofish_decrypt(static_cast<const twofish_ctx*>(ctx), length, dst, src);
}

} // namespace

SimCipher::SimCipher(const QByteArray& key) : m_key(key)
{
    if (key.size() != kBlock)
        return;
    twofish128_set_key(&m_ctx, reinterpret_cast<const uint8_t*>(key.constData()));
    m_valid = true;
}

QByteArray SimCipher::buildKey()
{
    return QByteArrayLiteral(RELAYSIM_CIPHER_KEY);
}

QByteArray SimCipher::encrypt(const QByteArray& plain) const
{
    if (!m_valid)
        return {};
    // The pad runs from 1 to 16, never 0: 20 bytes get 12 more and 16 bytes get a full 16, both
    // ending at 32.
    const int pad = kBlock - plain.size() % kBlock;
    QByteArray buffer = plain;
    buffer.append(pad, static_cast<char>(pad));
    std::array<uint8_t, kBlock> iv{};
    auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
    cbc_encrypt(&m_ctx, blockEncrypt, kBlock, iv.data(), buffer.size(), bytes, bytes);
    return buffer;
}

std::optional<QByteArray> SimCipher::decrypt(const QByteArray& cipher) const
{
    if (!m_valid || cipher.isEmpty() || cipher.size() % kBlock != 0)
        return std::nullopt;
    QByteArray buffer = cipher;
    std::array<uint8_t, kBlock> iv{};
    auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
    cbc_decrypt(&m_ctx, blockDecrypt, kBlock, iv.data(), buffer.size(), bytes, bytes);
    // Read as unsigned, since a byte from 0x80 up could otherwise turn negative.
    const int pad = static_cast<uint8_t>(buffer.back());
    if (pad < 1 || pad > kBlock)
        return std::nullopt;
    for (int i = buffer.size() - pad; i < buffer.size(); ++i) {
        if (static_cast<uint8_t>(buffer.at(i)) != pad)
            return std::nullopt;
    }
    // A single block that is all padding leaves an empty array, which still counts as success,
    // unlike nullopt.
    buffer.chop(pad);
    return buffer;
}

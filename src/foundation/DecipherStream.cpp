/*
 * Takes ciphertext in pieces of any size, passes whole blocks to PacketCipher and carries
 * chainingVector_ from call to call. Once any input has come, update() leaves 1 to 16 bytes in
 * pending_, so a full block there tells finish() that the message ended on a block boundary.
 * update() may run any number of times before finish(); after a finish() that passed its length
 * check, both throw.
 */
#include "foundation/DecipherStream.h"

#include "foundation/CryptoException.h"
#include "foundation/PacketCipher.h"

static_assert(PacketCipher::kBlockSize == 16);

DecipherStream::DecipherStream(const PacketCipher& cipher) : cipher_(cipher)
{
    if (!cipher_.hasKeySchedule())
        throw CryptoException(QString::fromLatin1(CryptoException::kNoDecryptKey));
}

QByteArray DecipherStream::update(QByteArrayView ciphertext)
{
    if (finished_)
        throw CryptoException(QString::fromLatin1(CryptoException::kDecryptFailed));
    bytesIn_ += ciphertext.size();
    const qsizetype available = pending_.size() + ciphertext.size();
    // Whole blocks, one held back whenever the input ends on a block boundary.
    qsizetype blocks = available / kBlock;
    // With 32 bytes available one block is deciphered and 16 bytes stay; with 40, two blocks go
    // and 8 bytes stay.
    if (blocks > 0 && available % kBlock == 0)
        --blocks;
    const qsizetype length = blocks * kBlock;
    if (length == 0) {
        pending_.append(ciphertext.data(), ciphertext.size());
        return {};
    }

    QByteArray in;
    in.reserve(length);
    in.append(pending_);
    // Cannot be negative: pending_ holds at most 16 bytes and length is at least 16 here.
    const qsizetype fromPiece = length - pending_.size();
    in.append(ciphertext.data(), fromPiece);
    pending_ = QByteArray(ciphertext.data() + fromPiece, ciphertext.size() - fromPiece);

    QByteArray out(length, Qt::Uninitialized);
    cipher_.decryptBlocks(chainingVector_, length, reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(in.constData()));
    return out;
}

QByteArray DecipherStream::finish()
{
    if (finished_ || pending_.size() != kBlock)
        throw CryptoException(QString::fromLatin1(CryptoException::kDecryptFailed));
    // Set before the padding check, so a message with a bad pad count cannot be continued either.
    finished_ = true;
    QByteArray out(kBlock, Qt::Uninitialized);
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    cipher_.decryptBlocks(chainingVector_, kBlock, bytes,
                          reinterpret_cast<const unsigned char*>(pending_.constData()));
    pending_.clear();
    const qsizetype pad = bytes[kBlock - 1];
    if (pad == 0 || pad > kBlock)
        throw CryptoException(QString::fromLatin1(CryptoException::kDecryptFailed));
    out.truncate(kBlock - pad);
    return out;
}

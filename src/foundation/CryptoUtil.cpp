/*
 * Sends each encryption and decryption call to one process-wide cipher, built on first use from
 * the key the build defines. The zw and twofish methods end in the same operations, so what one
 * pair enciphers the other can decipher.
 */
#include "foundation/CryptoUtil.h"

#include "foundation/Log.h"
#include "foundation/PacketCipher.h"

#ifndef PELLUNE_CIPHER_KEY
#error "PELLUNE_CIPHER_KEY must be defined by the build"
#endif

namespace {

const PacketCipher& sharedCipher()
{
    static const PacketCipher cipher = [] {
        Log::trace(QStringLiteral("initialize cryptutil"));
        // The size leaves out the literal's terminating zero. sizeof, unlike strlen, also counts
        // past zero bytes inside the key, but it needs a literal or array, not a pointer.
        const QByteArray key = QByteArray::fromRawData(PELLUNE_CIPHER_KEY, sizeof(PELLUNE_CIPHER_KEY) - 1);
        if (key.size() != PacketCipher::kKeySize)
            Log::error([&] {
                return QStringLiteral("cipher key of the build is %1 bytes, not %2: enciphering is off")
                    .arg(key.size())
                    .arg(PacketCipher::kKeySize);
            });
        return PacketCipher(key);
    }();
    return cipher;
}

} // namespace

void CryptoUtil::initialize()
{
    sharedCipher();
}

QByteArray CryptoUtil::zwEncrypt(const QByteArray& plaintext)
{
    return twofishEncrypt(plaintext);
}

QByteArray CryptoUtil::zwDecrypt(const QByteArray& ciphertext)
{
    return twofishDecrypt(ciphertext);
}

DecipherStream CryptoUtil::zwDecryptStream()
{
    return DecipherStream(sharedCipher());
}

QByteArray CryptoUtil::twofishEncrypt(const QByteArray& plaintext)
{
    return sharedCipher().encrypt(plaintext);
}

QByteArray CryptoUtil::twofishDecrypt(const QByteArray& ciphertext)
{
    return sharedCipher().decrypt(ciphertext);
}

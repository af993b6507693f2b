#pragma once

#include <QByteArray>

#include <memory>

struct twofish_ctx;

// Twofish-128 in CBC mode with PKCS #7 padding. Every message starts again from a zero chaining
// vector, so equal plaintexts give equal ciphertexts and no message depends on an earlier one.
// The key schedule is read-only once made: one cipher may serve any number of callers.
class PacketCipher {
public:
    static constexpr qsizetype kBlockSize = 16;
    static constexpr qsizetype kKeySize = 16;

    // A key of any length other than 16 bytes leaves the schedule absent; every operation then
    // raises CryptoException.
    explicit PacketCipher(const QByteArray& key);
    ~PacketCipher();
    PacketCipher(const PacketCipher&) = delete;
    PacketCipher& operator=(const PacketCipher&) = delete;

    bool hasKeySchedule() const { return schedule_ != nullptr; }

    QByteArray encrypt(const QByteArray& plaintext) const;
    // Refuses ciphertext that is empty, not whole blocks, or whose last byte is no pad count
    // (0 or above 16), rather than cutting outside the buffer.
    QByteArray decrypt(const QByteArray& ciphertext) const;
    // Deciphers whole blocks in CBC mode from the given chaining vector, which it moves on, so
    // that a long message can be deciphered a piece at a time. No padding is looked at.
    void decryptBlocks(unsigned char* chainingVector, qsizetype length, unsigned char* out,
                       const unsigned char* in) const;

private:
    std::unique_ptr<twofish_ctx> schedule_;
};

#pragma once

#include <QByteArray>
#include <QByteArrayView>

class PacketCipher;

// Deciphers one message a piece at a time, to the same bytes the cipher gives for the whole
// message: CBC from a zero chaining vector, and the last block, which holds the padding, kept
// back until finish() checks and cuts it. Raises CryptoException as the whole-message deciphering
// does.
class DecipherStream {
public:
    // The cipher must outlive the stream.
    explicit DecipherStream(const PacketCipher& cipher);

    // The plaintext of the whole blocks handed over so far, less the last one; the rest of a
    // block waits for the next piece.
    QByteArray update(QByteArrayView ciphertext);
    // The last block less its padding. Raises unless the message was a positive number of whole
    // blocks ending in a pad count from 1 to 16.
    QByteArray finish();

    qint64 bytesIn() const { return bytesIn_; }

private:
    static constexpr qsizetype kBlock = 16;

    const PacketCipher& cipher_;
    unsigned char chainingVector_[kBlock] = {};
    // Ciphertext not deciphered yet: a part block, or the last whole block held back.
    QByteArray pending_;
    qint64 bytesIn_ = 0;
    bool finished_ = false;
};

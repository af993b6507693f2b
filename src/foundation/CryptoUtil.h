#pragma once

#include "foundation/DecipherStream.h"

#include <QByteArray>

// The session cipher: call and response bodies and archived passwords, under the key shared with
// the relay server. Failures raise CryptoException.
class CryptoUtil {
public:
    // A null or empty plaintext enciphers as zero bytes, to one block of padding.
    static QByteArray zwEncrypt(const QByteArray& plaintext);
    static QByteArray zwDecrypt(const QByteArray& ciphertext);
    // zwDecrypt a piece at a time, for bodies too long to hold deciphered whole.
    static DecipherStream zwDecryptStream();
    static QByteArray twofishEncrypt(const QByteArray& plaintext);
    static QByteArray twofishDecrypt(const QByteArray& ciphertext);
    // Prepares the key schedule once for the life of the process; the operations call it
    // themselves. A build key that is not 16 bytes leaves the schedule absent.
    static void initialize();
};

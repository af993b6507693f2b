#pragma once

#include <QByteArray>

#include <nettle/twofish.h>

#include <optional>

// The session cipher as the relay server applies it: Twofish-128 in CBC mode, a zero IV for every
// message on its own, PKCS#7 padding. Kept apart from the client's cipher on purpose.
class SimCipher {
public:
    // The key is exactly 16 bytes; any other length leaves the cipher invalid.
    explicit SimCipher(const QByteArray& key);

    bool isValid() const { return m_valid; }
    QByteArray key() const { return m_key; }

    QByteArray encrypt(const QByteArray& plain) const;
    // None when the length is not a positive multiple of 16 or the padding is malformed.
    std::optional<QByteArray> decrypt(const QByteArray& cipher) const;

    // The key this build shares with the client.
    static QByteArray buildKey();

    static constexpr int kBlock = 16;

private:
    QByteArray m_key;
    twofish_ctx m_ctx{};
    bool m_valid = false;
};

#pragma once

#include "platform/core/Exception.h"

#include <QString>

// Raised by every failure of the packet cipher; the reason is one of the texts below.
class CryptoException : public PelluneException {
public:
    explicit CryptoException(const QString& reason);

    static CryptoException exceptionWithReason(const QString& reason);

    static constexpr const char* kName = "CryptoException";
    static constexpr const char* kNoEncryptKey = "Unable to create encrypt key";
    static constexpr const char* kNoDecryptKey = "Unable to create decrypt key";
    static constexpr const char* kNoCipher = "Unable to init cipher";
    static constexpr const char* kEncryptFailed = "Unable to encrypt";
    static constexpr const char* kDecryptFailed = "Unable to decrypt";
};

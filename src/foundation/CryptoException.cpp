/*
 * Builds the cipher's exceptions under one fixed name; only the reason varies.
 */
#include "foundation/CryptoException.h"

CryptoException::CryptoException(const QString& reason) : PelluneException(QString::fromLatin1(kName), reason)
{
}

CryptoException CryptoException::exceptionWithReason(const QString& reason)
{
    return CryptoException(reason);
}

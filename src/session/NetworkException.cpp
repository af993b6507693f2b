/*
 * Builds transport exceptions that pair one fixed name with either a caller's reason or the
 * constant timeout text.
 */
#include "session/NetworkException.h"

NetworkException::NetworkException(const QString& reason)
    : PelluneException(QString::fromLatin1(kName), reason)
{
}

NetworkException NetworkException::exceptionWithReason(const QString& reason)
{
    return NetworkException(reason);
}

NetworkException NetworkException::exceptionTimedout()
{
    return NetworkException(QString::fromLatin1(kTimedOut));
}

/*
 * Builds the exception for a bad response code, which goes into the reason text and is also kept
 * as a number for callers to test.
 */
#include "session/UnexpectedResponseCodeException.h"

UnexpectedResponseCodeException::UnexpectedResponseCodeException(std::int32_t responseCode)
    : PelluneException(QString::fromLatin1(kName),
                       QStringLiteral("Invalid Response Code: %1").arg(responseCode)),
      responseCode_(responseCode)
{
}

UnexpectedResponseCodeException
UnexpectedResponseCodeException::exceptionWithResponseCode(std::int32_t responseCode)
{
    return UnexpectedResponseCodeException(responseCode);
}

/*
 * Builds an exception whose name and reason are both constants, so callers pass nothing.
 */
#include "session/OutOfCoverageException.h"

OutOfCoverageException::OutOfCoverageException()
    : PelluneException(QString::fromLatin1(kName), QString::fromLatin1(kReason))
{
}

OutOfCoverageException OutOfCoverageException::exception()
{
    return OutOfCoverageException();
}

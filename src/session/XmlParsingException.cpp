/*
 * Passes the fixed class name and the caller's reason to the exception base.
 */
#include "session/XmlParsingException.h"

XmlParsingException::XmlParsingException(const QString& reason)
    : PelluneException(QString::fromLatin1(kName), reason)
{
}

XmlParsingException XmlParsingException::exceptionWithReason(const QString& reason)
{
    return XmlParsingException(reason);
}

#pragma once

#include "platform/core/Exception.h"

#include <QString>

// A response or callback document that does not have the expected shape, or an error answer.
class XmlParsingException : public PelluneException {
public:
    explicit XmlParsingException(const QString& reason);

    static XmlParsingException exceptionWithReason(const QString& reason);

    static constexpr const char* kName = "XmlParsingException";
};

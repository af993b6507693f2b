#pragma once

#include "platform/core/Exception.h"

#include <QString>

// A call that cannot be made or carried: not signed on, no usable socket, a broken transport.
class NetworkException : public PelluneException {
public:
    explicit NetworkException(const QString& reason);

    static NetworkException exceptionWithReason(const QString& reason);
    static NetworkException exceptionTimedout();

    static constexpr const char* kName = "NetworkException";
    static constexpr const char* kTimedOut = "timed.out";
};

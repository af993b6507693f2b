#pragma once

#include "platform/core/Exception.h"

// The relay server's host cannot be reached from here right now.
class OutOfCoverageException : public PelluneException {
public:
    OutOfCoverageException();

    static OutOfCoverageException exception();

    static constexpr const char* kName = "OutOfCoverageException";
    static constexpr const char* kReason = "out of coverage";
};

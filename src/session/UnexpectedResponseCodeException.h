#pragma once

#include "platform/core/Exception.h"

#include <cstdint>

// An answer whose response code is not 200 (-1 when the answer carried none).
class UnexpectedResponseCodeException : public PelluneException {
public:
    explicit UnexpectedResponseCodeException(std::int32_t responseCode);

    static UnexpectedResponseCodeException exceptionWithResponseCode(std::int32_t responseCode);

    std::int32_t responseCode() const { return responseCode_; }

    static constexpr const char* kName = "UnexpectedResponseCodeException";

private:
    std::int32_t responseCode_;
};

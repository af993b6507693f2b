#pragma once

#include "foundation/Log.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Fuzz inputs must not fill the log of the user running the fuzzer.
inline void fuzzSetUp()
{
    static const bool done = [] {
        Log::setLevel(Log::Silent);
        return true;
    }();
    (void)done;
}

inline QByteArray fuzzBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A broken property is a crash, so the fuzzer keeps the input.
inline void fuzzCheck(bool holds)
{
    if (!holds)
        std::abort();
}

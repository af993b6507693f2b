#pragma once

#include "foundation/Log.h"
#include "platform/core/Paths.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QTemporaryDir>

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

// Targets that post, decode images or write files: an application object on the offscreen
// platform, and documents and settings folders of their own unless the caller chose some.
inline void fuzzSetUpApplication()
{
    static const bool done = [] {
        fuzzSetUp();
        static QTemporaryDir home;
        for (const char* name : {"PELLUNE_DOCUMENTS_DIR", "PELLUNE_CONFIG_DIR"}) {
            if (qEnvironmentVariableIsEmpty(name))
                qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toUtf8());
        }
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        Paths::reset();
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv); // lives as long as the process
        return true;
    }();
    (void)done;
}

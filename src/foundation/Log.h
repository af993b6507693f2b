#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <exception>

class LoggableError;

// The one diagnostic log, "pellune.log" in the documents folder. Callers test the level before
// they build a message, so disabled levels cost one comparison.
class Log {
public:
    enum Level : int { Trace = 0, Debug = 1, Info = 2, Error = 3, Silent = 4 };

    static void setLevel(int level);
    static int level();

    static bool isTraceEnabled();
    static bool isDebugEnabled();
    static bool isInfoEnabled();
    static bool isErrorEnabled();
    static bool isSilent();

    static QString stringLevel(int level);

    static void trace(const QString& message);
    static void debug(const QString& message);
    static void info(const QString& message);
    static void error(const QString& message);
    // The exception's type and description follow on a second line; "n/a" when there is none.
    static void error(const QString& message, const std::exception* exception);
    static void error(const QString& message, std::nullptr_t);
    static void error(const QString& message, const LoggableError* error);

    // Writes one entry without testing the level.
    static void write(const QString& message, int level, bool autoRelease = false);

    static QString logFilePath();
    static void checkTruncateLog(const QString& path, std::int64_t downToSize);
    // The whole log, or a null text when there is no file or it is not valid UTF-8.
    static QString logContent();
    static void shutdown();

    // Routes the platform layer's reports into this log.
    static void installPlatformSink();

    static constexpr std::int64_t kRotateSize = 200000;
    // An open log that grows past this is rolled over at once, keeping one previous file.
    static constexpr std::int64_t kRunningRotateSize = 5000000;
};

// Per-class live-instance counts, kept only while debug logging is on.
class InstanceCount {
public:
    static void created(const char* className);
    static void destroyed(const char* className);
    static int count(const char* className);
};

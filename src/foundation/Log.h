#pragma once

#include <QAnyStringView>
#include <QByteArrayView>
#include <QMetaObject>
#include <QString>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <charconv>
#include <exception>
#include <initializer_list>
#include <utility>

class LoggableError;

// A message that is built only when its level is on: `[&] { return QStringLiteral("...").arg(x); }`.
template <class Build>
concept LogMessage = std::invocable<Build&> && std::convertible_to<std::invoke_result_t<Build&>, QString>;

// The one diagnostic log, "pellune.log" in the documents folder. A message that takes work to
// build is given as a function that builds it, so a disabled level costs one comparison:
//     Log::info([&] { return QStringLiteral("saved %1").arg(name); });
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

    template <LogMessage Build> static void trace(Build&& build) { lazily(isTraceEnabled(), Trace, build); }
    template <LogMessage Build> static void debug(Build&& build) { lazily(isDebugEnabled(), Debug, build); }
    template <LogMessage Build> static void info(Build&& build) { lazily(isInfoEnabled(), Info, build); }
    template <LogMessage Build> static void error(Build&& build) { lazily(isErrorEnabled(), Error, build); }
    // With the exception or error that follows on a second line.
    template <LogMessage Build, class Cause> static void error(Build&& build, Cause&& cause)
    {
        if (isErrorEnabled())
            error(QString(build()), std::forward<Cause>(cause));
    }

    // Writes one entry without testing the level.
    static void write(const QString& message, int level, bool autoRelease = false);
    // The same for an entry already in UTF-8 (a statement's text), with no text made of it.
    static void writeUtf8(QByteArrayView message, int level);
    // The same for an entry of pieces put one after the other, with no text made of them: for the
    // entries a flood makes for each message.
    //     Log::writePieces(Log::Debug, {"INSERT MESSAGE ", LogNumber(id), ", userAccount: ", key});
    static void writePieces(int level, std::initializer_list<QAnyStringView> pieces);

    static QString logFilePath();
    static void checkTruncateLog(const QString& path, std::int64_t downToSize);
    // The whole log, or a null text when there is no file or it is not valid UTF-8.
    static QString logContent();
    static void shutdown();
    // Hands what is buffered to the file. Entries are buffered; error entries are written at once.
    static void flush();
    // Starts the log's writer thread. The calling thread, the run loop's, then gathers its entries
    // and hands them to the writer at the end of each turn; without the connection they wait for
    // a full buffer or flush().
    static QMetaObject::Connection flushAtEachTurn();

    // Routes the platform layer's reports into this log.
    static void installPlatformSink();

    static constexpr std::int64_t kRotateSize = 200000;
    // An open log that grows past this is rolled over at once, keeping one previous file.
    static constexpr std::int64_t kRunningRotateSize = 5000000;
    // An entry longer than this many characters keeps its start and says how much was left out,
    // so one entry cannot carry the log past its size.
    static constexpr qsizetype kMaxEntryLength = 64 * 1024;

private:
    template <LogMessage Build> static void lazily(bool enabled, int level, Build& build)
    {
        if (enabled)
            write(QString(build()), level);
    }
};

// A number's decimal digits as a piece of an entry.
class LogNumber {
public:
    explicit LogNumber(long long n) : size_(int(std::to_chars(digits_, digits_ + sizeof digits_, n).ptr - digits_)) {}
    operator QAnyStringView() const { return QLatin1StringView(digits_, size_); }

private:
    char digits_[24];
    int size_;
};

// Per-class live-instance counts, kept only while debug logging is on.
class InstanceCount {
public:
    static void created(const char* className);
    static void destroyed(const char* className);
    static int count(const char* className);
    // The same entries for a class that keeps its own count.
    static void logCreated(const char* className, int count);
    static void logDestroyed(const char* className, int count);
};

#include "foundation/Log.h"

#include "foundation/DateUtil.h"
#include "foundation/LoggableError.h"
#include "foundation/StringUtil.h"
#include "foundation/Util.h"
#include "platform/core/Exception.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/Tunable.h"

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>
#include <utility>
#include <vector>
#include <typeinfo>

namespace {

// The file's stream buffer: a flood at debug level writes megabytes, and a 4 KB buffer made a
// system call every few entries. What is written reaches the file at the end of the run loop's
// turn, so a process killed outright keeps all but its last turn.
constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr qsizetype kKeptLineCapacity = 4096;
// "MM-dd HH:mm:ss." and more than enough for a calendar's longer digits.
constexpr qsizetype kStampPrefixRoom = 64;

struct LogState {
    int level = Log::Trace;
    bool opened = false;
    std::FILE* file = nullptr;
    char buffer[kBufferBytes];
    // Entries in the buffer not yet handed to the file.
    std::atomic<bool> unflushed{false};
    // Bytes in the open file: a flood of entries rolls it over while it is open.
    std::int64_t size = 0;
    // The local time of the last stamp's second, worked out once a second: a flood writes many
    // entries a millisecond, and the local time took a third of each.
    qint64 stampSecond = std::numeric_limits<qint64>::min();
    QByteArray stampPrefix;
    // The line being written; a longer one goes to the stream in pieces.
    char line[kKeptLineCapacity];
    // The chat-log builder writes from its own thread; file open, write and close are serialised.
    std::mutex mutex;
};

// Never destroyed: the exit hook writes after static destructors may have run.
LogState& state()
{
    static auto* s = new LogState;
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(s->level);
    return *s;
}

void closeLocked(LogState& s)
{
    if (s.file != nullptr)
        std::fclose(s.file);
    s.file = nullptr;
    s.opened = false;
    s.unflushed.store(false, std::memory_order_relaxed);
}

QString exceptionTypeName(const std::exception& e)
{
    if (const auto* pe = dynamic_cast<const PelluneException*>(&e))
        return pe->name();
    return QString::fromLatin1(typeid(e).name());
}

QString exceptionDescription(const std::exception& e)
{
    if (const auto* pe = dynamic_cast<const PelluneException*>(&e))
        return pe->reason();
    return QString::fromUtf8(e.what());
}

// Message texts go to the log at the lower levels: the file is the owner's alone, an older one
// open to others included, whatever the umask.
std::FILE* openOwnerOnly(const QString& path, char* buffer)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 ? ::fdopen(fd, "a") : nullptr;
    if (file == nullptr)
        ::close(fd);
    else
        std::setvbuf(file, buffer, _IOFBF, kBufferBytes);
    return file;
}

} // namespace

void Log::setLevel(int level)
{
    LogState& s = state();
    if (s.level == level)
        return;
    s.level = level;
    std::fprintf(stderr, "Set Log Level To %d\n", level);
}

int Log::level()
{
    return state().level;
}

// The level is compared as an unsigned number, so a negative level enables nothing.
bool Log::isTraceEnabled() { return static_cast<unsigned>(state().level) == 0; }
bool Log::isDebugEnabled() { return static_cast<unsigned>(state().level) <= 1; }
bool Log::isInfoEnabled() { return static_cast<unsigned>(state().level) <= 2; }
bool Log::isErrorEnabled() { return static_cast<unsigned>(state().level) <= 3; }
bool Log::isSilent() { return state().level == Silent; }

QString Log::stringLevel(int level)
{
    switch (level) {
    case Trace: return QStringLiteral("t");
    case Debug: return QStringLiteral("d");
    case Info: return QStringLiteral("i");
    case Error: return QStringLiteral("e");
    default: return QString(QLatin1String(""));
    }
}

void Log::trace(const QString& message)
{
    if (isTraceEnabled())
        write(message, Trace);
}

void Log::debug(const QString& message)
{
    if (isDebugEnabled())
        write(message, Debug);
}

void Log::info(const QString& message)
{
    if (isInfoEnabled())
        write(message, Info);
}

void Log::error(const QString& message)
{
    if (isErrorEnabled())
        write(message, Error);
}

void Log::error(const QString& message, const std::exception* exception)
{
    if (!isErrorEnabled())
        return;
    const QString type = exception != nullptr ? exceptionTypeName(*exception) : QStringLiteral("n/a");
    const QString text = exception != nullptr ? exceptionDescription(*exception) : QStringLiteral("n/a");
    write(QStringLiteral("%1\nException Type:%2, Exception:%3").arg(message, type, text), Error);
}

void Log::error(const QString& message, std::nullptr_t)
{
    error(message, static_cast<const std::exception*>(nullptr));
}

void Log::error(const QString& message, const LoggableError* error)
{
    if (!isErrorEnabled())
        return;
    const QString type = error != nullptr ? error->type() : QStringLiteral("n/a");
    const QString text = error != nullptr ? error->message() : QStringLiteral("n/a");
    write(QStringLiteral("%1\nError:%2, Msg:%3").arg(message, type, text), Error);
}

namespace {

// Writes "MM-dd HH:mm:ss.mmm" of now, as stringFormattedAsTimestamp writes it; answers its end.
char* putStamp(LogState& s, char* out)
{
    const qint64 msecs = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000;
    if (second != s.stampSecond) {
        s.stampSecond = second;
        s.stampPrefix = stringFormattedAsTimestamp(QDateTime::fromMSecsSinceEpoch(second * 1000)).toLatin1();
        s.stampPrefix.chop(3); // the milliseconds, after their point
        s.stampPrefix.truncate(kStampPrefixRoom);
    }
    const int millis = int(msecs - second * 1000);
    std::memcpy(out, s.stampPrefix.constData(), size_t(s.stampPrefix.size()));
    out += s.stampPrefix.size();
    *out++ = char('0' + millis / 100);
    *out++ = char('0' + millis / 10 % 10);
    *out++ = char('0' + millis % 10);
    return out;
}

const char* tagOf(int level)
{
    switch (level) {
    case Log::Trace: return "t";
    case Log::Debug: return "d";
    case Log::Info: return "i";
    case Log::Error: return "e";
    default: return "";
    }
}

} // namespace

namespace {

// The entry's UTF-8, written as a C string goes into the file: up to a NUL.
void writeLocked(LogState& s, QByteArrayView text, int level)
{
    if (s.opened && s.size > Log::kRunningRotateSize)
        closeLocked(s);
    if (!s.opened) {
        const QString path = Log::logFilePath();
        Log::checkTruncateLog(path, Log::kRotateSize);
        s.file = openOwnerOnly(path, s.buffer);
        s.size = QFileInfo(path).size();
        s.opened = true;
    }
    if (s.file == nullptr)
        return;
    // One write of the whole line, made with plain copies: a flood writes many a millisecond.
    char* const line = s.line;
    char* out = putStamp(s, line);
    std::memcpy(out, " [", 2);
    out += 2;
    const char* tag = tagOf(level);
    while (*tag != 0)
        *out++ = *tag++;
    std::memcpy(out, "] ", 2);
    out += 2;
    size_t written = 0;
    if (size_t(text.size()) < sizeof(s.line) - size_t(out - line)) {
        if (!text.isEmpty())
            std::memcpy(out, text.data(), size_t(text.size()));
        out += text.size();
        *out++ = '\n';
        written = ::fwrite_unlocked(line, 1, size_t(out - line), s.file);
    } else {
        written = ::fwrite_unlocked(line, 1, size_t(out - line), s.file);
        written += ::fwrite_unlocked(text.data(), 1, size_t(text.size()), s.file);
        written += ::fwrite_unlocked("\n", 1, 1, s.file);
    }
    s.size += std::int64_t(written);
    // Error entries are flushed at once: they are what explains a crash that may follow.
    if (level >= Log::Error)
        std::fflush(s.file);
    s.unflushed.store(level < Log::Error, std::memory_order_relaxed);
}

// Opening the file looks up the documents folder, which logs when it has to close the folder to
// other users: an entry this thread makes while it writes one waits until that one is written,
// instead of waiting on the lock it holds itself.
thread_local bool t_writing = false;
// Made when first needed and never destroyed: an entry may open the file at exit, after
// thread-local objects are gone.
thread_local std::vector<std::pair<QByteArray, int>>* t_deferred = nullptr;

void writeEntry(QByteArrayView text, int level)
{
    if (const void* nul = text.isEmpty() ? nullptr : std::memchr(text.data(), 0, size_t(text.size())))
        text.truncate(static_cast<const char*>(nul) - text.data());
    if (t_writing) {
        if (t_deferred == nullptr)
            t_deferred = new std::vector<std::pair<QByteArray, int>>;
        t_deferred->emplace_back(text.toByteArray(), level);
        return;
    }
    LogState& s = state();
    {
        t_writing = true;
        struct Done {
            ~Done() { t_writing = false; }
        } done;
        std::lock_guard<std::mutex> lock(s.mutex);
        writeLocked(s, text, level);
    }
    while (t_deferred != nullptr && !t_deferred->empty()) {
        const auto [deferred, deferredLevel] = std::move(t_deferred->front());
        t_deferred->erase(t_deferred->begin());
        writeEntry(deferred, deferredLevel);
    }
}

// The text's UTF-8 as QString::toUtf8 makes it, a lone surrogate written as '?'; `out` has room
// for three bytes a unit.
char* appendUtf8(char* out, QStringView text)
{
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p < end) {
        const char16_t u = *p++;
        if (u < 0x80) {
            *out++ = char(u);
        } else if (u < 0x800) {
            *out++ = char(0xc0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            *out++ = char(0xe0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3f));
            *out++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && p < end && QChar::isLowSurrogate(*p)) {
            const char32_t c = QChar::surrogateToUcs4(u, *p++);
            *out++ = char(0xf0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3f));
            *out++ = char(0x80 | ((c >> 6) & 0x3f));
            *out++ = char(0x80 | (c & 0x3f));
        } else {
            *out++ = '?';
        }
    }
    return out;
}

// The room an entry's UTF-8 is made in: this thread's own when it fits and is not in use (an
// entry written while the file opens), else one of its own. Plain bytes, which nothing destroys:
// entries are written at exit after thread-local objects are gone.
thread_local char t_room[kKeptLineCapacity];

class Room {
public:
    explicit Room(qsizetype most)
    {
        if (t_writing || most > qsizetype(sizeof t_room)) {
            own_.resize(most);
            data_ = own_.data();
        }
    }
    char* data() const { return data_; }

private:
    QByteArray own_;
    char* data_ = t_room;
};

void writeText(QStringView text, int level)
{
    const Room room(3 * text.size());
    const char* end = appendUtf8(room.data(), text);
    writeEntry(QByteArrayView(room.data(), end - room.data()), level);
}

// Latin-1 as UTF-8; `out` has room for two bytes a character.
char* appendUtf8(char* out, QLatin1StringView text)
{
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            *out++ = c;
        } else {
            *out++ = char(0xc0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3f));
        }
    }
    return out;
}

} // namespace

void Log::writePieces(int level, std::initializer_list<QAnyStringView> pieces)
{
    qsizetype most = 0;
    for (const QAnyStringView& piece : pieces)
        most += 3 * piece.size();
    const Room room(most);
    char* out = room.data();
    for (const QAnyStringView& piece : pieces) {
        piece.visit([&out](auto view) {
            using View = decltype(view);
            if constexpr (std::is_same_v<View, QStringView> || std::is_same_v<View, QLatin1StringView>) {
                out = appendUtf8(out, view);
            } else if (!view.isEmpty()) {
                std::memcpy(out, view.data(), size_t(view.size()));
                out += view.size();
            }
        });
    }
    writeUtf8(QByteArrayView(room.data(), out - room.data()), level);
}

void Log::write(const QString& message, int level, bool /*autoRelease*/)
{
    if (message.size() <= kMaxEntryLength) {
        writeText(message, level);
        return;
    }
    // Never between the halves of a surrogate pair.
    const qsizetype kept =
        message.at(kMaxEntryLength - 1).isHighSurrogate() ? kMaxEntryLength - 1 : kMaxEntryLength;
    writeText(message.left(kept) +
                  QStringLiteral("... (%1 characters left out)").arg(QString::number(message.size() - kept)),
              level);
}

void Log::writeUtf8(QByteArrayView message, int level)
{
    // A long one is cut by characters, as any entry is.
    if (message.size() > kMaxEntryLength)
        write(QString::fromUtf8(message), level);
    else
        writeEntry(message, level);
}

QString Log::logFilePath()
{
    return QDir(Util::docPath()).filePath(QStringLiteral("pellune.log"));
}

void Log::checkTruncateLog(const QString& path, std::int64_t downToSize)
{
    const QFileInfo info(path);
    if (!info.exists())
        return;
    if (info.size() > downToSize) {
        const QString backup = QStringLiteral("%1.bk").arg(path);
        QFile::remove(backup);
        QFile::rename(path, backup);
    }
}

QString Log::logContent()
{
    {
        LogState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        closeLocked(s);
    }
    QFile file(logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    file.close();
    return stringWithUTF8Data(bytes);
}

void Log::flush()
{
    LogState& s = state();
    if (!s.unflushed.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file != nullptr)
        std::fflush(s.file);
    s.unflushed.store(false, std::memory_order_relaxed);
}

QMetaObject::Connection Log::flushAtEachTurn()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr)
        return {};
    // Emitted before each turn that may wait, so the last turn's entries are in the file before
    // the loop sleeps or goes on.
    return QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [] { flush(); });
}

void Log::shutdown()
{
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    closeLocked(s);
}

void Log::installPlatformSink()
{
    setPlatformLogSink([](PlatformLogLevel level, const QString& text) {
        switch (level) {
        case PlatformLogLevel::Debug: Log::debug(text); break;
        case PlatformLogLevel::Info: Log::info(text); break;
        case PlatformLogLevel::Error: Log::error(text); break;
        }
    });
}

namespace {
// Never destroyed: objects held by other statics are destroyed at exit, after it would be.
QHash<QByteArray, int>& counts()
{
    static auto* c = new QHash<QByteArray, int>;
    return *c;
}

// A debug run logs every model object made and let go, a flood's messages and segments among
// them: the count is found without a copy of the name, and the entry is made as UTF-8 at once.
int& liveCount(const char* className)
{
    QHash<QByteArray, int>& all = counts();
    const auto found = all.find(QByteArray::fromRawData(className, qsizetype(std::strlen(className))));
    return found != all.end() ? *found : all[QByteArray(className)];
}

void logCount(const char* what, const char* className, int n)
{
    // Made on the stack: a heap copy per entry cost as much as writing it.
    char entry[256];
    char* const end = entry + sizeof entry;
    char* out = entry;
    const auto put = [&](const char* text) {
        const size_t size = std::min(std::strlen(text), size_t(end - out));
        std::memcpy(out, text, size);
        out += size;
    };
    put(what);
    put(className);
    put(what[0] == 'i' ? ", COUNT=" : ", count=");
    // Room for the digits is kept whatever the name's length.
    out = std::min(out, end - 12);
    out = std::to_chars(out, end, n).ptr;
    writeEntry(QByteArrayView(entry, out - entry), Log::Debug);
}

} // namespace

void InstanceCount::created(const char* className)
{
    if (!Log::isDebugEnabled())
        return;
    logCount("init, CLASS=", className, ++liveCount(className));
}

void InstanceCount::destroyed(const char* className)
{
    if (!Log::isDebugEnabled())
        return;
    logCount("dealloc, CLASS=", className, --liveCount(className));
}

void InstanceCount::logCreated(const char* className, int count)
{
    if (Log::isDebugEnabled())
        logCount("init, CLASS=", className, count);
}

void InstanceCount::logDestroyed(const char* className, int count)
{
    if (Log::isDebugEnabled())
        logCount("dealloc, CLASS=", className, count);
}

int InstanceCount::count(const char* className)
{
    return counts().value(QByteArray(className));
}

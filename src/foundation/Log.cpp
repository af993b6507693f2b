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
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>
#include <vector>
#include <typeinfo>
#include <cmath>
#include <ctime>
#include <cstdint>
#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace {

// Entries are gathered in memory and handed to the file in batches: a flood at debug level writes
// megabytes, and a 4 KB stream buffer made a system call every few entries. A batch goes at the
// end of the run loop's turn, so a process killed outright keeps all but its last turn; where the
// run loop has a writer thread, that thread makes the system calls and rolls the file over.
constexpr std::size_t kBufferBytes = 64 * 1024;
// Entries waiting while the writer is busy; past this an entry waits for it.
constexpr std::size_t kMostWaiting = 4 * 1024 * 1024;
// How long the writer lets entries gather before it takes them: waking it at every turn of a
// flood cost the run loop more than the writes it saved.
constexpr std::chrono::milliseconds kGathering{1};
constexpr qsizetype kKeptLineCapacity = 4096;
// "MM-dd HH:mm:ss." and more than enough for a calendar's longer digits.
constexpr qsizetype kStampPrefixRoom = 64;

// The local time of the last stamp's second, worked out once a second: a flood writes many
// entries a millisecond, and the local time took a third of each.
struct StampCache {
    qint64 second = std::numeric_limits<qint64>::min();
    QByteArray prefix;
    // The processor's counter against the system clock (see nowMsecs).
    std::uint64_t baseTicks = 0;
    qint64 baseNs = 0;
    std::uint64_t lastTicks = 0; // 0: the next stamp reads the system clock
    qint64 lastNs = 0;
    double nsPerTick = 0;
};

struct LogState {
    int level = Log::Trace;
    // The file, under `io`: opened, written and rolled over by whichever thread writes a batch.
    std::mutex io;
    bool opened = false;
    std::FILE* file = nullptr;
    char buffer[kBufferBytes];
    // Bytes in the open file: a flood of entries rolls it over while it is open.
    std::int64_t size = 0;
    // Whole lines not handed to the file yet, under `mutex`.
    std::vector<char> pending;
    // The batch the writer thread has been given; `busy` until it is in the file.
    std::vector<char> handed;
    QString handedPath;
    // Where the file is, looked up by the entry that first needs it: the lookup may log, and its
    // entry comes after the one that looked it up.
    QString path;
    std::atomic<bool> pathKnown{false};
    bool busy = false;
    // The writer found nothing to take and waits to be woken.
    std::atomic<bool> sleeping{false};
    bool threaded = false;   // a writer thread runs
    std::thread* writer = nullptr;
    std::atomic<bool> stopping{false}; // the process exits: the writer ends, entries go at once
    std::condition_variable wake, written;
    std::atomic<bool> unflushed{false};
    StampCache stamp;
    // The chat-log builder writes from its own thread; file open, write and close are serialised.
    std::mutex mutex;
};

void stopWriter();
void holdForFork();
void releaseAfterFork();
void forgetWriterInChild();

// Never destroyed: the exit hook writes after static destructors may have run.
LogState& state()
{
    static auto* s = new LogState;
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(s->level);
    // What is gathered goes to the file at exit, and each entry after it at once.
    [[maybe_unused]] static const bool hooked = std::atexit(stopWriter) == 0 &&
                                                ::pthread_atfork(holdForFork, releaseAfterFork, forgetWriterInChild) == 0;
    return *s;
}

// Under `io`.
void closeFile(LogState& s)
{
    if (s.file != nullptr)
        std::fclose(s.file);
    s.file = nullptr;
    s.opened = false;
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

// Whether the system clock runs on the processor's time-stamp counter: then the counter is
// the same on every processor and steady, as the kernel checked before it chose it.
bool clockIsTheCounter()
{
#if defined(__x86_64__)
    static const bool counter = [] {
        std::FILE* f = std::fopen("/sys/devices/system/clocksource/clocksource0/current_clocksource", "re");
        if (f == nullptr)
            return false;
        char name[32] = {};
        const bool tsc = std::fgets(name, sizeof name, f) != nullptr && std::strcmp(name, "tsc\n") == 0;
        std::fclose(f);
        return tsc;
    }();
    return counter;
#else
    return false;
#endif
}

qint64 systemNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 floorMsecs(qint64 ns)
{
    return ns >= 0 ? ns / 1000000 : (ns - 999999) / 1000000;
}

// Now, in milliseconds since the epoch. A debug flood stamps a million entries a second, and
// reading the system clock was a third of each; so between reads, at most a quarter of a
// millisecond apart, the time is the last read plus the processor's counter since.
qint64 nowMsecs(StampCache& c)
{
#if defined(__x86_64__)
    if (clockIsTheCounter()) {
        constexpr qint64 kReadEveryNs = 250000;
        const std::uint64_t ticks = __rdtsc();
        if (c.lastTicks != 0 && ticks >= c.lastTicks) {
            const qint64 since = qint64(double(ticks - c.lastTicks) * c.nsPerTick);
            if (since < kReadEveryNs)
                return floorMsecs(c.lastNs + since);
        }
        const qint64 ns = systemNs();
        const std::uint64_t after = __rdtsc();
        c.lastTicks = 0;
        // A read the thread was held in the middle of says nothing of the counter.
        const bool paired = after >= ticks && (c.nsPerTick <= 0 || double(after - ticks) * c.nsPerTick < 20000);
        if (!paired)
            return floorMsecs(ns);
        if (c.baseTicks == 0 || after <= c.baseTicks || ns <= c.baseNs) {
            c.baseTicks = after;
            c.baseNs = ns;
            c.nsPerTick = 0;
        } else if (ns - c.baseNs >= 100000000) {
            const double rate = double(ns - c.baseNs) / double(after - c.baseTicks);
            // A clock set meanwhile gives a rate far from the last: measure afresh.
            if (c.nsPerTick > 0 && std::abs(rate / c.nsPerTick - 1) > 0.001) {
                c.baseTicks = after;
                c.baseNs = ns;
                c.nsPerTick = 0;
            } else {
                c.nsPerTick = rate;
            }
        }
        if (c.nsPerTick > 0) {
            c.lastTicks = after;
            c.lastNs = ns;
        }
        return floorMsecs(ns);
    }
#endif
    return QDateTime::currentMSecsSinceEpoch();
}

// Writes "MM-dd HH:mm:ss.mmm" of now, as stringFormattedAsTimestamp writes it; answers its end.
char* putStamp(StampCache& stamp, char* out)
{
    const qint64 msecs = nowMsecs(stamp);
    const qint64 second = msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000;
    if (second != stamp.second) {
        stamp.second = second;
        stamp.prefix = stringFormattedAsTimestamp(QDateTime::fromMSecsSinceEpoch(second * 1000)).toLatin1();
        stamp.prefix.chop(3); // the milliseconds, after their point
        stamp.prefix.truncate(kStampPrefixRoom);
    }
    const int millis = int(msecs - second * 1000);
    std::memcpy(out, stamp.prefix.constData(), size_t(stamp.prefix.size()));
    out += stamp.prefix.size();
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

// Opening the file looks up the documents folder, which logs when it has to close the folder to
// other users: an entry this thread makes while it writes one waits until that one is written,
// instead of waiting on the lock it holds itself.
thread_local bool t_writing = false;
// Made when first needed and never destroyed: an entry may open the file at exit, after
// thread-local objects are gone.
thread_local std::vector<std::pair<QByteArray, int>>* t_deferred = nullptr;

// This thread writes an entry, or hands entries on, until the end of the scope.
struct WritingHere {
    WritingHere() { t_writing = true; }
    ~WritingHere() { t_writing = false; }
    WritingHere(const WritingHere&) = delete;
    WritingHere& operator=(const WritingHere&) = delete;
};

void writeEntry(QByteArrayView text, int level);
void handOverOwn();

void writeDeferred()
{
    while (t_deferred != nullptr && !t_deferred->empty()) {
        const auto [deferred, deferredLevel] = std::move(t_deferred->front());
        t_deferred->erase(t_deferred->begin());
        writeEntry(deferred, deferredLevel);
    }
}

thread_local bool t_isWriter = false;

// The run loop's own thread gathers its entries without the lock, and hands them on at the end
// of each turn: a flood at debug level writes a dozen a message, and the lock cost more than
// the line. Never destroyed, as the deferred entries.
struct OwnLines {
    std::vector<char> lines;
    StampCache stamp;
};
thread_local OwnLines* t_own = nullptr;

// The line with its stamp and tag, made with plain copies.
void appendLine(std::vector<char>& to, StampCache& stamp, QByteArrayView text, int level)
{
    char head[kStampPrefixRoom + 16];
    char* out = putStamp(stamp, head);
    std::memcpy(out, " [", 2);
    out += 2;
    for (const char* tag = tagOf(level); *tag != 0; ++tag)
        *out++ = *tag;
    std::memcpy(out, "] ", 2);
    out += 2;
    if (to.capacity() < kBufferBytes)
        to.reserve(kBufferBytes);
    to.insert(to.end(), head, out);
    to.insert(to.end(), text.data(), text.data() + text.size());
    to.push_back('\n');
}

// Under `mutex`: the run loop thread's lines join the pending ones, in their place.
void takeOwnLocked(LogState& s)
{
    if (t_own == nullptr || t_own->lines.empty())
        return;
    if (s.pending.empty())
        std::swap(s.pending, t_own->lines);
    else
        s.pending.insert(s.pending.end(), t_own->lines.begin(), t_own->lines.end());
    t_own->lines.clear();
    s.unflushed.store(true, std::memory_order_relaxed);
}

// Under `io`. A file that cannot be opened drops what comes, until the log is closed.
void writeBatch(LogState& s, const std::vector<char>& batch, const QString& path)
{
    size_t at = 0;
    while (at < batch.size()) {
        if (s.opened && s.size > Log::kRunningRotateSize)
            closeFile(s);
        if (!s.opened) {
            Log::checkTruncateLog(path, Log::kRotateSize);
            s.file = openOwnerOnly(path, s.buffer);
            s.size = QFileInfo(path).size();
            s.opened = true;
        }
        if (s.file == nullptr)
            return;
        // Up to the line that carries the file past its size, as if each line were written alone.
        size_t end = batch.size();
        const std::int64_t room = std::max<std::int64_t>(0, Log::kRunningRotateSize - s.size);
        if (std::int64_t(end - at) > room) {
            const char* from = batch.data() + at + size_t(room);
            const void* newline = std::memchr(from, '\n', size_t(batch.data() + batch.size() - from));
            end = newline != nullptr ? size_t(static_cast<const char*>(newline) - batch.data()) + 1 : batch.size();
        }
        s.size += std::int64_t(::fwrite_unlocked(batch.data() + at, 1, end - at, s.file));
        at = end;
    }
    if (s.file != nullptr)
        std::fflush(s.file);
}

// Under `mutex`, on a thread that is not writing: what is pending goes to the file now.
void writePendingHere(LogState& s)
{
    std::lock_guard<std::mutex> io(s.io);
    writeBatch(s, s.pending, s.path);
    s.pending.clear();
}

// Under `mutex`: the pending lines become the writer's batch.
void takePending(LogState& s)
{
    std::swap(s.handed, s.pending);
    s.pending.clear();
    s.handedPath = s.path;
    s.busy = true;
    s.unflushed.store(false, std::memory_order_relaxed);
}

// Under `mutex`: the pending lines go to the writer thread, or to the file on this thread when
// there is none. `wait`: returns once they are in the file.
void handOn(LogState& s, std::unique_lock<std::mutex>& lock, bool wait)
{
    const auto done = [&] { return !s.busy; };
    if (!s.threaded || s.stopping || t_isWriter) {
        // In order: a batch the writer holds goes first.
        if (s.threaded && !t_isWriter)
            s.written.wait(lock, done);
        if (!s.pending.empty())
            writePendingHere(s);
        s.unflushed.store(false, std::memory_order_relaxed);
        return;
    }
    if (s.busy && (wait || s.pending.size() > kMostWaiting))
        s.written.wait(lock, done);
    if (!s.pending.empty() && !s.busy) {
        takePending(s);
        // A writer that is gathering takes the batch within a moment on its own: a flood hands
        // one on every few dozen messages, and waking the writer cost the run loop a system call.
        if (wait || s.sleeping.load(std::memory_order_relaxed))
            s.wake.notify_one();
    }
    s.unflushed.store(!s.pending.empty(), std::memory_order_relaxed);
    if (wait)
        s.written.wait(lock, done);
}

void writerLoop()
{
    t_isWriter = true;
    LogState& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    while (true) {
        s.wake.wait_for(lock, kGathering, [&] { return s.busy || s.stopping; });
        if (!s.busy && !s.stopping && s.pending.empty()) {
            s.sleeping.store(true, std::memory_order_relaxed);
            s.wake.wait(lock, [&] { return s.busy || s.stopping || !s.pending.empty(); });
            s.sleeping.store(false, std::memory_order_relaxed);
            continue;
        }
        if (!s.busy && !s.pending.empty())
            takePending(s);
        if (!s.busy)
            break;
        std::vector<char> batch = std::exchange(s.handed, {});
        const QString path = std::exchange(s.handedPath, {});
        lock.unlock();
        {
            const WritingHere writing;
            std::lock_guard<std::mutex> io(s.io);
            writeBatch(s, batch, path);
        }
        batch.clear();
        lock.lock();
        // The buffer is kept for the next batch.
        if (s.handed.empty())
            s.handed = std::move(batch);
        s.busy = false;
        s.written.notify_all();
        lock.unlock();
        writeDeferred();
        lock.lock();
    }
}

// Under `mutex`. The entry's UTF-8, written as a C string goes into the file: up to a NUL.
void writeLocked(LogState& s, std::unique_lock<std::mutex>& lock, QByteArrayView text, int level)
{
    if (!s.pathKnown) {
        s.path = Log::logFilePath();
        s.pathKnown = true;
    }
    takeOwnLocked(s);
    appendLine(s.pending, s.stamp, text, level);
    s.unflushed.store(true, std::memory_order_relaxed);
    // Error entries are in the file at once: they are what explains a crash that may follow.
    // While the process exits each goes at once, since nothing hands it on later.
    if (level >= Log::Error || s.stopping)
        handOn(s, lock, true);
    else if (s.pending.size() >= kBufferBytes)
        handOn(s, lock, false);
}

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
    // Errors, and the entry that looks the file up, take the lock.
    if (t_own != nullptr && level < Log::Error && s.pathKnown.load(std::memory_order_relaxed) &&
        !s.stopping.load(std::memory_order_relaxed)) {
        appendLine(t_own->lines, t_own->stamp, text, level);
        if (t_own->lines.size() >= kBufferBytes)
            handOverOwn();
        return;
    }
    {
        const WritingHere writing;
        std::unique_lock<std::mutex> lock(s.mutex);
        writeLocked(s, lock, text, level);
    }
    writeDeferred();
}

void handOverOwn()
{
    if (t_own == nullptr || t_own->lines.empty() || t_writing)
        return;
    LogState& s = state();
    {
        const WritingHere writing;
        std::unique_lock<std::mutex> lock(s.mutex);
        takeOwnLocked(s);
        if (s.pending.size() >= kBufferBytes)
            handOn(s, lock, false);
    }
    writeDeferred();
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

namespace {

// Everything written so far in the file; `close`: and the file closed, to be opened again by the
// next entry.
void settle(bool close)
{
    LogState& s = state();
    if (t_writing)
        return;
    // Looking up the file's path may log: those entries are settled too.
    do {
        {
            const WritingHere writing;
            std::unique_lock<std::mutex> lock(s.mutex);
            takeOwnLocked(s);
            handOn(s, lock, true);
            if (close) {
                std::lock_guard<std::mutex> io(s.io);
                closeFile(s);
                s.pathKnown = false;
            }
        }
        if (t_deferred == nullptr || t_deferred->empty())
            break;
        writeDeferred();
    } while (true);
}

// At exit the writer ends, and entries go to the file as they come: nothing hands them on later.
void stopWriter()
{
    LogState& s = state();
    std::thread* writer = nullptr;
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        s.stopping = true;
        s.wake.notify_all();
        writer = std::exchange(s.writer, nullptr);
    }
    if (writer != nullptr && writer->joinable())
        writer->join();
    settle(false);
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        s.threaded = false;
    }
}

// A fork waits for the batch being written, so the child finds the locks free; the child has no
// writer thread and writes on its own.
void holdForFork()
{
    LogState& s = state();
    s.mutex.lock();
    s.io.lock();
}

void releaseAfterFork()
{
    LogState& s = state();
    s.io.unlock();
    s.mutex.unlock();
}

void forgetWriterInChild()
{
    LogState& s = state();
    s.threaded = false;
    s.busy = false;
    s.writer = nullptr;
    // The parent's lines are the parent's to write.
    t_own = nullptr;
    releaseAfterFork();
}

} // namespace

QString Log::logContent()
{
    settle(true);
    QFile file(logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    file.close();
    return stringWithUTF8Data(bytes);
}

void Log::flush()
{
    if (state().unflushed.load(std::memory_order_relaxed) || (t_own != nullptr && !t_own->lines.empty()))
        settle(false);
}

QMetaObject::Connection Log::flushAtEachTurn()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr)
        return {};
    LogState& s = state();
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        if (!s.threaded && !s.stopping) {
            // Never destroyed: it is joined at exit.
            s.writer = new std::thread(writerLoop);
            s.threaded = true;
        }
        if (t_own == nullptr)
            t_own = new OwnLines;
    }
    // Emitted before each turn that may wait: a writer that found nothing is woken for the
    // turn's entries; one that is awake takes them within a moment, while the loop goes on.
    return QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [] {
        handOverOwn();
        LogState& s = state();
        if (s.sleeping.load(std::memory_order_relaxed) && s.unflushed.load(std::memory_order_relaxed))
            s.wake.notify_one();
    });
}

void Log::shutdown()
{
    settle(true);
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

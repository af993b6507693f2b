/*
 * Drives the process-wide log through its entry points and reads the result back, either through
 * the log itself or straight from the disk when buffering matters. The log is static state, so the
 * fixture closes it and removes its files before a test. A line starts with an 18-character
 * timestamp, a space, a one-letter tag in brackets and another space: the tag letter is at index
 * 20 and the text begins at 23, offsets the tests rely on. The last tests run in child processes
 * to see what happens to entries and counts during exit.
 */
#include "foundation/Clock.h"
#include "foundation/DateUtil.h"
#include "foundation/Log.h"
#include "foundation/LoggableError.h"
#include "platform/core/Exception.h"
#include "platform/core/Paths.h"
#include "platform/core/PlatformLog.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <utility>
#include <vector>
#include <sys/stat.h>

namespace {

class LogTest : public ::testing::Test {
protected:
    // The file is closed before it is removed, as an open one would go on taking entries after its
    // name is gone. Tests with several rounds also call this directly for a fresh file; it sets
    // the level back to Trace, so a round has to choose its own level afterwards.
    void SetUp() override
    {
        Log::shutdown();
        QFile::remove(Log::logFilePath());
        QFile::remove(Log::logFilePath() + QStringLiteral(".bk"));
        Log::setLevel(Log::Trace);
    }
    void TearDown() override { Log::shutdown(); }

    // The newline after the last entry leaves an empty item when splitting, which is dropped. A
    // log without a file gives null text, which splits into one empty item and so also ends as no
    // lines.
    static QStringList lines()
    {
        const QString text = Log::logContent();
        QStringList l = text.split(QLatin1Char('\n'));
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        return l;
    }

    // An ASSERT returns only from this helper, not from the calling test. The file is closed on
    // return, before the log opens it.
    static void writeFileOfSize(const QString& path, qint64 size)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(size, 'x'));
    }
};

// An error with fixed texts, for checking how type and message are laid out in an entry.
struct StubError : LoggableError {
    QString type() const override { return QStringLiteral("TimeOutException"); }
    QString message() const override { return QStringLiteral("no answer"); }
};

} // namespace

TEST_F(LogTest, LineFormatHasTimestampTagAndMessage)
{
    Log::info(QStringLiteral("hello"));
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[i\\] hello$"))
                    .match(l[0])
                    .hasMatch())
        << l[0].toStdString();
}

// Each stamp lies between the clock read just before its entry and just after, through a
// burst long enough for the stamps to be counted on from one clock read to the next.
TEST_F(LogTest, EveryStampIsTheTimeItsEntryWasWritten)
{
    // Uses the log's own format, so that the stamps and these readings can be compared as text.
    const auto now = [] { return stringFormattedAsTimestamp(QDateTime::currentDateTime()); };
    std::vector<std::pair<QString, QString>> around;
    QElapsedTimer burst;
    burst.start();
    // The time limit ends the burst on a slow machine, the count on a fast one, so neither the
    // test nor its file grows without bound.
    for (int i = 0; burst.elapsed() < 300 && i < 200000; ++i) {
        QString before = now();
        Log::debug(QStringLiteral("stamped"));
        around.emplace_back(std::move(before), now());
    }
    const QStringList l = lines();
    // The indexes below pair each line with its two clock readings, which works only if no entry
    // is missing.
    ASSERT_EQ(size_t(l.size()), around.size());
    for (qsizetype i = 0; i < l.size(); ++i) {
        const QString stamp = l[i].left(around[size_t(i)].first.size());
        // Across a new year the text order of "MM-dd" turns over: such a run proves nothing.
        if (around[size_t(i)].first > around[size_t(i)].second)
            continue;
        ASSERT_GE(stamp, around[size_t(i)].first) << "entry " << i;
        ASSERT_LE(stamp, around[size_t(i)].second) << "entry " << i;
    }
}

// A level lets through its own entries and those above it: 2 gives info and error. Both 4 and -1
// silence the log, so a value out of range does not turn everything on.
TEST_F(LogTest, LevelsGateEntries)
{
    struct Case {
        int level;
        const char* expectedTags;
    } cases[] = {{0, "tdie"}, {1, "die"}, {2, "ie"}, {3, "e"}, {4, ""}, {-1, ""}};
    for (const Case& c : cases) {
        SetUp();
        Log::setLevel(c.level);
        Log::trace(QStringLiteral("t"));
        Log::debug(QStringLiteral("d"));
        Log::info(QStringLiteral("i"));
        Log::error(QStringLiteral("e"));
        QString tags;
        // With one-line entries the letter at index 20 is the tag, so the collected string shows
        // which entries passed and in what order.
        for (const QString& line : lines())
            tags += line.mid(20, 1);
        EXPECT_EQ(tags, QString::fromLatin1(c.expectedTags)) << "level " << c.level;
    }
    Log::setLevel(4);
    EXPECT_TRUE(Log::isSilent());
    EXPECT_FALSE(Log::isErrorEnabled());
    // The silent level has no letter, since no entry is ever written with it.
    EXPECT_EQ(Log::stringLevel(4), QString());
    EXPECT_EQ(Log::stringLevel(2), QStringLiteral("i"));
}

TEST_F(LogTest, AMessageGivenAsAFunctionIsBuiltOnlyWhenItsLevelIsOn)
{
    struct Case {
        int level;
        const char* expectedTags;
        // Five calls are made, two of them errors, so level 2 must build three texts: once for
        // each entry written and not at all for the others.
        int builds;
    } cases[] = {{0, "tdiee", 5}, {2, "iee", 3}, {3, "ee", 2}, {4, "", 0}};
    for (const Case& c : cases) {
        SetUp();
        Log::setLevel(c.level);
        int builds = 0;
        // Returns a function that counts its own call. Passing that function to the log defers the
        // work, while passing a finished text would have built it already.
        const auto text = [&builds](const char* tag) {
            return [&builds, tag] {
                ++builds;
                return QString::fromLatin1(tag);
            };
        };
        Log::trace(text("t"));
        Log::debug(text("d"));
        Log::info(text("i"));
        Log::error(text("e"));
        const PelluneException e(QStringLiteral("CryptoException"), QStringLiteral("Unable to decrypt"));
        Log::error(text("e"), &e);
        QString tags;
        // The exception adds a second line without a timestamp. Its character at index 19 is part
        // of the exception's type and not a bracket, so it is not mistaken for a tag.
        for (const QString& line : lines())
            if (line.size() > 20 && line.at(19) == QLatin1Char('['))
                tags += line.mid(20, 1);
        EXPECT_EQ(tags, QString::fromLatin1(c.expectedTags)) << "level " << c.level;
        EXPECT_EQ(builds, c.builds) << "level " << c.level;
        if (c.level == 0) {
            EXPECT_EQ(lines().back(),
                      QStringLiteral("Exception Type:CryptoException, Exception:Unable to decrypt"));
        }
    }
}

TEST_F(LogTest, MultiLineMessagesAndExceptionAndErrorEntries)
{
    // A bare nullptr chooses the exception form, which writes n/a for both parts. The null error
    // further down needs its cast to reach the other form.
    Log::error(QStringLiteral("boom"), nullptr);
    PelluneException e(QStringLiteral("CryptoException"), QStringLiteral("Unable to decrypt"));
    Log::error(QStringLiteral("cipher"), &e);
    StubError err;
    Log::error(QStringLiteral("call"), &err);
    Log::error(QStringLiteral("nothing"), static_cast<const LoggableError*>(nullptr));
    const QStringList l = lines();
    // Four entries of two lines each: the stamped lines have even indexes, the details odd ones.
    ASSERT_EQ(l.size(), 8);
    EXPECT_TRUE(l[0].endsWith(QStringLiteral("[e] boom")));
    EXPECT_EQ(l[1], QStringLiteral("Exception Type:n/a, Exception:n/a"));
    EXPECT_EQ(l[3], QStringLiteral("Exception Type:CryptoException, Exception:Unable to decrypt"));
    EXPECT_EQ(l[5], QStringLiteral("Error:TimeOutException, Msg:no answer"));
    EXPECT_EQ(l[7], QStringLiteral("Error:n/a, Msg:n/a"));
}

TEST_F(LogTest, ErrorEntriesReachTheFileWithoutClosing)
{
    // This entry may stay in the buffer by itself. The error after it must push out both, in
    // order.
    Log::debug(QStringLiteral("buffered"));
    Log::error(QStringLiteral("flushed"));
    // Opened separately with no log call in between, so the test sees only what the error entry
    // itself has brought to the file.
    QFile f(Log::logFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("[d] buffered"));
    EXPECT_TRUE(bytes.contains("[e] flushed"));
}

// What a process killed outright leaves: the file as it is, not closed.
TEST_F(LogTest, EntriesReachTheFileAtTheEndOfTheRunLoopsTurn)
{
    // Reads the file as another process would. A file that cannot be opened counts as empty.
    const auto onDisk = [] {
        QFile f(Log::logFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The connection ties flushing to the event loop; it is kept so that the test can end it.
    const QMetaObject::Connection flushing = Log::flushAtEachTurn();
    ASSERT_TRUE(flushing);
    Log::info(QStringLiteral("opens the file"));
    Log::debug(QStringLiteral("in this turn"));
    EXPECT_FALSE(onDisk().contains("[d] in this turn")) << "buffered while the turn lasts";
    // The timer of zero quits the loop at once, which is enough for one turn to come to its end.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    // From here on no later turn can cause a flush, so what reaches the file comes from the turn
    // that ended or from a full buffer.
    QObject::disconnect(flushing);
    // Written by the log's own thread while the loop goes on, with nothing more from this one.
    const auto eventually = [](const std::function<bool()>& holds) {
        // The writing happens on another thread, so the file is polled, for up to five seconds.
        // The condition is asked once more at the end, which gives the final answer even if it
        // came true just as the time ran out.
        QDeadlineTimer patience(5000);
        while (!holds() && !patience.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return holds();
    };
    EXPECT_TRUE(eventually([&] { return onDisk().contains("[d] in this turn"); }));

    // A turn's worth past the buffer's room reaches the file before the turn ends.
    const QString entry = QString(1000, QLatin1Char('b'));
    // Makes over 200000 bytes. More than half must reach the disk without a flush or a turn, which
    // shows that the buffer does not simply grow.
    for (int i = 0; i < 200; ++i)
        Log::debug(entry);
    EXPECT_TRUE(eventually([&] { return onDisk().size() > 100 * entry.size(); }));
    Log::flush();
    // After the flush each entry is there once. A line holds exactly 1000 of the letter, so it can
    // match only once.
    EXPECT_EQ(onDisk().count(entry.toLatin1()), 200);
}

// The bytes after the tag are the text's UTF-8 as QString gives it, up to a NUL; a lone
// surrogate, which a peer's text may hold, is one replacement.
TEST_F(LogTest, AnEntryIsItsTextInUtf8)
{
    // Covers characters of one to four bytes, both kinds of lone surrogate inside the text, one at
    // its very end where no partner can follow, and a NUL in the middle.
    const QString cases[] = {
        QStringLiteral("plain"),
        QStringLiteral("caf\u00e9 \U0001F600 \u4e2d"),
        QStringLiteral("lone ") + QChar(0xD800) + QStringLiteral(" high"),
        QStringLiteral("lone ") + QChar(0xDC00) + QStringLiteral(" low"),
        QStringLiteral("ends high ") + QChar(0xD83D),
        QStringLiteral("kept") + QChar(0) + QStringLiteral("dropped"),
    };
    for (const QString& text : cases)
        Log::info(text);
    QFile f(Log::logFilePath());
    Log::flush();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> l = f.readAll().split('\n');
    // The newline after the last entry makes one more, empty, piece.
    ASSERT_EQ(l.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // QString's own conversion sets the expectation, including its replacement for a lone
        // surrogate; the part from the NUL on is then cut as the log does.
        QByteArray expected = cases[i].toUtf8();
        if (const qsizetype nul = expected.indexOf('\0'); nul >= 0)
            expected.truncate(nul);
        EXPECT_EQ(l[i].mid(23), expected) << i;
    }
}

TEST_F(LogTest, AnEntryOfPiecesIsTheSameEntryAsItsText)
{
    const QString wide = QStringLiteral("caf\u00e9 \U0001F600");
    const QString key = QStringLiteral("jabber:me@jabber.example");
    // Entries come in pairs, once as pieces and once as the joined text, so that each pair must
    // give the same line.
    Log::writePieces(Log::Debug, {"INSERT MESSAGE ", LogNumber(-42), ", userAccount: ", key});
    Log::write(QStringLiteral("INSERT MESSAGE -42, userAccount: ") + key, Log::Debug);
    // Mixes the kinds of pieces: a Latin-1 view and a plain literal read as UTF-8 each hold the
    // same accented letter in their own encoding, and a null string adds nothing.
    Log::writePieces(Log::Info, {wide, QLatin1StringView("\xe9t\xe9"), "\xc3\xa9", LogNumber(0), QString()});
    Log::write(wide + QStringLiteral("\u00e9t\u00e9\u00e90"), Log::Info);
    // The letter takes two bytes in UTF-8. The note about ten characters left out shows that the
    // cap counts characters, not bytes.
    const QString huge = QString(Log::kMaxEntryLength + 10, QChar(0x00e9));
    Log::writePieces(Log::Debug, {huge});
    Log::write(huge, Log::Debug);
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 6);
    // Compared from index 18, after the timestamp, because the two entries may fall in different
    // milliseconds.
    for (int i = 0; i < 6; i += 2)
        EXPECT_EQ(l[i].mid(18), l[i + 1].mid(18)) << i;
    EXPECT_TRUE(l[4].endsWith(QStringLiteral("... (10 characters left out)")));
}

TEST_F(LogTest, TheFileIsTheOwnersAloneWhateverTheUmaskAndAnOpenOneIsClosed)
{
    // Only the permission bits, or -1 if the file cannot be examined, which matches no expected
    // mode.
    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    // With an empty umask nothing is masked out for the log, so a mode of 0600 must come from the
    // log itself.
    const mode_t before = ::umask(0);
    Log::info(QStringLiteral("made"));
    Log::shutdown();
    EXPECT_EQ(mode(Log::logFilePath()), 0600);

    // Loosens the existing file, so the check after reopening shows that the mode is corrected
    // then, not only on creation.
    ASSERT_EQ(::chmod(QFile::encodeName(Log::logFilePath()).constData(), 0644), 0);
    Log::info(QStringLiteral("reopened"));
    Log::shutdown();
    ::umask(before);
    EXPECT_EQ(mode(Log::logFilePath()), 0600);
    // Both entries are there: the tightened file is appended to and not replaced.
    EXPECT_EQ(lines().size(), 2);
}

// The first entry opens the file, and finding its folder may itself log: it must not wait on the
// entry that is being written.
TEST_F(LogTest, AnEntryMadeWhileTheFileOpensIsWrittenAfterTheOneThatOpensIt)
{
    const QString folder = Paths::documentsPath();
    // The open mode makes the next lookup of the folder correct it and report that. Resetting the
    // paths forces a new lookup, and the sink sends the report into this log, so an entry is made
    // inside another one.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    Paths::reset();
    Log::installPlatformSink();
    Log::info(QStringLiteral("first"));
    // Detaches the sink before reading, so later platform messages do not go into the log.
    setPlatformLogSink({});
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 2) << l.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(l[0].endsWith(QStringLiteral("[i] first")));
    EXPECT_TRUE(l[1].contains(QStringLiteral("now the owner's alone")));
}

TEST_F(LogTest, RotatesOnlyAboveTheLimitWhenOpened)
{
    const QString path = Log::logFilePath();
    const QString backup = path + QStringLiteral(".bk");

    // An older backup is in place to show that rotation replaces it; its size would otherwise stay
    // at 10.
    writeFileOfSize(backup, 10);
    // One byte above the limit, the smallest size that must rotate. The old file becomes the
    // backup unchanged, and the new one holds just the fresh entry.
    writeFileOfSize(path, Log::kRotateSize + 1);
    Log::info(QStringLiteral("fresh"));
    Log::shutdown();
    EXPECT_EQ(QFile(backup).size(), Log::kRotateSize + 1);
    EXPECT_EQ(lines().size(), 1);

    Log::shutdown();
    QFile::remove(backup);
    // Exactly at the limit the file is kept and appended to, so it ends up larger than the limit
    // with no backup made.
    writeFileOfSize(path, Log::kRotateSize);
    Log::info(QStringLiteral("appended"));
    Log::shutdown();
    EXPECT_FALSE(QFile::exists(backup));
    EXPECT_GT(QFile(path).size(), Log::kRotateSize);
}

TEST_F(LogTest, AFloodOfEntriesRollsTheOpenFileOverKeepingOnePreviousFile)
{
    const QString path = Log::logFilePath();
    const QString backup = path + QStringLiteral(".bk");
    const QString entry = QString(1000, QLatin1Char('m'));
    // A line takes 1024 bytes with its timestamp, tag and newline, so the loop writes more than
    // three times the running limit and has to roll over within one session, without the log being
    // closed.
    for (int i = 0; i < 3 * Log::kRunningRotateSize / 1000; ++i)
        Log::info(entry);
    Log::info(QStringLiteral("last"));
    Log::shutdown();
    // The file may pass the limit by the entry that crosses it; 2000 bytes leave room for one
    // line.
    EXPECT_LE(QFile(path).size(), Log::kRunningRotateSize + 2000);
    // The backup is above the limit because rolling happens only once the limit has been passed.
    EXPECT_GT(QFile(backup).size(), Log::kRunningRotateSize);
    EXPECT_LE(QFile(backup).size(), Log::kRunningRotateSize + 2000);
    EXPECT_TRUE(lines().last().endsWith(QStringLiteral("[i] last")));
}

TEST_F(LogTest, AnEntryLongerThanTheCapKeepsItsStartAndTheLogKeepsItsSize)
{
    const QString path = Log::logFilePath();
    const QString backup = path + QStringLiteral(".bk");
    // A batch of many thousand messages logged whole once took megabytes a line.
    const QString huge = QStringLiteral("raw: ") + QString(3 * Log::kRunningRotateSize, QLatin1Char('x'));
    // Any one of these, written whole, would be three times the running limit and cause a
    // rollover.
    for (int i = 0; i < 3; ++i)
        Log::debug(huge);
    Log::debug(QStringLiteral("after"));
    Log::shutdown();
    EXPECT_FALSE(QFile::exists(backup)) << "the cap was reached";
    const QStringList all = lines();
    ASSERT_EQ(all.size(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(all[i].contains(QStringLiteral("[d] raw: xxx")));
        // The note gives the number of characters cut: the full length, including the five of
        // "raw: ", less the cap.
        EXPECT_TRUE(all[i].endsWith(QStringLiteral("... (%1 characters left out)")
                                        .arg(huge.size() - Log::kMaxEntryLength)));
        // The extra 100 leave room for the timestamp, the tag and the note, which come on top of
        // the capped text.
        EXPECT_LT(all[i].size(), Log::kMaxEntryLength + 100);
    }
    EXPECT_TRUE(all.last().endsWith(QStringLiteral("[d] after")));
}

// An entry given as UTF-8 reads as the same entry given as text: whole, up to a NUL, cut by
// characters past the cap, and a long one's room is not what the next short one is written in.
TEST_F(LogTest, AnEntryInUtf8IsWrittenAsTheSameEntryAsText)
{
    const QString wide = QStringLiteral("SELECT 'caf\u00e9 \U0001F600'");
    const QString huge = QString(Log::kMaxEntryLength + 10, QChar(0x00e9));
    Log::writeUtf8(wide.toUtf8(), Log::Debug);
    Log::write(wide, Log::Debug);
    // The length is given because a view made from the literal would end at the NUL by itself;
    // this way the log receives all 12 bytes and has to stop there.
    Log::writeUtf8(QByteArrayView("kept\0dropped", 12), Log::Info);
    // Has twice as many bytes as characters, so cutting by bytes would leave out a different
    // number than the text form does.
    Log::writeUtf8(huge.toUtf8(), Log::Debug);
    Log::write(huge, Log::Debug);
    Log::writeUtf8("short", Log::Error);
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 6);
    EXPECT_TRUE(l[0].endsWith(QStringLiteral("[d] ") + wide)) << l[0].toStdString();
    EXPECT_EQ(l[0].mid(18), l[1].mid(18));
    EXPECT_TRUE(l[2].endsWith(QStringLiteral("[i] kept")));
    EXPECT_TRUE(l[3].endsWith(QStringLiteral("... (10 characters left out)")));
    EXPECT_EQ(l[3].mid(18), l[4].mid(18));
    EXPECT_TRUE(l[5].endsWith(QStringLiteral("[e] short")));
    // Timestamp, tag and text come to 28 characters; remains of the long entry before it would
    // exceed this.
    EXPECT_LT(l[5].size(), 40);
}

TEST_F(LogTest, ContentReopensTheSameFileAndRejectsMissingOrInvalidFiles)
{
    // With no file yet the content is null, which callers can tell from an empty log.
    EXPECT_TRUE(Log::logContent().isNull());
    Log::info(QStringLiteral("one"));
    EXPECT_EQ(lines().size(), 1);
    // Reading must not end logging: this entry goes on in the same file, after the first.
    Log::info(QStringLiteral("two"));
    EXPECT_EQ(lines().size(), 2);

    Log::shutdown();
    QFile f(Log::logFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // These bytes cannot occur in UTF-8, so the content is refused as a whole instead of being
    // returned with replacements.
    f.write("\xff\xfe bad");
    f.close();
    EXPECT_TRUE(Log::logContent().isNull());
}

// Creating and destroying each write a line with the count after the change: two made and one gone
// leave 1. The two kinds of line spell the count in different case, so a search of the log has to
// allow for that.
TEST_F(LogTest, InstanceCountsAndClockEntries)
{
    InstanceCount::created("Chat");
    InstanceCount::created("Chat");
    InstanceCount::destroyed("Chat");
    Clock::instance().logElapsed(QStringLiteral("launch"));
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 4);
    EXPECT_TRUE(l[1].endsWith(QStringLiteral("init, CLASS=Chat, COUNT=2")));
    EXPECT_TRUE(l[2].endsWith(QStringLiteral("dealloc, CLASS=Chat, count=1")));
    // The elapsed time varies, so only its form is checked: six digits after the point.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Elapsed: \\d+\\.\\d{6}, MSG: launch$")).match(l[3]).hasMatch());
    EXPECT_GE(Clock::start().elapsed(), 0.0);
}

namespace {
// Counted like a screen kept by a static holder until the application exits.
struct KeptUntilExit {
    ~KeptUntilExit() { InstanceCount::destroyed("KeptUntilExit"); }
};
} // namespace

TEST(InstanceCountAtExitTest, AnObjectDestroyedAtExitIsStillCounted)
{
    // A fresh process, so the holder below is made before the counts are first used.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Statics are destroyed in reverse order of creation. The holder is made before the first
    // count, so its destructor runs after that of any static created by counting; the counts must
    // still be usable then. A crash would change the exit code and fail the test.
    EXPECT_EXIT(
        {
            Log::setLevel(Log::Debug);
            static KeptUntilExit kept;
            InstanceCount::created("KeptUntilExit");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {
// A holder whose last words come after the thread's own objects are gone.
struct LastWordsAtExit {
    // Uses both ways of writing, text and pieces, because each must work without the per-thread
    // objects.
    ~LastWordsAtExit()
    {
        Log::debug(QStringLiteral("last words as text"));
        Log::writePieces(Log::Debug, {"last words in ", LogNumber(2), " pieces"});
    }
};
} // namespace

TEST(LogAtExitTest, EntriesWrittenAtExitReachTheFile)
{
    // Forked, so the child writes where this process reads.
    GTEST_FLAG_SET(death_test_style, "fast");
    // Done before the fork, so the child inherits no open log file and starts a new one that holds
    // only its own entries.
    Log::shutdown();
    QFile::remove(Log::logFilePath());
    // std::exit runs the destructors of statics, which is when the holder writes. The entries
    // before it put the log and its per-thread objects to use first, so that they really are gone
    // when the last words come.
    EXPECT_EXIT(
        {
            Log::setLevel(Log::Debug);
            static LastWordsAtExit holder;
            Log::debug(QStringLiteral("before exit"));
            Log::writePieces(Log::Debug, {"made ", LogNumber(1)});
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const QString log = Log::logContent();
    // The newline is part of the search, so an entry cut off during exit would not pass.
    EXPECT_TRUE(log.contains(QStringLiteral("[d] before exit\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("[d] last words as text\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("[d] last words in 2 pieces\n")));
    Log::shutdown();
}

/*
 * Checks the number scanning, emptiness and interval helpers of Util, then the lookup of texts in
 * a localization table. The lookup tests share a fixture that points PELLUNE_RESOURCE_DIR at a
 * fresh temporary directory, where writeTable() can put a Localizable.json. A lookup returns the
 * table's text if there is a usable one and the caller's default otherwise. A test that writes its
 * table after a first lookup calls Util::reset() before the next.
 */
#include "foundation/Localized.h"
#include "foundation/Util.h"
#include "foundation/Log.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

TEST(UtilTest, ToIntScansTheLeadingInteger)
{
    struct Case {
        QString text;
        int expected;
    };
    // Differs from the numbers expected of a successful scan, so a fallback cannot pass for a
    // parsed value.
    constexpr int d = -99;
    // White space is skipped, one sign is allowed, and digits are read until something else
    // follows, so "3.9" gives 3. The sign must stand directly before a digit: "+ 5" and "--5" give
    // the default. Numbers out of range stop at the nearest limit, so 2147483648 gives 2147483647.
    const Case cases[] = {
        {QStringLiteral(" 42 apples"), 42},
        {QStringLiteral("x42"), d},
        {QStringLiteral("-7"), -7},
        {QStringLiteral("+8"), 8},
        {QStringLiteral("12abc"), 12},
        {QStringLiteral("\t\n 0013"), 13},
        {QStringLiteral("3.9"), 3},
        {QString(), d},
        {QString(QLatin1String("")), d},
        {QStringLiteral("   "), d},
        {QStringLiteral("-"), d},
        {QStringLiteral("+ 5"), d},
        {QStringLiteral("--5"), d},
        {QStringLiteral("2147483647"), std::numeric_limits<int>::max()},
        {QStringLiteral("2147483648"), std::numeric_limits<int>::max()},
        {QStringLiteral("-2147483648"), std::numeric_limits<int>::min()},
        {QStringLiteral("-99999999999999999999999"), std::numeric_limits<int>::min()},
        {QStringLiteral("99999999999999999999999x"), std::numeric_limits<int>::max()},
        // Only ASCII digits count.
        {QString::fromUtf16(u"\u0663"), d},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Util::toInt(c.text, d), c.expected) << '"' << c.text.toStdString() << '"';
}

TEST(UtilTest, ToLongCoversTheFull64BitRange)
{
    struct Case {
        QString text;
        std::int64_t expected;
    };
    constexpr std::int64_t d = 5;
    // The first value needs more than 32 bits. Each limit is tested together with the number one
    // beyond it, which must give the limit and not wrap round.
    const Case cases[] = {
        {QStringLiteral("1323456789012"), 1323456789012LL},
        {QStringLiteral("9223372036854775807"), std::numeric_limits<std::int64_t>::max()},
        {QStringLiteral("9223372036854775808"), std::numeric_limits<std::int64_t>::max()},
        {QStringLiteral("-9223372036854775808"), std::numeric_limits<std::int64_t>::min()},
        {QStringLiteral("-9223372036854775809"), std::numeric_limits<std::int64_t>::min()},
        {QStringLiteral(" -12 ms"), -12},
        {QStringLiteral("abc"), d},
        {QString(), d},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Util::toLong(c.text, d), c.expected) << '"' << c.text.toStdString() << '"';
}

TEST(UtilTest, IsEmptyTreatsNullAndEmptyAlike)
{
    EXPECT_TRUE(Util::isEmpty(QString()));
    EXPECT_TRUE(Util::isEmpty(QString(QLatin1String(""))));
    // A single space counts as content, so nothing is trimmed before the test.
    EXPECT_FALSE(Util::isEmpty(QStringLiteral(" ")));
    EXPECT_TRUE(Util::isNotEmpty(QStringLiteral(" ")));
    EXPECT_FALSE(Util::isNotEmpty(QString()));
}

TEST(UtilTest, FormatTimeInterval)
{
    struct Case {
        double seconds;
        bool withSeconds;
        QString expected;
    };
    // 7322 is 2 * 3600 + 2 * 60 + 2. Zero minutes are left out when seconds follow: 3600 gives "1
    // hr 0 min", but 3601 gives "1 hr 1 sec". Fractions are cut, so 0.5 gives "0 min", and hours
    // do not roll over into days: 90061.9 gives 25 hours.
    const Case cases[] = {
        {7322, false, QStringLiteral("2 hr 2 min")}, {7322, true, QStringLiteral("2 hr 2 min 2 sec")},
        {3600, false, QStringLiteral("1 hr 0 min")}, {3600, true, QStringLiteral("1 hr 0 min")},
        {61, true, QStringLiteral("1 min 1 sec")},   {59, true, QStringLiteral("59 sec")},
        {59, false, QStringLiteral("0 min")},        {0.5, true, QStringLiteral("0 min")},
        {3601, true, QStringLiteral("1 hr 1 sec")},  {90061.9, true, QStringLiteral("25 hr 1 min 1 sec")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Util::formatTimeInterval(c.seconds, c.withSeconds), c.expected) << c.seconds;

    // NaN is listed because ordered comparisons with it are false, so a plain check for <= 0 would
    // let it through.
    for (double none : {0.0, -1.0, std::nan("")})
        EXPECT_TRUE(Util::formatTimeInterval(none, true).isNull()) << none;
    // Absurd intervals still give a text rather than undefined arithmetic.
    EXPECT_FALSE(Util::formatTimeInterval(std::numeric_limits<double>::infinity(), true).isEmpty());
}

TEST(UtilTest, ToDoRaisesNotImplemented)
{
    try {
        Util::toDo();
        FAIL() << "toDo returned";
    } catch (const PelluneException& e) {
        EXPECT_EQ(e.name(), QStringLiteral("NSException"));
        EXPECT_EQ(e.reason(), QStringLiteral("Not implemented yet"));
    }
}

class LocalizedStringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If no directory could be made, this fatal failure keeps the test body from running;
        // TearDown() still runs.
        ASSERT_TRUE(dir_.isValid());
        qputenv("PELLUNE_RESOURCE_DIR", dir_.path().toUtf8());
        Util::reset();
        // The log is shut down and its file removed, so that the test of the broken table cannot
        // find a message left by an earlier test.
        Log::shutdown();
        QFile::remove(Log::logFilePath());
    }
    void TearDown() override
    {
        // dir_ is deleted after TearDown(), together with the fixture, so the variable must not go
        // on naming it.
        qunsetenv("PELLUNE_RESOURCE_DIR");
        Util::reset();
        Log::shutdown();
    }
    // The file is closed when f goes out of scope, so the table is complete once this returns. A
    // failed assertion leaves only this helper, not the calling test.
    void writeTable(const QByteArray& json)
    {
        QFile f(QDir(dir_.path()).filePath(QStringLiteral("Localizable.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
    }
    QTemporaryDir dir_;
};

TEST_F(LocalizedStringTest, WithoutATableTheDefaultStands)
{
    EXPECT_EQ(Util::localizedString(QStringLiteral("label.yesterday"), QStringLiteral("Yesterday")),
              QStringLiteral("Yesterday"));
}

TEST_F(LocalizedStringTest, TableEntriesWinAndMissingKeysGiveTheDefault)
{
    writeTable(R"({"label.yesterday": "Gestern", "label.count": 3})");
    EXPECT_EQ(Util::localizedString(QStringLiteral("label.yesterday"), QStringLiteral("Yesterday")),
              QStringLiteral("Gestern"));
    EXPECT_EQ(Util::localizedString(QStringLiteral("label.other"), QStringLiteral("Other")),
              QStringLiteral("Other"));
    // A value that is not a text is no entry.
    EXPECT_EQ(Util::localizedString(QStringLiteral("label.count"), QStringLiteral("n")), QStringLiteral("n"));
}

TEST_F(LocalizedStringTest, ABrokenTableIsLoggedAndIgnored)
{
    // The JSON breaks off after the colon, so it cannot be parsed.
    writeTable("{\"label.yesterday\": ");
    EXPECT_EQ(Util::localizedString(QStringLiteral("label.yesterday"), QStringLiteral("Yesterday")),
              QStringLiteral("Yesterday"));
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("Invalid localization table")));
}

TEST_F(LocalizedStringTest, CountedTextsTakeTheFormOfTheirCount)
{
    struct Case {
        qint64 count;
        QString english;
        QString translated;
        // Index at which the number begins in the translated text: 4, the length of "vor ". In the
        // English texts it is 0.
        qsizetype numberStart;
    } cases[] = {
        {1, QStringLiteral("1 minute"), QStringLiteral("vor 1 Minute"), 4},
        {2, QStringLiteral("2 minutes"), QStringLiteral("vor 2 Minuten"), 4},
        {100, QStringLiteral("100 minutes"), QStringLiteral("vor 100 Minuten"), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // -2 is neither an index nor the -1 given for a text without a number, so a variable left
        // untouched is noticed.
        qsizetype at = -2;
        EXPECT_EQ(localizedCount("format.age.minutes", c.count, "%n minute", "%n minutes", &at), c.english);
        EXPECT_EQ(at, 0);
    }
    // The count picks the ending of the key: 1 reads ".one", while 2 and 100 read ".other". The
    // second key has only an ".other" form, and that one has no %n.
    writeTable(R"({"format.age.minutes.one": "vor %n Minute", "format.age.minutes.other": "vor %n Minuten",
                   "notice.message.sent.other": "Nachrichten gesendet"})");
    // The loop above has already looked up texts without a table, so the state kept from then is
    // dropped before the new file is tested.
    Util::reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        qsizetype at = -2;
        EXPECT_EQ(localizedCount("format.age.minutes", c.count, "%n minute", "%n minutes", &at), c.translated);
        EXPECT_EQ(at, c.numberStart);
    }
    // A form without the count; a form the table lacks stays English.
    qsizetype at = -2;
    EXPECT_EQ(localizedCount("notice.message.sent", 2, "Message Sent", "Messages Sent", &at),
              QStringLiteral("Nachrichten gesendet"));
    EXPECT_EQ(at, -1);
    EXPECT_EQ(localizedCount("notice.message.sent", 1, "Message Sent", "Messages Sent"), QStringLiteral("Message Sent"));
}

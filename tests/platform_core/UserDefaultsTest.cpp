/*
 * Runs the process-wide settings store through its getters and setters, and looks at its JSON file
 * where values have to reach disk. A value is stored under one type and read back as others, saved
 * and loaded again, or replaced by a broken file. The tests share one store and one file, so keys
 * from an earlier test remain until a test resets the store or replaces the file. Writes and
 * notices that happen by themselves need the event loop to turn, hence the waits through ptest.
 */
#include "platform/core/UserDefaults.h"
#include "platform/core/Lifetime.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PlatformLog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

#include "CoreTestFiles.h"
#include "TestSupport.h"

using coretest::readFile;
using coretest::writeFile;

namespace {
// One row: a stored text and what the boolean, integer and double getters must make of it.
struct TextCase {
    const char* text;
    bool asBool;
    qint64 asInteger;
    double asDouble;
};
} // namespace

TEST(UserDefaults, TextsReadAsBooleansAndNumbersByTheirStart)
{
    // Integers outside the 64-bit range are expected to stop at these limits instead of wrapping
    // round.
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    // Blanks, one sign and leading zeros are passed over before a boolean is decided: "00y" is
    // true because y follows the zeros, "0.5" is false because a dot does. An integer ends at the
    // first character that is not a digit, so "1e3" gives 1, while the double takes the exponent
    // too and gives 1000. Text with no number at its start, such as "+-1", reads as 0.
    const TextCase cases[] = {
        {"YES", true, 0, 0},
        {"yes", true, 0, 0},
        {"true", true, 0, 0},
        {"T", true, 0, 0},
        {"no", false, 0, 0},
        {"false", false, 0, 0},
        {"1", true, 1, 1},
        {"0", false, 0, 0},
        {"  +007", true, 7, 7},
        {"-0", false, 0, 0},
        {"00y", true, 0, 0},
        {" \t\n-12abc", true, -12, -12},
        {"3.9", true, 3, 3.9},
        {"-3.9", true, -3, -3.9},
        {"0.5", false, 0, 0.5},
        {".5", false, 0, 0.5},
        {"", false, 0, 0},
        {"   ", false, 0, 0},
        {"abc", false, 0, 0},
        {"+-1", false, 0, 0},
        {"1e3", true, 1, 1000},
        {"2147483648", true, 2147483648LL, 2147483648.0},
        {"99999999999999999999", true, max, 1e20},
        {"-99999999999999999999", true, min, -1e20},
        {"9223372036854775807", true, max, 9223372036854775807.0},
        {"-9223372036854775808", true, min, -9223372036854775808.0},
    };
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    for (const TextCase& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        defaults.setString(text, QStringLiteral("value"));
        // Reading a text as text must give it back exactly, blanks and signs included, whatever
        // the other getters make of it.
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("value")), text);
        EXPECT_EQ(defaults.boolForKey(QStringLiteral("value")), c.asBool) << c.text;
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("value")), c.asInteger) << c.text;
        EXPECT_DOUBLE_EQ(defaults.doubleForKey(QStringLiteral("value")), c.asDouble) << c.text;
    }
}

// The reverse direction: typed values read as text and as other numbers, then missing keys and
// values the store refuses.
TEST(UserDefaults, StoredBooleansAndNumbersReadAsTextAndNumbers)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    struct Case {
        QVariant stored;
        QString asText;
        bool asBool;
        qint64 asInteger;
        double asDouble;
    };
    // A stored number is true when it is not zero, before any cutting to an integer: -0.75 reads
    // as true although its integer is 0. That differs from the text "0.5", which reads as false. A
    // list has no text, boolean or number form and falls back to the same results as a missing
    // key.
    const Case cases[] = {
        {true, QStringLiteral("1"), true, 1, 1},
        {false, QStringLiteral("0"), false, 0, 0},
        {qint64(42), QStringLiteral("42"), true, 42, 42},
        {0, QStringLiteral("0"), false, 0, 0},
        {2.5, QStringLiteral("2.5"), true, 2, 2.5},
        {-0.75, QStringLiteral("-0.75"), true, 0, -0.75},
        {0.1, QStringLiteral("0.1"), true, 0, 0.1},
        {QStringList{QStringLiteral("a")}, QString(), false, 0, 0},
    };
    for (const Case& c : cases) {
        defaults.setObject(c.stored, QStringLiteral("value"));
        const QString text = defaults.stringForKey(QStringLiteral("value"));
        EXPECT_EQ(text, c.asText) << c.stored.toString().toStdString();
        // QString compares a null and an empty string as equal, so the check above cannot tell
        // them apart; this one makes sure the list row gives a null string.
        EXPECT_EQ(text.isNull(), c.asText.isNull());
        EXPECT_EQ(defaults.boolForKey(QStringLiteral("value")), c.asBool);
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("value")), c.asInteger);
        EXPECT_DOUBLE_EQ(defaults.doubleForKey(QStringLiteral("value")), c.asDouble);
    }

    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("absent")).isValid());
    EXPECT_TRUE(defaults.stringForKey(QStringLiteral("absent")).isNull());
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("absent")));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("absent")), 0);

    // Values a settings file cannot hold are refused, not stored as something else.
    defaults.setObject(QByteArray("raw"), QStringLiteral("bytes"));
    // JSON has no way to write NaN, so this key must stay unset, like the byte array.
    defaults.setDouble(std::nan(""), QStringLiteral("nan"));
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("bytes")).isValid());
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("nan")).isValid());
}

TEST(UserDefaults, ValuesSurviveAReloadWithTheirTypes)
{
    // The standard defaults belong to the process: the tests before this one in the same run left
    // their keys in them (and in their file), so this one starts from none.
    UserDefaults::resetStandardUserDefaults();
    // Store and file both have to go: a live store would still hold the old keys, and a file left
    // behind would be loaded by the next store.
    QFile::remove(UserDefaults::standardFilePath());
    {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        defaults.setBool(true, QStringLiteral("soundOnSend"));
        defaults.setInteger(120, QStringLiteral("count"));
        defaults.setDouble(2.5, QStringLiteral("shakeSensitivity"));
        // Text that looks like a number has to come back as text, yet still read as the integer
        // -1.
        defaults.setString(QStringLiteral("-1"), QStringLiteral("sessionTimeout"));
        defaults.setString(QStringLiteral("gone"), QStringLiteral("removed"));
        defaults.removeObjectForKey(QStringLiteral("removed"));
    }
    // Written on the next turn without being asked.
    const QString path = UserDefaults::standardFilePath();
    // Nothing above calls synchronize(), so the file can appear just through the store's own
    // delayed write. Dropping the store after that makes the next one take its values from disk.
    ASSERT_TRUE(ptest::waitUntil([&] { return QFile::exists(path); }));
    UserDefaults::resetStandardUserDefaults();

    UserDefaults& reloaded = UserDefaults::standardUserDefaults();
    // The raw type is checked because boolForKey would also return true for a stored 1 and so hide
    // a boolean saved as a number.
    EXPECT_EQ(reloaded.objectForKey(QStringLiteral("soundOnSend")).typeId(), QMetaType::Bool);
    EXPECT_TRUE(reloaded.boolForKey(QStringLiteral("soundOnSend")));
    EXPECT_EQ(reloaded.integerForKey(QStringLiteral("count")), 120);
    EXPECT_EQ(reloaded.objectForKey(QStringLiteral("shakeSensitivity")).typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(reloaded.doubleForKey(QStringLiteral("shakeSensitivity")), 2.5);
    EXPECT_EQ(reloaded.objectForKey(QStringLiteral("sessionTimeout")).typeId(), QMetaType::QString);
    EXPECT_EQ(reloaded.integerForKey(QStringLiteral("sessionTimeout")), -1);
    EXPECT_FALSE(reloaded.objectForKey(QStringLiteral("removed")).isValid());
    // Five keys were set and one was removed again, which leaves four.
    EXPECT_EQ(reloaded.dictionaryRepresentation().size(), 4);

    // synchronize() writes at once.
    reloaded.setString(QStringLiteral("Zol"), QStringLiteral("skin"));
    EXPECT_TRUE(reloaded.synchronize());
    // The file is read with no turn of the event loop in between, so the delayed write cannot be
    // what put the value there.
    const QJsonObject onDisk = QJsonDocument::fromJson(readFile(path)).object();
    EXPECT_EQ(onDisk.value(QStringLiteral("skin")).toString(), QStringLiteral("Zol"));
}

// Changes made in one turn are gathered into a single notice, and calls that change nothing add
// none.
TEST(UserDefaults, ChangesPostOneNoticeATurn)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    Lifetime observer;
    int notices = 0;
    UserDefaultsDidChangeNotification.observe(observer, &defaults, [&](const Notification& n) {
        EXPECT_EQ(n.objectPointer<UserDefaults>(), &defaults);
        ++notices;
    });
    defaults.setBool(true, QStringLiteral("a"));
    defaults.setString(QStringLiteral("x"), QStringLiteral("b"));
    defaults.setInteger(3, QStringLiteral("c"));
    // The notice is not sent from inside the setters; it waits for the event loop.
    EXPECT_EQ(notices, 0);
    ASSERT_TRUE(ptest::waitUntil([&] { return notices == 1; }));
    // The wait above ends as soon as the count is 1, so a surplus notice would show up during this
    // extra time.
    ptest::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(notices, 1);

    defaults.setBool(true, QStringLiteral("a")); // no change, no notice
    defaults.removeObjectForKey(QStringLiteral("never-set"));
    ptest::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(notices, 1);

    // This key does hold a value, so its removal counts as a change, unlike the removal of a key
    // that was never set.
    defaults.removeObjectForKey(QStringLiteral("b"));
    ASSERT_TRUE(ptest::waitUntil([&] { return notices == 2; }));
}

TEST(UserDefaults, DamagedFileIsSetAsideAndKept)
{
    QStringList log;
    setPlatformLogSink([&log](PlatformLogLevel, const QString& line) { log << line; });
    const QString path = UserDefaults::standardFilePath();
    // The text breaks off after a colon, so it cannot be parsed although the skin value in it is
    // complete.
    const QByteArray damaged("{\"skin\": \"Zol\", \"sessionTimeout\": ");
    writeFile(path, damaged);
    UserDefaults::resetStandardUserDefaults();

    // The first use after the reset loads the damaged file. No part of it is taken over, so even
    // the complete skin value reads as missing.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    EXPECT_TRUE(defaults.stringForKey(QStringLiteral("skin")).isNull());
    const QStringList aside = coretest::setAsideCopies(path);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(aside.first()), damaged);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.join(QLatin1Char('\n')).contains(path));

    // Setting the damaged file aside must leave the store usable, with a fresh file at the usual
    // path.
    defaults.setString(QStringLiteral("Zol2"), QStringLiteral("skin"));
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(QJsonDocument::fromJson(readFile(path)).object().value(QStringLiteral("skin")).toString(),
              QStringLiteral("Zol2"));

    // A file that is JSON but not a settings object is damaged too.
    writeFile(path, "[1, 2]");
    UserDefaults::resetStandardUserDefaults();
    EXPECT_TRUE(UserDefaults::standardUserDefaults().dictionaryRepresentation().isEmpty());
    // The sink writes to the local list by reference, so it is taken out before the list goes.
    setPlatformLogSink(nullptr);
}

/*
 * Checks the free text helpers in StringUtil, mostly with tables of input and expected output, and
 * the small generic helpers in ObjectUtil. The difference between a null and an empty text matters
 * in several cases: a failed decoding gives null, while empty data that decodes correctly does
 * not. Since QString's operator== treats both as equal, the tests call isNull() where they must be
 * told apart.
 */
#include "foundation/StringUtil.h"
#include "foundation/ObjectUtil.h"

#include <gtest/gtest.h>

#include <QList>

#include <memory>
#include <optional>
#include <vector>

namespace {
// Lets the tests write non-ASCII text as UTF-16 literals. The text ends at the first zero unit, so
// cases with U+0000 build theirs from QChar(0) instead.
QString u(const char16_t* s)
{
    return QString::fromUtf16(s);
}
} // namespace

TEST(StringUtilTest, TrimRemovesUnicodeWhiteSpaceAndLineEndsAtBothEnds)
{
    // The no-break space U+00A0, the line separator U+2028 and the ideographic space U+3000 count
    // as white space too; the inner space stays.
    EXPECT_EQ(trim(u(u" \t\r\n\u00A0\u2028 ab c\u3000\n")), QStringLiteral("ab c"));
    EXPECT_EQ(trim(QStringLiteral(" \t ")), QString());
    EXPECT_EQ(trim(QStringLiteral("x")), QStringLiteral("x"));
}

TEST(StringUtilTest, LowercaseNoSpaceRemovesOnlyPlainSpaces)
{
    EXPECT_EQ(lowercaseStringNoSpace(QStringLiteral("Ann Lee ")), QStringLiteral("annlee"));
    EXPECT_EQ(lowercaseStringNoSpace(QStringLiteral("A\tB")), QStringLiteral("a\tb"));
    EXPECT_EQ(lowercaseStringNoSpace(u(u"\u00C9MILE Z")), u(u"\u00E9milez"));
    EXPECT_EQ(lowercaseStringNoSpace(QStringLiteral("ann.lee_1@x")), QStringLiteral("ann.lee_1@x"));
    EXPECT_EQ(lowercaseStringNoSpace(QStringLiteral("ann ")), QStringLiteral("ann"));
    EXPECT_TRUE(lowercaseStringNoSpace(QString()).isNull());
    EXPECT_TRUE(lowercaseStringNoSpace(QStringLiteral("")).isEmpty());
}

TEST(StringUtilTest, Utf8DataDecodesValidAndRejectsInvalid)
{
    EXPECT_EQ(stringWithUTF8Data(QByteArray("caf\xC3\xA9")), u(u"caf\u00E9"));
    EXPECT_EQ(stringWithUTF8Data(QByteArray("\xF0\x9F\x98\x80")), u(u"\U0001F600"));
    // Null is the sign of a failed decoding, so empty data must give a text that is empty but not
    // null.
    const QString empty = stringWithUTF8Data(QByteArray());
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());

    // One bad sequence rejects the whole input: "abc" followed by a lone 0xC3 gives null, not
    // "abc" or a text with a replacement character.
    const QByteArray invalid[] = {
        QByteArray("\xC3\x28"),         // broken two-byte sequence
        QByteArray("abc\xC3"),          // truncated at the end
        QByteArray("\xC0\xAF"),         // overlong "/"
        QByteArray("\xED\xA0\x80"),     // encoded surrogate
        QByteArray("\xF4\x90\x80\x80"), // beyond U+10FFFF
        QByteArray("\xFF"),
    };
    for (const QByteArray& bytes : invalid)
        EXPECT_TRUE(stringWithUTF8Data(bytes).isNull()) << bytes.toHex().constData();
}

TEST(StringUtilTest, NumbersAreSignedDecimal)
{
    EXPECT_EQ(stringFromShort(-32768), QStringLiteral("-32768"));
    // Written as a difference because 2147483648 does not fit in a 32-bit int, so the plain
    // literal would have a wider type.
    EXPECT_EQ(stringFromInt(-2147483647 - 1), QStringLiteral("-2147483648"));
    EXPECT_EQ(stringFromInt(1234567), QStringLiteral("1234567"));
    EXPECT_EQ(stringFromLong(INT64_MIN), QStringLiteral("-9223372036854775808"));
    EXPECT_EQ(stringFromLong(INT64_MAX), QStringLiteral("9223372036854775807"));
}

TEST(StringUtilTest, RemoveControlCharactersKeepsTabAndLineEndsAndSharesUnchangedText)
{
    const QString clean = QStringLiteral("a\tb\r\nc");
    const QString same = removeControlCharacters(clean);
    EXPECT_EQ(same, clean);
    // Equal pointers show that both texts share one buffer; constData() is used because it never
    // detaches.
    EXPECT_EQ(same.constData(), clean.constData()) << "unchanged text must not be copied";

    struct Case {
        QString in;
        QString out;
    };
    // Some literals are split because a hex escape takes in each hex digit that follows: "\x07b"
    // would be the single character 0x7B, and "\x0Cend" would begin with 0xCE. In the row with
    // \x1B only that character and \x7F go, so "[0m" remains.
    const Case cases[] = {
        {QStringLiteral("a\x07"
                        "b"),
         QStringLiteral("ab")},
        {QString(QChar(0)) + QStringLiteral("abc"), QStringLiteral("abc")},
        {QStringLiteral("x\x7Fy\x1B[0m"), QStringLiteral("xy[0m")},
        {QStringLiteral("\x01\x02\x03"), QString(QLatin1String(""))},
        {QStringLiteral("\x0B\x0C"
                        "end\x1F"),
         QStringLiteral("end")},
        // C1 controls and other non-ASCII text stay.
        {u(u"\u0085\u00E9\U0001F600"), u(u"\u0085\u00E9\U0001F600")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(removeControlCharacters(c.in), c.out) << c.in.toStdString();
}

TEST(StringUtilTest, StartWithStringNeedsAMatchAtTheStart)
{
    const QString s = QStringLiteral("abcabc");
    EXPECT_FALSE(startWithString(s, QStringLiteral("bc")));
    // An empty or null prefix does not match here, whereas QString::startsWith() accepts an empty
    // one.
    EXPECT_FALSE(startWithString(s, QString()));
    EXPECT_FALSE(startWithString(s, QString(QLatin1String(""))));
    EXPECT_TRUE(startWithString(s, QStringLiteral("abc")));
    EXPECT_TRUE(startWithString(s, s));
    EXPECT_FALSE(startWithString(s, QStringLiteral("abcabcd")));
    EXPECT_FALSE(startWithString(s, QStringLiteral("ABC")));
}

TEST(StringUtilTest, JavascriptEscapingDoesNotDoubleItsOwnBackslashes)
{
    struct Case {
        QString in;
        QString out;
    };
    // The last row fixes the order of the steps: a backslash and a line feed must become four
    // characters. Replacing the line feed first and doubling backslashes afterwards would give
    // five.
    const Case cases[] = {
        {QStringLiteral("it's \"x\""), QStringLiteral("it\\'s \\\"x\\\"")},
        {QStringLiteral("a\\b"), QStringLiteral("a\\\\b")},
        {QStringLiteral("1\n2\r3"), QStringLiteral("1\\n2\\r3")},
        {QStringLiteral("\b\f\v"), QStringLiteral("\\b\\f\\v")},
        {QString(QChar(0)), QStringLiteral("\\0")},
        {QStringLiteral("\\\n"), QStringLiteral("\\\\\\n")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringByEscapingQuotesForJavascript(c.in), c.out) << c.in.toStdString();
}

TEST(StringUtilTest, HexConvertsTheWholeDataWhateverTheLength)
{
    // The size is given because the data begins with a zero byte, at which a C string would end.
    const QByteArray data("\x00\xAB\x10", 3);
    for (qsizetype length : {qsizetype(0), qsizetype(1), qsizetype(3), qsizetype(100), qsizetype(-1)})
        EXPECT_EQ(stringWithDataAsHex(data, length), QStringLiteral("00ab10")) << length;
    EXPECT_EQ(stringWithDataAsHex(QByteArray(), 0), QString(QLatin1String("")));
}

TEST(ObjectUtilTest, IsEqualNullable)
{
    // a and b are separate objects with equal text, so the comparison has to look at the values
    // and not at the addresses.
    const auto a = std::make_shared<QString>(QStringLiteral("x"));
    const auto b = std::make_shared<QString>(QStringLiteral("x"));
    const auto c = std::make_shared<QString>(QStringLiteral("y"));
    const std::shared_ptr<QString> none;
    EXPECT_TRUE(isEqualNullable(none, none));
    EXPECT_FALSE(isEqualNullable(a, none));
    EXPECT_FALSE(isEqualNullable(none, a));
    EXPECT_TRUE(isEqualNullable(a, b));
    EXPECT_FALSE(isEqualNullable(a, c));

    EXPECT_TRUE(isEqualNullable(std::optional<int>(), std::optional<int>()));
    EXPECT_FALSE(isEqualNullable(std::optional<int>(0), std::optional<int>()));
    EXPECT_TRUE(isEqualNullable(std::optional<int>(3), std::optional<int>(3)));

    // For texts the null text is "none" and differs from the empty one.
    EXPECT_TRUE(isEqualNullable(QString(), QString()));
    // QString's own operator== calls these two equal, so the helper has to tell them apart itself.
    EXPECT_FALSE(isEqualNullable(QString(), QString(QLatin1String(""))));
    EXPECT_TRUE(isEqualNullable(QStringLiteral("k"), QStringLiteral("k")));
}

namespace {
struct Base {
    // The virtual destructor makes the type polymorphic; without it the dynamic type could not be
    // found through a Base reference.
    virtual ~Base() = default;
};
struct Derived : Base {};
} // namespace

TEST(ObjectUtilTest, ClassNameIsTheReadableDynamicType)
{
    Derived d;
    const Base& asBase = d;
    // Only the end is compared, because the type sits in an unnamed namespace and its name may
    // carry a qualifier.
    EXPECT_TRUE(className(asBase).endsWith(QStringLiteral("Derived"))) << className(asBase).toStdString();
    EXPECT_EQ(className(QStringLiteral("x")), QStringLiteral("QString"));
}

TEST(ObjectUtilTest, FirstObjectOfEmptyListIsNone)
{
    EXPECT_EQ(firstObject(std::vector<std::shared_ptr<int>>{}), nullptr);
    EXPECT_TRUE(firstObject(QList<QString>{}).isNull());
    EXPECT_EQ(firstObject(QList<QString>{QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("a"));
}

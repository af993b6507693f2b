/*
 * Runs the web link, email and phone segmentors one at a time, without the chain that Splice
 * builds, and checks what each cuts from a text. A segmentor takes one segment and returns a list,
 * which describe() turns into a string to compare with a table row. The phone tests also hold
 * findNumber() against the regular expression it has to agree with. The last tests cover a pattern
 * that does not compile and a base class that cannot make segments.
 */
#include "SegmentText.h"

#include "content/EmailSegmentor.h"
#include "content/PhoneSegmentor.h"
#include "content/TextSegment.h"
#include "content/URLSegmentor.h"
#include "foundation/Log.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include <QFile>

namespace {

std::shared_ptr<Segment> text(const QString& t)
{
    return std::make_shared<TextSegment>(t);
}

// Adds only a constructor to RegexSegmentor and leaves segmentForMatch alone, which the last test
// relies on.
class DigitsSegmentor : public RegexSegmentor {
public:
    explicit DigitsSegmentor(const QString& pattern) : RegexSegmentor(pattern) {}
};

} // namespace

TEST(Segmentors, UrlCharacters)
{
    const QString inside = QStringLiteral("AZaz09_./?;&=:%-#+");
    for (const QChar c : inside)
        EXPECT_TRUE(URLSegmentor::isURLCharacter(c.unicode())) << char(c.unicode());
    // Comma and tilde belong here, so a link ends at them. The last three are an accented letter,
    // half of a surrogate pair and NUL, which is why a failure prints the number and not the
    // character.
    const QString outside =
        QStringLiteral(" \t\n~,!@'()*$[]{}<>\"`^|\\") + QChar(0xE9) + QChar(0xD83D) + QChar(0);
    for (const QChar c : outside)
        EXPECT_FALSE(URLSegmentor::isURLCharacter(c.unicode())) << int(c.unicode());
}

TEST(Segmentors, SegmentorAnswersTheSegmentItselfWhenNothingIsFound)
{
    const std::shared_ptr<Segment> plain = text(QStringLiteral("nothing here"));
    EmailSegmentor email;
    PhoneSegmentor phone;
    URLSegmentor url;
    // Each segmentor must hand back the very object it was given, not an equal copy: cut[0] is
    // compared as a pointer.
    for (Segmentor* s : std::initializer_list<Segmentor*>{&url, &email, &phone}) {
        const SegmentList cut = s->splice(plain, 3);
        ASSERT_EQ(cut.size(), 1);
        EXPECT_EQ(cut[0], plain);
    }
    // No segment at all for an empty text.
    EXPECT_TRUE(url.splice(text(QString()), 3).isEmpty());
}

TEST(Segmentors, EmailValidation)
{
    const struct {
        const char16_t* candidate;
        bool valid;
    } cases[] = {
        {u"a@b.c", true},
        {u"A.B_C%D+E-F@Host-1.Example.COM", true},
        {u"a@b.c.d.e", true},
        {u"a@b.c.d.e.f", false},
        {u"a@b", false},
        {u"@b.c", false},
        {u"a@", false},
        {u"a@@b.c", false},
        {u"a@b@c.d", false},
        {u"a b@c.d", false},
        {u"a@b..c", false},
        {u"a@b.c-d", false},
        {u"a@-.c", true},
        {u"a!@b.c", false},
        {u"a@b_c.d", false},
        {u"\u00fc@b.c", true},
        {u"u\u0308@b.c", true},
        {u"a@b.\u0661\u0662", true},
        {u"\U0001F600@b.c", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EmailSegmentor::isValidEmail(QString::fromUtf16(c.candidate)), c.valid)
            << QString::fromUtf16(c.candidate).toStdString();
    // A lone surrogate is no letter.
    EXPECT_FALSE(EmailSegmentor::isValidEmail(QString(QChar(0xD800)) + QStringLiteral("@b.c")));
}

TEST(Segmentors, PhonePatternSplitsMatches)
{
    PhoneSegmentor phone;
    EXPECT_EQ(phone.expression().size(), 100);
    ASSERT_NE(phone.compiledExpressionPtr(), nullptr);

    QString before, match, after;
    EXPECT_TRUE(phone.splitMatches(QStringLiteral("call 555-1234 now"), &before, &match, &after));
    EXPECT_EQ(before, QStringLiteral("call "));
    EXPECT_EQ(match, QStringLiteral("555-1234"));
    EXPECT_EQ(after, QStringLiteral(" now"));

    // A match that reaches an end of the text leaves the string for that side null.
    EXPECT_TRUE(phone.splitMatches(QStringLiteral("1234"), &before, &match, &after));
    EXPECT_TRUE(before.isNull());
    EXPECT_EQ(match, QStringLiteral("1234"));
    EXPECT_TRUE(after.isNull());

    // Three digits are too few. The outputs still hold the previous result here, so this also
    // shows that a failed search resets them.
    EXPECT_FALSE(phone.splitMatches(QStringLiteral("12 3"), &before, &match, &after));
    EXPECT_TRUE(before.isNull() && match.isNull() && after.isNull());

    // Leftmost, then longest there.
    EXPECT_TRUE(phone.splitMatches(QStringLiteral("x 12 3456 789"), &before, &match, &after));
    EXPECT_EQ(match, QStringLiteral("12 3456 789"));

    // The text after a NUL is still searched.
    const QString nul = QString(QChar(0)) + QStringLiteral("5551234");
    EXPECT_TRUE(phone.splitMatches(nul, &before, &match, &after));
    EXPECT_EQ(before, QString(QChar(0)));
    EXPECT_EQ(match, QStringLiteral("5551234"));
}

TEST(Segmentors, PhoneNumbersAreFoundWhereTheExpressionFindsThem)
{
    RegexSegmentor expression(QString::fromLatin1(PhoneSegmentor::kPhonePattern));
    // The expression is the reference. A match begins where the text before it ends, so start must
    // equal before.size(). Latin-1 turns each byte into one QChar, which makes byte offsets and
    // string positions comparable.
    const auto expectSame = [&](const QByteArray& units) {
        QString before, match;
        const bool expected = expression.splitMatches(QString::fromLatin1(units), &before, &match, nullptr);
        qsizetype start = -1;
        qsizetype end = -1;
        const bool found = PhoneSegmentor::findNumber(units, 0, &start, &end);
        // On failure ASSERT_EQ leaves only this lambda, so the loops below go on with the next
        // text.
        ASSERT_EQ(found, expected) << units.constData();
        if (found) {
            ASSERT_EQ(start, before.size()) << units.constData();
            ASSERT_EQ(end - start, match.size()) << units.constData();
        }
    };
    // Every text of up to six of these characters, and longer ones drawn at random.
    const QByteArray alphabet = "7 -.()+x";
    QByteArray units;
    // The current text is tested before it grows, so shorter texts and the empty one are covered
    // too. Eight characters and a depth of six give 1 + 8 + 64 + ... + 262144 = 299593 texts.
    // chop(1) restores the text for the next character.
    const std::function<void(int)> every = [&](int left) {
        expectSame(units);
        if (left == 0)
            return;
        for (const char c : alphabet) {
            units.append(c);
            every(left - 1);
            units.chop(1);
        }
    };
    every(6);
    const QByteArray drawn = "0123456789 -.()+x#";
    // The fixed seed draws the same texts on each run, so a failure can be repeated.
    std::mt19937 random(48);
    for (int i = 0; i < 20000; ++i) {
        units.clear();
        // Gives lengths from 7 to 30, starting just above the six covered exhaustively.
        const int length = 7 + int(random() % 24);
        for (int k = 0; k < length; ++k)
            units.append(drawn[int(random() % drawn.size())]);
        expectSame(units);
    }
}

TEST(Segmentors, PhoneCutsKeepUtf16Positions)
{
    PhoneSegmentor phone;
    // The emoji takes two UTF-16 units; a search counting code points would cut one place too
    // early after it.
    const QString t = QStringLiteral("\u00e9\U0001F600 1234 \u4e2d\u6587 5678");
    const SegmentList cut = phone.splice(text(t), 3);
    EXPECT_EQ(describe(cut), QStringLiteral("T[\u00e9\U0001F600 ]P[1234]T[ \u4e2d\u6587 ]P[5678]"));
}

// A number begins a word: digits that go on from letters or other digits are part of that
// word. A run longer than one number goes on as the next.
TEST(Segmentors, APhoneNumberStartsAtAWordBoundary)
{
    PhoneSegmentor phone;
    // Letters such as é or α directly before the digits prevent a number, but the two Chinese
    // characters do not. In the last row the first number takes 14 digits, and 5678 may follow
    // because it goes on from a number, not from a word.
    const struct {
        const char* text;
        const char* cut;
    } cases[] = {
        {"d30000", "T[d30000]"},
        {"port d5000 or 5000", "T[port d5000 or ]P[5000]"},
        {"flood0 12345", "T[flood0 ]P[12345]"},
        {"abc_1234 x1234", "T[abc_1234 x1234]"},
        {"\u00e91234 \u03b11234", "T[\u00e91234 \u03b11234]"},
        {"1234abc", "P[1234]T[abc]"},
        {"call (555) 123-4567.", "T[call ]P[(555) 123-4567]T[.]"},
        {"+44 20 7946 0958", "P[+44 20 7946 0958]"},
        {"\u96fb\u8a7112345678", "T[\u96fb\u8a71]P[12345678]"},
        {"in 2024, at 1900", "T[in ]P[2024]T[, at ]P[1900]"},
        {"123456789012345678", "P[12345678901234]P[5678]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(describe(phone.splice(text(QString::fromUtf8(c.text)), 3)), QString::fromUtf8(c.cut));
    }
    // splitMatches() keeps the same word rule: it passes over d30000, which then ends up in the
    // text before the match.
    QString before, match, after;
    EXPECT_FALSE(phone.splitMatches(QStringLiteral("d30000"), &before, &match, &after));
    EXPECT_TRUE(phone.splitMatches(QStringLiteral("d30000 30000"), &before, &match, &after));
    EXPECT_EQ(before, QStringLiteral("d30000 "));
}

TEST(Segmentors, BadPatternIsLoggedOnceAndFindsNothing)
{
    Log::shutdown();
    QFile::remove(Log::logFilePath());
    Log::setLevel(Log::Error);
    // The group is not closed, so the pattern cannot compile. Two requests and a splice must still
    // leave a single log entry, and the text comes back as the same segment.
    DigitsSegmentor broken(QStringLiteral("([0-9]"));
    EXPECT_EQ(broken.compiledExpressionPtr(), nullptr);
    EXPECT_EQ(broken.compiledExpressionPtr(), nullptr);
    const std::shared_ptr<Segment> t = text(QStringLiteral("123"));
    const SegmentList cut = broken.splice(t, 3);
    ASSERT_EQ(cut.size(), 1);
    EXPECT_EQ(cut[0], t);
    EXPECT_EQ(Log::logContent().count(QStringLiteral("Could not compile expression ([0-9], ")), 1);
    Log::shutdown();
}

TEST(Segmentors, BaseRegexSegmentorMakesNoSegments)
{
    DigitsSegmentor digits(QStringLiteral("[0-9]+"));
    try {
        // The text needs a digit: a match has to exist before a segment must be made for it, and
        // that is where the base class throws.
        digits.splice(text(QStringLiteral("a1")), 3);
        FAIL() << "no exception";
    } catch (const PelluneException& e) {
        EXPECT_EQ(e.name(), QStringLiteral("NSInvalidArgumentException"));
        EXPECT_EQ(e.reason(), QStringLiteral("abstract method: segmentForMatch"));
    }
}

/*
 * Checks how call parameters become the text of a query string. UrlEncode is tried on single
 * values first, then QueryStringFromParameters on whole dictionaries, with and without the leading
 * random _r_ pair. That pair draws its number from a process-wide source which a test may replace
 * and the fixture puts back.
 */
#include "session/QueryString.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

class QueryStringTest : public ::testing::Test {
protected:
    // An empty function brings back the default source. Without it the fixed 12345 of one test
    // would stay in force and PrefixNumbersVary would see a single number.
    void TearDown() override { setQueryStringRandomSource({}); }
};

struct EncodeCase {
    const char* utf8;
    const char* encoded;
};

} // namespace

TEST_F(QueryStringTest, UrlEncodeEscapesWhatWouldBreakAPair)
{
    // Escapes are per UTF-8 byte: the é of "café" is C3 A9 and gives "%C3%A9", while a four-byte
    // character gives four escapes.
    const EncodeCase cases[] = {
        {"a+b&= c", "a%2Bb%26%3D%20c"},
        {"", ""},
        {"AZaz09", "AZaz09"},
        {"!$'()*,-./:;?@_~", "!$'()*,-./:;?@_~"},
        {"100%", "100%25"},
        {"#[]{}\"<>\\^`|", "%23%5B%5D%7B%7D%22%3C%3E%5C%5E%60%7C"},
        {"\n\t", "%0A%09"},
        {"caf\xc3\xa9", "caf%C3%A9"},
        {"\xf0\x9f\x98\x80", "%F0%9F%98%80"},
    };
    for (const EncodeCase& c : cases)
        EXPECT_EQ(UrlEncode(QString::fromUtf8(c.utf8)), QLatin1String(c.encoded)) << c.utf8;
    EXPECT_EQ(UrlEncode(QString()), QLatin1String(""));
}

TEST_F(QueryStringTest, PairsJoinedWithEncodedValuesAndPlainKeys)
{
    const CallParameters params{{QStringLiteral("call"), QStringLiteral("addcontact")},
                                {QStringLiteral("group"), QStringLiteral("Friends & Family")},
                                {QStringLiteral("my key"), QStringLiteral("x=y")}};
    // Splitting keeps the test free of any pair order. It works because the & inside "Friends &
    // Family" is already %26, so three parameters give exactly three parts.
    const QStringList pairs = QueryStringFromParameters(params, false).split(QLatin1Char('&'));
    EXPECT_EQ(pairs.size(), 3);
    EXPECT_TRUE(pairs.contains(QStringLiteral("call=addcontact")));
    EXPECT_TRUE(pairs.contains(QStringLiteral("group=Friends%20%26%20Family")));
    EXPECT_TRUE(pairs.contains(QStringLiteral("my key=x%3Dy")));
}

TEST_F(QueryStringTest, NullValueLeavesNothingAfterEquals)
{
    EXPECT_EQ(QueryStringFromParameters({{QStringLiteral("msg"), QString()}}, false), QLatin1String("msg="));
}

TEST_F(QueryStringTest, EmptyDictionaryIsEmptyEvenWithPrefix)
{
    EXPECT_EQ(QueryStringFromParameters({}, true), QLatin1String(""));
    EXPECT_EQ(QueryStringFromParameters({}, false), QLatin1String(""));
}

TEST_F(QueryStringTest, RandomPrefixComesFirst)
{
    const QString text = QueryStringFromParameters({{QStringLiteral("call"), QStringLiteral("ping")}}, true);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^_r_=\\d+&call=ping$")).match(text).hasMatch())
        << text.toStdString();

    setQueryStringRandomSource([] { return 12345; });
    EXPECT_EQ(QueryStringFromParameters({{QStringLiteral("call"), QStringLiteral("ping")}}, true),
              QLatin1String("_r_=12345&call=ping"));
}

TEST_F(QueryStringTest, PrefixNumbersVary)
{
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i)
        seen.insert(QueryStringFromParameters({{QStringLiteral("call"), QStringLiteral("ping")}}, true));
    EXPECT_GT(seen.size(), 1);
}

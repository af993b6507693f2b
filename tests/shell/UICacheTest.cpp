/*
 * Checks which inputs to UICache share one cached colour, which get an entry of their own, and how
 * hex texts are read. Sharing is tested by object identity and new entries by the cache's count.
 * The caches are static and outlive a test, so counts are compared with one taken at the start of
 * the same test.
 */
#include "shell/UICache.h"
#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <climits>

TEST(UICache, ComponentColoursAreSharedPerThousandth)
{
    const int before = UICache::rgbCache().count();
    const Color first = UICache::colorWithRed(0.2f, 0.4f, 0.6f, 1.0f);
    EXPECT_TRUE(UICache::colorWithRed(0.2f, 0.4f, 0.6f, 1.0f).isSameObject(first));
    // The fourth decimal place does not count: the first colour comes back, exact as it was made.
    const Color close = UICache::colorWithRed(0.2004f, 0.4009f, 0.6f, 1.0f);
    // Components are cut to thousandths, not rounded: 0.2004 gives 200 and 0.4009 gives 400, where
    // rounding would give 401 and a second colour.
    EXPECT_TRUE(close.isSameObject(first));
    EXPECT_FLOAT_EQ(float(close.red()), 0.2f);
    EXPECT_EQ(UICache::rgbCache().count(), before + 1);

    // Alpha counts, and no packing lets a full component pass for a thousandth of the next.
    const Color opaque = UICache::colorWithRed(0.5f, 0.5f, 0.5f, 1.0f);
    const Color almost = UICache::colorWithRed(0.5f, 0.5f, 0.5f, 0.996f);
    EXPECT_FALSE(opaque.isSameObject(almost));
    EXPECT_NEAR(almost.alpha(), 0.996, 1e-6);
    const Color redOnly = UICache::colorWithRed(1.0f, 0.0f, 0.0f, 1.0f);
    // Thousandths run from 0 to 1000, which is 1001 values. Packed in base 1000, a red of 1000
    // would carry over and equal a green of 1, and these two colours would share a key.
    const Color greenThousandth = UICache::colorWithRed(0.0f, 0.001f, 0.0f, 1.0f);
    EXPECT_FALSE(redOnly.isSameObject(greenThousandth));
    // The first colour, opaque, almost, redOnly and greenThousandth make five.
    EXPECT_EQ(UICache::rgbCache().count(), before + 5);

    // Values no colour has still get keys of their own and do not break the cache.
    UICache::colorWithRed(qQNaN(), 1e30f, -1e30f, 1.0f);
    // Converting NaN or 1e30 to an integer is undefined in C++, which makes them the hard cases
    // for a key of thousandths. The call adds exactly one entry.
    EXPECT_EQ(UICache::rgbCache().count(), before + 6);
}

TEST(UICache, WhitesHaveTheirOwnCache)
{
    const int before = UICache::whiteCache().count();
    const Color grey = UICache::colorWithWhite(0.5f, 0.8f);
    EXPECT_TRUE(UICache::colorWithWhite(0.5001f, 0.8f).isSameObject(grey));
    EXPECT_FALSE(UICache::colorWithWhite(0.5f, 0.7f).isSameObject(grey));
    // 0.5001 falls in the same thousandth as 0.5, so only the grey and its variant with alpha 0.7
    // were added.
    EXPECT_EQ(UICache::whiteCache().count(), before + 2);
    EXPECT_TRUE(grey.isGrayscale());
    EXPECT_NEAR(grey.red(), 0.5, 1e-6);
    EXPECT_NEAR(grey.alpha(), 0.8, 1e-6);
    // A grey is not a component colour of the same values.
    EXPECT_FALSE(UICache::colorWithRed(0.5f, 0.5f, 0.5f, 0.8f).isSameObject(grey));
}

TEST(UICache, HexTextsShareTheComponentDictionary)
{
    const int before = UICache::rgbCache().count();
    const Color lower = UICache::colorWithRGB(QStringLiteral("ff8000"));
    const Color upper = UICache::colorWithRGB(QStringLiteral("FF8000"));
    // Both spellings read as 255, 128 and 0 and so arrive at the same key.
    EXPECT_TRUE(lower.isSameObject(upper));
    EXPECT_EQ(UICache::rgbCache().count(), before + 1);
    EXPECT_NEAR(lower.red(), 1.0, 1e-9);
    EXPECT_NEAR(lower.green(), 128 / 255.0, 1e-9);
    EXPECT_NEAR(lower.blue(), 0.0, 1e-9);
    EXPECT_EQ(lower.alpha(), 1.0);
    // Four, five, seven and no characters: anything but six gives a null colour, not a partial
    // one.
    for (const char* wrong : {"ff80", "ff800", "ff80000", ""})
        EXPECT_TRUE(UICache::colorWithRGB(QString::fromLatin1(wrong)).isNull()) << wrong;
    EXPECT_TRUE(UICache::colorWithRGB(QString()).isNull());
    EXPECT_TRUE(UICache::colorWithARGB(QStringLiteral("FF0000")).isNull());

    const Color translucentRed = UICache::colorWithARGB(QStringLiteral("80FF0000"));
    // Alpha is the first pair: 80 is 128, then FF for red.
    EXPECT_NEAR(translucentRed.alpha(), 128 / 255.0, 1e-9);
    EXPECT_NEAR(translucentRed.red(), 1.0, 1e-9);
    EXPECT_NEAR(translucentRed.green(), 0.0, 1e-9);
    // Pairs that are not hexadecimal read as their leading digit, or 0.
    const Color odd = UICache::colorWithRGB(QStringLiteral("G5 5Gzz"));
    EXPECT_TRUE(odd.isNull()) << "seven characters";
    const Color partly = UICache::colorWithRGB(QStringLiteral("G55Gzz"));
    // Taken in pairs, G5 has no leading digit and gives 0, 5G stops after the 5, and zz gives 0.
    EXPECT_NEAR(partly.red(), 0.0, 1e-9);
    EXPECT_NEAR(partly.green(), 5 / 255.0, 1e-9);
    EXPECT_NEAR(partly.blue(), 0.0, 1e-9);
}

TEST(UICache, HexValuesReadLikeThePlatformScanner)
{
    struct Case {
        const char* text;
        unsigned value;
    };
    // Leading white space and one 0x are skipped, and reading stops at the first character that
    // isn't a hex digit; without digits the value is 0. FFFFFFFF just fits 32 bits, while
    // 123456789 needs 33 and is held at UINT_MAX. A minus sign is no digit, so -1 gives 0.
    const Case cases[] = {
        {"ff", 255},
        {"  1f", 31},
        {"0x1F", 31},
        {"0X1f", 31},
        {"5G", 5},
        {"G5", 0},
        {"", 0},
        {"0x", 0},
        {"0xZ", 0},
        {"\t\n7", 7},
        {"FFFFFFFF", UINT_MAX},
        {"123456789", UINT_MAX},
        {"-1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UICache::colorIndexForWebHexValue(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(UICache, SystemFontsOfWholeSizes)
{
    EXPECT_EQ(UICache::systemFontOfSize(14).pointSize(), 14);
    EXPECT_FALSE(UICache::systemFontOfSize(14).isBold());
    EXPECT_TRUE(UICache::boldSystemFontOfSize(12).isBold());
    EXPECT_TRUE(UICache::italicSystemFontOfSize(12).isItalic());
    EXPECT_EQ(UICache::boldSystemFontOfSize(12).family(), UICache::systemFontOfSize(12).family());
}

TEST(UICache, NewEntriesAreCountedInTheTraceLog)
{
    Log::setLevel(Log::Trace);
    // Neither these components nor the white below are used in another test, so both calls make
    // new entries.
    UICache::colorWithRed(0.111f, 0.222f, 0.333f, 1.0f);
    UICache::colorWithWhite(0.123f, 1.0f);
    const QString log = Log::logContent();
    EXPECT_TRUE(log.contains(QStringLiteral("number of cached rgb: 1"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("number of cached whites: 1"))) << log.toStdString();
    Log::setLevel(Log::Error);
}

/*
 * Makes colours from components, grey levels or hexadecimal text and keeps them in two
 * process-wide caches. A request is reduced to a key, thousandths for floats or upper-case text
 * for hexadecimal; a hit returns the stored colour, a miss builds and inserts it. Fonts pass
 * straight through. The caches have no lock, so calls have to stay on one thread.
 */
#include "shell/UICache.h"

#include "foundation/Log.h"
#include "platform/core/Tunable.h"

#include <climits>
#include <cmath>

namespace {

UICache::RgbCache& rgb()
{
    static UICache::RgbCache cache = [] {
        UICache::RgbCache c;
        c.components.reserve(20);
        return c;
    }();
    // The static's initialiser runs once, so the cache is registered on first use and not at each
    // call.
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(cache);
    return cache;
}

UICache::WhiteCache& whites()
{
    static UICache::WhiteCache cache = [] {
        UICache::WhiteCache c;
        c.entries.reserve(5);
        return c;
    }();
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(cache);
    return cache;
}

// The integer part of a component in thousandths, in 32-bit float arithmetic as the callers' floats
// are; values no colour has (not finite, beyond the int range) get keys of their own.
int thousandths(float component)
{
    // Has to come first: a NaN fails both range tests below, and converting it to int is
    // undefined.
    if (std::isnan(component))
        return INT_MIN;
    const float v = component * 1000.0f;
    // This is the largest float below 2^31, so what passes both tests fits an int.
    if (v >= 2147483520.0f)
        return INT_MAX;
    if (v <= -2147483520.0f)
        return INT_MIN + 1;
    // 0.25 and 0.2505 both become 250 and so share one colour.
    return static_cast<int>(v);
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

Color UICache::colorWithRed(float red, float green, float blue, float alpha)
{
    RgbCache& cache = rgb();
    const ComponentKey key{thousandths(red), thousandths(green), thousandths(blue), thousandths(alpha)};
    const auto found = cache.components.constFind(key);
    if (found != cache.components.constEnd())
        return found.value();
    // Built from the exact floats of the first request; later ones with the same key get this
    // colour even if theirs differ slightly.
    const Color color(red, green, blue, alpha);
    cache.components.insert(key, color);
    Log::trace([&] { return QStringLiteral("number of cached rgb: %1").arg(cache.count()); });
    return color;
}

Color UICache::colorWithWhite(float white, float alpha)
{
    WhiteCache& cache = whites();
    const WhiteKey key{thousandths(white), thousandths(alpha)};
    const auto found = cache.entries.constFind(key);
    if (found != cache.entries.constEnd())
        return found.value();
    const Color color = Color::fromWhite(white, alpha);
    cache.entries.insert(key, color);
    Log::trace([&] { return QStringLiteral("number of cached whites: %1").arg(cache.count()); });
    return color;
}

Color UICache::colorWithRGB(const QString& hex)
{
    return colorWithHex(hex, false);
}

Color UICache::colorWithARGB(const QString& hex)
{
    return colorWithHex(hex, true);
}

Color UICache::colorWithHex(const QString& hex, bool withAlpha)
{
    // The exact length also keeps the pairs read below inside the text. The null colour is not
    // cached.
    if (hex.isNull() || hex.size() != (withAlpha ? 8 : 6))
        return Color();
    // "ff8000" and "FF8000" share an entry, while the two formats stay apart in the common table
    // by their lengths of 6 and 8.
    const QString upper = hex.toUpper();
    RgbCache& cache = rgb();
    const auto found = cache.texts.constFind(upper);
    if (found != cache.texts.constEnd())
        return found.value();
    const auto pair = [&upper](int i) {
        // "80" gives 128 / 255, about 0.5. Other characters end the number, so "G0" counts as 0
        // and does not make the colour fail.
        return double(colorIndexForWebHexValue(upper.mid(2 * i, 2))) / 255.0;
    };
    // With alpha the first pair is the alpha, so "80FF0000" is half-transparent red.
    const Color color =
        withAlpha ? Color(pair(1), pair(2), pair(3), pair(0)) : Color(pair(0), pair(1), pair(2), 1.0);
    cache.texts.insert(upper, color);
    return color;
}

unsigned UICache::colorIndexForWebHexValue(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    // "0x" counts as a prefix only before a digit; otherwise its 0 is the number.
    if (i + 2 < n && text.at(i) == QLatin1Char('0') &&
        (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X')) &&
        hexDigit(text.at(i + 2)) >= 0)
        i += 2;
    // "1F" gives 1, then 1 * 16 + 15 = 31. Above UINT_MAX >> 4 one more shift would lose the top
    // bits, so the value sticks at the maximum for the digits that follow.
    unsigned value = 0;
    for (; i < n; ++i) {
        const int d = hexDigit(text.at(i));
        if (d < 0)
            break;
        // Too many digits read as the largest value, as the platform's scanner does.
        value = value > (UINT_MAX >> 4) ? UINT_MAX : (value << 4) | unsigned(d);
    }
    return value;
}

Font UICache::systemFontOfSize(int size)
{
    return Font::systemFont(size);
}

Font UICache::boldSystemFontOfSize(int size)
{
    return Font::boldSystemFont(size);
}

Font UICache::italicSystemFontOfSize(int size)
{
    return Font::italicSystemFont(size);
}

const UICache::RgbCache& UICache::rgbCache()
{
    // Asking before any colour was made creates the cache, empty.
    return rgb();
}

const UICache::WhiteCache& UICache::whiteCache()
{
    return whites();
}

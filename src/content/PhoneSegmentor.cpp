#include "content/PhoneSegmentor.h"

#include "content/PhoneSegment.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>

const char* const PhoneSegmentor::kPhonePattern =
    R"(\+?([0-9]{1,3}(-| |\.)?)?((\(([0-9]{1,3})?\) ?)|([0-9]{1,3}(-| |\.)?))?[0-9]{2,4}(-| |\.)?[0-9]{2,4})";

namespace {

// The ends a piece of the pattern can reach, as offsets from the match's start (a match is at
// most 21 units long).
using Ends = std::uint32_t;

class Matcher {
public:
    Matcher(const QByteArray& units, qsizetype start) : units_(units), start_(start) {}

    bool is(int offset, char c) const { return at(offset) == c; }
    bool isDigit(int offset) const { return at(offset) >= '0' && at(offset) <= '9'; }
    bool isSeparator(int offset) const { return is(offset, '-') || is(offset, ' ') || is(offset, '.'); }

    // c? and the separator group (-| |\.)?
    Ends optional(Ends from, char c) const
    {
        return from | step(from, [&](int o) { return is(o, c); });
    }
    Ends optionalSeparator(Ends from) const
    {
        return from | step(from, [&](int o) { return isSeparator(o); });
    }
    Ends one(Ends from, char c) const
    {
        return step(from, [&](int o) { return is(o, c); });
    }
    // [0-9]{least,most}
    Ends digits(Ends from, int least, int most) const
    {
        Ends ends = least == 0 ? from : 0;
        Ends reached = from;
        for (int n = 1; n <= most && reached != 0; ++n) {
            reached = step(reached, [&](int o) { return isDigit(o); });
            if (n >= least)
                ends |= reached;
        }
        return ends;
    }

private:
    char at(int offset) const
    {
        const qsizetype i = start_ + offset;
        return i < units_.size() ? units_[i] : '\0';
    }
    template <typename Accept> Ends step(Ends from, Accept accept) const
    {
        Ends to = 0;
        for (Ends left = from; left != 0; left &= left - 1) {
            const int o = std::countr_zero(left);
            if (accept(o))
                to |= Ends(1) << (o + 1);
        }
        return to;
    }

    const QByteArray& units_;
    qsizetype start_;
};

// A run of digits ended by a character no piece of the pattern takes (or by the text's end)
// can only be matched by digits: any length from 4 to 14. Most numbers in chat lines are such.
std::optional<int> plainRunAt(const QByteArray& units, qsizetype start)
{
    constexpr int kLongest = 14;
    qsizetype i = start;
    while (i < units.size() && i - start <= kLongest && units[i] >= '0' && units[i] <= '9')
        ++i;
    const int run = int(i - start);
    if (run > kLongest)
        return kLongest;
    if (i < units.size()) {
        const char c = units[i];
        if (c == '-' || c == ' ' || c == '.' || c == '(' || c == ')' || c == '+')
            return std::nullopt;
    }
    return run >= 4 ? run : 0;
}

// \+?([0-9]{1,3}(-| |\.)?)?((\(([0-9]{1,3})?\) ?)|([0-9]{1,3}(-| |\.)?))?[0-9]{2,4}(-| |\.)?[0-9]{2,4}
int longestAt(const QByteArray& units, qsizetype start)
{
    if (const std::optional<int> run = plainRunAt(units, start))
        return *run;
    const Matcher m(units, start);
    Ends e = m.optional(1, '+');
    e |= m.optionalSeparator(m.digits(e, 1, 3));
    const Ends bracketed = m.optional(m.one(m.digits(m.one(e, '('), 0, 3), ')'), ' ');
    e |= bracketed | m.optionalSeparator(m.digits(e, 1, 3));
    e = m.digits(m.optionalSeparator(m.digits(e, 2, 4)), 2, 4);
    return e == 0 ? 0 : 31 - std::countl_zero(e);
}

} // namespace

namespace {

// The first start at or after `from` that `accepts` and where a number begins.
template <typename Accept>
bool firstNumber(const QByteArray& units, qsizetype from, qsizetype* start, qsizetype* end, Accept accepts)
{
    // Every match starts with a digit, "+" or "(".
    for (qsizetype s = std::max<qsizetype>(from, 0); s < units.size(); ++s) {
        const char c = units[s];
        if (!((c >= '0' && c <= '9') || c == '+' || c == '(') || !accepts(s))
            continue;
        if (const int length = longestAt(units, s); length > 0) {
            *start = s;
            *end = s + length;
            return true;
        }
    }
    return false;
}

} // namespace

bool PhoneSegmentor::findNumber(const QByteArray& units, qsizetype from, qsizetype* start, qsizetype* end)
{
    return firstNumber(units, from, start, end, [](qsizetype) { return true; });
}

bool PhoneSegmentor::find(const QString& text, const QByteArray& units, qsizetype from, qsizetype* start,
                          qsizetype* end)
{
    // Whether a number fits at a start does not hang on the starts before it, so the cheap test
    // of the word boundary goes first: "flood0 1234" is not matched at its "0".
    return firstNumber(units, from, start, end, [&](qsizetype s) { return mayStartAt(text, s, from); });
}

PhoneSegmentor::PhoneSegmentor() : RegexSegmentor(QString::fromLatin1(kPhonePattern)) {}

std::shared_ptr<Segment> PhoneSegmentor::segmentForMatch(const QString& match) const
{
    return std::make_shared<PhoneSegment>(match);
}

bool PhoneSegmentor::mayFind(const QString& text, int) const
{
    int digits = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') {
            if (++digits == 4)
                return true;
        } else if (u != u'+' && u != u'(' && u != u')' && u != u' ' && u != u'.' && u != u'-') {
            digits = 0;
        }
    }
    return false;
}

bool PhoneSegmentor::mayStartAt(const QString& text, qsizetype start, qsizetype from) const
{
    if (start <= 0 || (start == from && from > 0))
        return true;
    // A digit, a letter of a script with cases, or a mark joins the run to the word before it.
    // Scripts without cases are often written without blanks ("電話12345678"): a number may
    // follow their letters directly.
    const QChar before = text.at(start - 1);
    if (before.isLowSurrogate())
        return true;
    return !(before.isNumber() || before.isUpper() || before.isLower() || before.isTitleCase() ||
             before.isMark() || before == QLatin1Char('_'));
}

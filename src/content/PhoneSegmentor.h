#pragma once

#include "content/RegexSegmentor.h"

// Phone numbers: any run of four or more digits, optionally grouped by single blanks, dots or
// dashes, with an optional leading plus sign and one bracketed group, that begins a word: the
// digits of "d30000" are no number. A run longer than a number goes on as the next one.
class PhoneSegmentor : public RegexSegmentor {
public:
    PhoneSegmentor();

    std::shared_ptr<Segment> segmentForMatch(const QString& match) const override;
    bool mayStartAt(const QString& text, qsizetype start, qsizetype from) const override;
    // Every match is a run of digits, "+", "(", ")", blanks, dots and dashes holding at least
    // four digits: a text without such a run is not searched.
    bool mayFind(const QString& text, int service) const override;

    // The leftmost-longest match of kPhonePattern at or after `from`, found without the
    // expression engine, whose setup costs more than the search of a chat line.
    static bool findNumber(const QByteArray& units, qsizetype from, qsizetype* start, qsizetype* end);

    static const char* const kPhonePattern;

protected:
    bool find(const QString& text, const QByteArray& units, qsizetype from, qsizetype* start,
              qsizetype* end) override;
};

#pragma once

#include "content/RegexSegmentor.h"

// Phone numbers: any run of four or more digits, optionally grouped by single blanks, dots or
// dashes, with an optional leading plus sign and one bracketed group.
class PhoneSegmentor : public RegexSegmentor {
public:
    PhoneSegmentor();

    std::shared_ptr<Segment> segmentForMatch(const QString& match) const override;

    static const char* const kPhonePattern;
};

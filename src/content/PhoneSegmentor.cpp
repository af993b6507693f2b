#include "content/PhoneSegmentor.h"

#include "content/PhoneSegment.h"

const char* const PhoneSegmentor::kPhonePattern =
    R"(\+?([0-9]{1,3}(-| |\.)?)?((\(([0-9]{1,3})?\) ?)|([0-9]{1,3}(-| |\.)?))?[0-9]{2,4}(-| |\.)?[0-9]{2,4})";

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

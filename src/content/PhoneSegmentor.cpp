#include "content/PhoneSegmentor.h"

#include "content/PhoneSegment.h"

const char* const PhoneSegmentor::kPhonePattern =
    R"(\+?([0-9]{1,3}(-| |\.)?)?((\(([0-9]{1,3})?\) ?)|([0-9]{1,3}(-| |\.)?))?[0-9]{2,4}(-| |\.)?[0-9]{2,4})";

PhoneSegmentor::PhoneSegmentor() : RegexSegmentor(QString::fromLatin1(kPhonePattern)) {}

std::shared_ptr<Segment> PhoneSegmentor::segmentForMatch(const QString& match) const
{
    return std::make_shared<PhoneSegment>(match);
}

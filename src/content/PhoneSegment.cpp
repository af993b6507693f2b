/*
 * Turns a number's displayed text into a tel: link, dropping only round brackets and spaces:
 * "(030) 12-34" gives "tel:03012-34".
 */
#include "content/PhoneSegment.h"

PhoneSegment::PhoneSegment(QString text) : Segment("PhoneSegment", std::move(text)) {}

QString PhoneSegment::url() const
{
    return QStringLiteral("tel:") + phoneNumber();
}

QString PhoneSegment::phoneNumber() const
{
    QString number = text();
    number.remove(QLatin1Char('('));
    number.remove(QLatin1Char(')'));
    number.remove(QLatin1Char(' '));
    return number;
}

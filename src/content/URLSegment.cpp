#include "content/URLSegment.h"

#include "content/MapLink.h"
#include "content/SameLengthLowercase.h"
#include "foundation/StringUtil.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The decimal number at the start of the text, as a scanner reads a double: an optional sign,
// digits with an optional decimal point, an optional exponent. Nothing when there is no digit.
std::optional<double> leadingDouble(const QString& text)
{
    std::string number;
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        if (text[i] == QLatin1Char('-'))
            number += '-';
        ++i;
    }
    bool digits = false;
    for (; i < n && isAsciiDigit(text[i]); ++i, digits = true)
        number += char(text[i].unicode());
    if (i < n && text[i] == QLatin1Char('.')) {
        number += '.';
        for (++i; i < n && isAsciiDigit(text[i]); ++i, digits = true)
            number += char(text[i].unicode());
    }
    if (!digits)
        return std::nullopt;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        std::string exponent = "e";
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            exponent += char(text[j++].unicode());
        if (j < n && isAsciiDigit(text[j])) {
            for (; j < n && isAsciiDigit(text[j]); ++j)
                exponent += char(text[j].unicode());
            number += exponent;
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Out of range reads as infinity, which no coordinate is.
    if (error == std::errc::result_out_of_range)
        return HUGE_VAL;
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

bool isCoordinate(double value, double limit)
{
    return std::isfinite(value) && std::fabs(value) <= limit;
}

} // namespace

URLSegment::URLSegment(QString text) : Segment("URLSegment", std::move(text)) {}

void URLSegment::setText(const QString& text)
{
    Segment::setText(text);
    mapUrl_.reset();
    mapLocation_.reset();
}

QString URLSegment::url() const
{
    if (sameLengthLowercase(text()).startsWith(QLatin1String("www.")))
        return QStringLiteral("http://") + text();
    return text();
}

bool URLSegment::isLocationLink() const
{
    examine();
    return *mapUrl_;
}

std::optional<MapLocation> URLSegment::location() const
{
    examine();
    return *mapUrl_ ? mapLocation_ : std::nullopt;
}

SegmentTap URLSegment::tapAction() const
{
    if (location())
        return SegmentTap::ShowLocation;
    // A location link whose coordinates cannot be used opens as it is.
    if (isLocationLink())
        return SegmentTap::OpenUrl;
    return SegmentTap::LinkActions;
}

void URLSegment::examine() const
{
    if (mapUrl_)
        return;
    const QString link = url();
    const QString prefix = MapLink::prefix();
    mapUrl_ = startWithString(link, prefix);
    if (!*mapUrl_)
        return;
    const QStringList parts = link.mid(prefix.size()).split(QStringLiteral("%2C"));
    if (parts.size() != 2)
        return;
    const std::optional<double> latitude = leadingDouble(parts[0]);
    const std::optional<double> longitude = leadingDouble(parts[1]);
    // Coordinates off the globe would put the location screen nowhere: the link opens as a URL.
    if (!latitude || !longitude || !isCoordinate(*latitude, 90) || !isCoordinate(*longitude, 180))
        return;
    mapLocation_ = MapLocation{*latitude, *longitude};
}

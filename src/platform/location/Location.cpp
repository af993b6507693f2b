/*
 * Tests whether a position lies on the globe and writes it out as text with signed degrees.
 */
#include "platform/location/Location.h"

#include <cmath>

bool Location::isValidCoordinate() const
{
    return std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90 &&
           std::abs(longitude) <= 180;
}

QString Location::description() const
{
    const auto signedNumber = [](double v) {
        // Qt writes the minus itself, so only a plus is added: 13.4 gives +13.400000.
        return (v >= 0 ? QStringLiteral("+") : QString()) + QString::number(v, 'f', 6);
    };
    return QStringLiteral("<%1, %2> +/- %3m (taken %4)")
        .arg(signedNumber(latitude), signedNumber(longitude), QString::number(horizontalAccuracy, 'f', 2),
             timestamp.toUTC().toString(Qt::ISODate));
}

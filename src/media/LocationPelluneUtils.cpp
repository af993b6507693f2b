/*
 * Writes a location as a map link; QString::number ignores the locale, so decimals keep a point.
 */
#include "media/LocationPelluneUtils.h"

#include "content/MapLink.h"
#include "platform/location/Location.h"

QString LocationPelluneUtils::mapsUrl(const Location& location)
{
    return MapLink::prefix() + QString::number(location.latitude, 'f', 6) + QStringLiteral("%2C") +
           QString::number(location.longitude, 'f', 6);
}

#pragma once

#include <QString>

struct Location;

// A location as message text: the map service's link with the coordinates.
class LocationPelluneUtils {
public:
    // "http://<host>/maps?q=<latitude>%2C<longitude>", six decimals each, never a decimal comma.
    static QString mapsUrl(const Location& location);
};

#pragma once

#include <QString>

// Locations travel as web links to a public map service: the prefix, then the latitude, "%2C"
// and the longitude.
class MapLink {
public:
    static QString host();
    // "http://" + host + "/maps?q=".
    static QString prefix();
};

#pragma once

// A point on the map: degrees north and east.
struct MapLocation {
    double latitude = 0;
    double longitude = 0;

    friend bool operator==(const MapLocation&, const MapLocation&) = default;
};

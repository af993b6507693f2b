#pragma once

#include <QString>

// An address found for a position.
struct Placemark {
    double latitude = 0;
    double longitude = 0;
    QString address;
};

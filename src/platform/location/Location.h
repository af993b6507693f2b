#pragma once

#include <QDateTime>
#include <QString>

// A position on the earth: degrees north and east, with how sure the source is of it (metres,
// negative when unknown) and when it was taken.
struct Location {
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = -1;
    QDateTime timestamp;

    // Finite and on the globe: latitude within 90 degrees, longitude within 180.
    bool isValidCoordinate() const;
    // "<+52.500000, +13.400000> +/- 5.00m (taken 2026-12-19T13:00:00Z)".
    QString description() const;
};

#pragma once

#include "platform/location/Location.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QGeoPositionInfo;
class QGeoPositionInfoSource;

// The process's one position source: the desktop's location service through QtPositioning
// (geoclue on a desktop). Updates start only when a location is first asked for and then run
// for the life of the process. Main thread only.
class LocationService : public QObject {
public:
    using SourceFactory = std::function<QGeoPositionInfoSource*(QObject* parent)>;

    // Made on first use and never freed.
    static LocationService& instance();
    // Tests put a source of their own (an NMEA log) in place of the desktop's; before the
    // instance's first use of a source.
    static void setSourceFactory(SourceFactory factory);

    // Starts the updates on the first call; the latest location, none until one came.
    std::optional<Location> currentLocation();
    // None until updates were started.
    std::optional<Location> currentLocationIfAvailable() const;
    bool locationServicesEnabled();
    bool isLocationAccessed() const { return locationAccessed_; }
    // Forgets the source and what it reported, as at launch (tests).
    void reset();

private:
    LocationService() = default;
    QGeoPositionInfoSource* source();
    void positionUpdated(const QGeoPositionInfo& info);

    QGeoPositionInfoSource* source_ = nullptr;
    bool sourceMade_ = false;
    bool locationAccessed_ = false;
    std::optional<Location> latest_;
};

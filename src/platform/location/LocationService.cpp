/*
 * Creates the process's position source on first need, turns its reports into Location values and
 * keeps the newest acceptable one. Making the source and starting its updates are separate steps:
 * source() does the first, currentLocation() does both, and the availability check only the first.
 * Later reports arrive through positionUpdated(), which fills latest_; the getters hand back that
 * value and do not wait for a fix.
 */
#include "platform/location/LocationService.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/Tunable.h"

#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>

namespace {

LocationService::SourceFactory& factory()
{
    // While this is empty, source() takes Qt's default source instead.
    static LocationService::SourceFactory made;
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(made);
    return made;
}

} // namespace

LocationService& LocationService::instance()
{
    static LocationService* service = new LocationService();
    return *service;
}

void LocationService::setSourceFactory(SourceFactory sourceFactory)
{
    factory() = std::move(sourceFactory);
}

QGeoPositionInfoSource* LocationService::source()
{
    if (sourceMade_)
        return source_;
    // Set before the attempt, so a null result is remembered too: the error is logged once and
    // later calls return null without trying again until reset().
    sourceMade_ = true;
    source_ = factory() ? factory()(this) : QGeoPositionInfoSource::createDefaultSource(this);
    if (source_ == nullptr) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("no location source on this system"));
        return nullptr;
    }
    connect(source_, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo& info) {
        guarded("location update", [&] { positionUpdated(info); });
    });
    connect(source_, &QGeoPositionInfoSource::errorOccurred, this,
            [](QGeoPositionInfoSource::Error error) {
                platformLog(PlatformLogLevel::Error,
                            QStringLiteral("locationDidFailWithError: %1").arg(int(error)));
                if (error == QGeoPositionInfoSource::AccessError)
                    platformLog(PlatformLogLevel::Error,
                                QStringLiteral("location authorization status changed: %1").arg(int(error)));
            });
    return source_;
}

void LocationService::positionUpdated(const QGeoPositionInfo& info)
{
    if (!info.isValid())
        return;
    Location location;
    location.latitude = info.coordinate().latitude();
    location.longitude = info.coordinate().longitude();
    // Accuracy is optional in a Qt report; -1 keeps unknown apart from a true 0 metres.
    location.horizontalAccuracy = info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)
                                      ? info.attribute(QGeoPositionInfo::HorizontalAccuracy)
                                      : -1;
    location.timestamp = info.timestamp();
    // A source that reports a place off the globe is not believed.
    if (!location.isValidCoordinate()) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("location update off the globe ignored"));
        // latest_ keeps the previous good position.
        return;
    }
    latest_ = location;
    platformLog(PlatformLogLevel::Info,
                QStringLiteral("location updated to : %1").arg(location.description()));
}

std::optional<Location> LocationService::currentLocation()
{
    if (!locationAccessed_) {
        // The flag goes up even when no source exists, so updates are asked for once.
        locationAccessed_ = true;
        if (QGeoPositionInfoSource* s = source())
            s->startUpdates();
    }
    return latest_;
}

std::optional<Location> LocationService::currentLocationIfAvailable() const
{
    return locationAccessed_ ? latest_ : std::nullopt;
}

bool LocationService::locationServicesEnabled()
{
    // Asking makes the source if need be but starts no updates.
    QGeoPositionInfoSource* s = source();
    return s != nullptr && s->error() != QGeoPositionInfoSource::AccessError;
}

void LocationService::reset()
{
    // The factory survives this, so the next use builds a source from it again.
    delete source_;
    source_ = nullptr;
    sourceMade_ = false;
    locationAccessed_ = false;
    latest_.reset();
}

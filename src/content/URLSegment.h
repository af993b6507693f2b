#pragma once

#include "content/MapLocation.h"
#include "content/Segment.h"

#include <optional>

// A web link as written in the message. A link to the map service with readable coordinates
// is a location link with a location; a tap then shows the location screen.
class URLSegment : public Segment {
public:
    explicit URLSegment(QString text);

    Kind kind() const override { return Kind::URL; }
    void setText(const QString& text) override;
    bool isHyperlink() const override { return true; }
    // The text, with "http://" in front when it starts with the www marker (in any case).
    QString url() const override;
    SegmentTap tapAction() const override;

    // The url starts with the map-link prefix (computed once).
    bool isLocationLink() const;
    // The coordinates of a location link: exactly two "%2C"-separated parts that each start with
    // a decimal number, finite and within +-90 degrees latitude and +-180 longitude.
    std::optional<MapLocation> location() const;

private:
    void examine() const;

    mutable std::optional<bool> mapUrl_;
    mutable std::optional<MapLocation> mapLocation_;
};

#pragma once

#include "platform/location/Placemark.h"

#include <QString>

#include <functional>
#include <memory>

class HttpRequest;

// Looks up the address of a position with one HTTP call to the geocoder whose address is the
// user-defaults key "geocoderUrl", "{lat}" and "{lon}" standing for the coordinates. The answer
// is a JSON object whose "display_name" is the address. Cancelling (or destroying) it means the
// callbacks never run.
class ReverseGeocoder {
public:
    static constexpr qint64 kMaxAnswerBytes = 64 * 1024;
    static constexpr double kTimeoutSeconds = 20;

    using Found = std::function<void(ReverseGeocoder*, const Placemark&)>;
    using Failed = std::function<void(ReverseGeocoder*, const QString& error)>;

    ReverseGeocoder(double latitude, double longitude);
    ~ReverseGeocoder();
    ReverseGeocoder(const ReverseGeocoder&) = delete;
    ReverseGeocoder& operator=(const ReverseGeocoder&) = delete;

    static QString urlTemplate();

    void start(Found found, Failed failed);
    void cancel();
    bool isQuerying() const { return request_ != nullptr; }

private:
    double latitude_;
    double longitude_;
    std::unique_ptr<HttpRequest> request_;
};

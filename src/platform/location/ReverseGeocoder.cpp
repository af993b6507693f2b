/*
 * Looks up the address of one position over HTTP and reports through one of two callbacks. start()
 * fills the position into the address template, sends a single request and reads display_name from
 * the JSON answer; whether a problem text was set decides which callback runs. request_ holds the
 * running request, so starting again or cancelling drops it.
 */
#include "platform/location/ReverseGeocoder.h"

#include "platform/core/UserDefaults.h"
#include "platform/net/HttpRequest.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kUrlKey = QStringLiteral("geocoderUrl");
const QString kDefaultUrl =
    QStringLiteral("https://nominatim.openstreetmap.org/reverse?format=jsonv2&lat={lat}&lon={lon}");

} // namespace

ReverseGeocoder::ReverseGeocoder(double latitude, double longitude)
    : latitude_(latitude), longitude_(longitude)
{
}

ReverseGeocoder::~ReverseGeocoder() = default;

QString ReverseGeocoder::urlTemplate()
{
    const QVariant stored = UserDefaults::standardUserDefaults().objectForKey(kUrlKey);
    return stored.isValid() ? stored.toString() : kDefaultUrl;
}

void ReverseGeocoder::start(Found found, Failed failed)
{
    cancel();
    QString address = urlTemplate().trimmed();
    // Fixed notation with six decimals keeps small values out of exponent form: 0.00001 is sent as
    // 0.000010.
    address.replace(QLatin1String("{lat}"), QString::number(latitude_, 'f', 6));
    address.replace(QLatin1String("{lon}"), QString::number(longitude_, 'f', 6));
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    // An empty setting ends here as well, since it has neither host nor scheme; failed then runs
    // before start() returns.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Reported on the caller's turn like an answer would be.
        if (failed)
            failed(this, QStringLiteral("no geocoder address"));
        return;
    }
    request_ = std::make_unique<HttpRequest>(url);
    request_->setMaxBodySize(kMaxAnswerBytes);
    request_->setTimeout(kTimeoutSeconds);
    request_->setHeader("Accept", "application/json");
    const double lat = latitude_;
    const double lon = longitude_;
    request_->start([this, found = std::move(found), failed = std::move(failed), lat,
                     lon](const HttpResponse& response, const std::optional<UrlError>& error) {
        // The request ends with this call; the callbacks may drop this geocoder.
        const std::unique_ptr<HttpRequest> done = std::move(request_);
        QString problem;
        Placemark placemark{lat, lon, QString()};
        if (error) {
            problem = error->description();
        } else if (response.statusCode() != 200) {
            problem =
                QStringLiteral("%1 - %2").arg(QString::number(response.statusCode()), response.statusText());
        } else {
            const QJsonDocument doc = QJsonDocument::fromJson(response.body());
            // A body that is not a JSON object yields an empty object here and so an empty
            // address, which the next test turns into a failure.
            placemark.address =
                doc.object().value(QLatin1String("display_name")).toString().trimmed().left(500);
            if (placemark.address.isEmpty())
                problem = QStringLiteral("no address in the answer");
        }
        if (!problem.isEmpty()) {
            // Both callbacks may be empty functions, and calling an empty std::function would
            // throw.
            if (failed)
                failed(this, problem);
        } else if (found) {
            found(this, placemark);
        }
    });
}

void ReverseGeocoder::cancel()
{
    request_.reset();
}

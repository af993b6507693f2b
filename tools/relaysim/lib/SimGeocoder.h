#pragma once

#include <QByteArray>
#include <QString>

class SimConnection;
struct SimHttpRequest;

// Reverse-geocoder answers at "/geocode/reverse?lat=..&lon=..": a JSON object whose
// "display_name" is the address set for the test, or one made from the coordinates; a status of
// the test's choosing instead.
class SimGeocoder {
public:
    static constexpr const char* kPath = "/geocode/reverse";

    // "http://127.0.0.1:PORT/geocode/reverse?lat={lat}&lon={lon}" for the client's setting.
    static QString urlTemplate(const QString& bootstrapUrl);
    void setAddress(const QString& address) { m_address = address; }
    void setStatus(int status) { m_status = status; }
    int requestCount() const { return m_requests; }
    // Whether the request asked for the geocoder; if so it has been answered.
    bool serve(SimConnection& connection, const SimHttpRequest& request);

private:
    QString m_address;
    int m_status = 200;
    int m_requests = 0;
};

/*
 * Answers reverse-geocoding requests with a canned or made-up address and closes the connection
 * after each one. The status and address set beforehand shape the answer.
 */
#include "SimGeocoder.h"

#include "SimConnection.h"
#include "SimHttp.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

QString SimGeocoder::urlTemplate(const QString& bootstrapUrl)
{
    // The braces stay in the text as placeholders for the client to fill in.
    return bootstrapUrl + QLatin1String(kPath) + QStringLiteral("?lat={lat}&lon={lon}");
}

bool SimGeocoder::serve(SimConnection& connection, const SimHttpRequest& request)
{
    const QList<QByteArray> parts = request.path.split('?');
    if (request.method != "GET" || parts.constFirst() != kPath)
        return false;
    // Counted whatever the status, so answers set to fail are included.
    ++m_requests;
    const QUrlQuery query(QString::fromUtf8(parts.size() > 1 ? parts.at(1) : QByteArray()));
    QJsonObject answer;
    // The coordinates go back as the text received, as JSON strings and not numbers; without a
    // query they are empty.
    answer.insert(QStringLiteral("lat"), query.queryItemValue(QStringLiteral("lat")));
    answer.insert(QStringLiteral("lon"), query.queryItemValue(QStringLiteral("lon")));
    // For lat=1.5 and lon=2 the made-up name is "Near 1.5, 2".
    answer.insert(QStringLiteral("display_name"), m_address.isEmpty()
                                                      ? QStringLiteral("Near %1, %2")
                                                            .arg(query.queryItemValue(QStringLiteral("lat")),
                                                                 query.queryItemValue(QStringLiteral("lon")))
                                                      : m_address);
    const QByteArray body =
        m_status == 200 ? QJsonDocument(answer).toJson(QJsonDocument::Compact) : QByteArray();
    connection.write(SimHttp::response(m_status, {{"Content-Type", "application/json"}}, body, false));
    connection.close();
    return true;
}

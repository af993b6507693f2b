#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>

// One HTTP/1.1 request as the relay's call endpoint and file links need it.
struct SimHttpRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    bool keepAlive = true;
};

// A minimal HTTP/1.1 server side: requests with a Content-Length body (no chunked uploads),
// persistent connections, answers with a Content-Length.
class SimHttp {
public:
    enum class Result { NeedMore, Request, Bad };

    static constexpr qsizetype kMaxHeader = 16 * 1024;
    static constexpr qsizetype kMaxBody = 32 * 1024 * 1024;

    // On Request the request's bytes are removed from the buffer. Bad sets the status to answer.
    static Result read(QByteArray& buffer, SimHttpRequest& request, int* badStatus);

    // Whether the first bytes of a connection can start an HTTP request (so far).
    static bool looksLikeRequest(const QByteArray& start);

    static QByteArray response(int status, const QList<QPair<QByteArray, QByteArray>>& headers,
                               const QByteArray& body, bool keepAlive);
    static QByteArray reasonPhrase(int status);
};

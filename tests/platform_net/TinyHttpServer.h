#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <utility>

// A minimal HTTP/1.1 server on an ephemeral loopback port: it parses each request (headers and a
// Content-Length body) and hands it to the test's handler, which answers on the socket or not.
class TinyHttpServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    using Handler = std::function<void(const Request&, QTcpSocket*)>;

    explicit TinyHttpServer(Handler handler);

    quint16 port() const { return server_.serverPort(); }
    QByteArray baseUrl() const;
    const QList<Request>& requests() const { return requests_; }

    static void respond(QTcpSocket* socket, int status, const QByteArray& reason,
                        const QList<std::pair<QByteArray, QByteArray>>& headers, const QByteArray& body);

private:
    void onReadable(QTcpSocket* socket);

    Handler handler_;
    QList<Request> requests_;
    QHash<QTcpSocket*, QByteArray> pending_;
    // Last, so that its sockets go while the rest is still there.
    QTcpServer server_;
};

/*
 * Collects the bytes of each loopback connection until a whole request has arrived, then logs it
 * in requests_ and passes it to handler_. One read may complete several requests or none, so
 * onReadable() loops over the buffer and keeps the rest in pending_ for the next readyRead.
 * respond() stands apart from this path: it is there for a handler to call with the socket it was
 * given.
 */
#include "TinyHttpServer.h"

TinyHttpServer::TinyHttpServer(Handler handler) : handler_(std::move(handler))
{
    // No port is given, so the system picks a free one and baseUrl() has to ask for it.
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                pending_.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

QByteArray TinyHttpServer::baseUrl() const
{
    return "http://127.0.0.1:" + QByteArray::number(port());
}

void TinyHttpServer::onReadable(QTcpSocket* socket)
{
    // The handler may close the socket, so the buffer is kept apart until the end.
    const QPointer<QTcpSocket> alive(socket);
    // take() also removes the entry, so the early return below leaves nothing stored for a closed
    // socket.
    QByteArray buffer = pending_.take(socket) + socket->readAll();
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            break;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // The 4 is the blank line's "\r\n\r\n": with end at 40 and a length of 5, 49 bytes are
        // needed. A break here has removed nothing, so the head is parsed again with the next
        // read.
        if (buffer.size() < end + 4 + length)
            break;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        requests_.append(request);
        handler_(request, socket);
        if (alive.isNull() || socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
    if (!alive.isNull() && socket->state() == QAbstractSocket::ConnectedState)
        pending_.insert(socket, buffer);
}

void TinyHttpServer::respond(QTcpSocket* socket, int status, const QByteArray& reason,
                             const QList<std::pair<QByteArray, QByteArray>>& headers, const QByteArray& body)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : headers) {
        head += name + ": " + value + "\r\n";
        hasLength = hasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
    }
    if (!hasLength)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    socket->write(head + "\r\n" + body);
}

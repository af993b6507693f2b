#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

// A loopback web server that answers every request, once its header has arrived, with the same
// bytes as written here and then closes the connection; so a test can say exactly what the
// answer claims and what it holds.
class LinkServer : public QObject {
public:
    LinkServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
            }
        });
    }

    // A complete answer: status line, length and type headers, body.
    static QByteArray answer(int status, const QByteArray& reason, const QByteArray& body,
                             qsizetype claimedLength = -1)
    {
        const qsizetype length = claimedLength < 0 ? body.size() : claimedLength;
        return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
               "\r\nContent-Length: " + QByteArray::number(length) +
               "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n" + body;
    }

    void setAnswer(const QByteArray& raw) { answer_ = raw; }
    QString url(const QString& path = QStringLiteral("/files/1")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    int requestCount() const { return requests_; }

private:
    void onReadable(QTcpSocket* socket)
    {
        QByteArray& seen = pending_[socket];
        seen += socket->readAll();
        if (!seen.contains("\r\n\r\n"))
            return;
        pending_.remove(socket);
        ++requests_;
        socket->write(answer_);
        socket->disconnectFromHost();
    }

    QByteArray answer_;
    QHash<QTcpSocket*, QByteArray> pending_;
    int requests_ = 0;
    QTcpServer server_;
};

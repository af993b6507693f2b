#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// One call as the simulator received it.
struct SimCall {
    enum class Transport { Socket, Http, FileChannel };

    QString name{};
    QMap<QString, QString> params{}; // everything but "call" and the random "_r_" prefix
    QString token{};                 // the "token" parameter (also in params)
    Transport transport = Transport::Socket;
    int requestId = -1; // the frame's "reqid"; -1 over HTTP
    bool enciphered = true;
    QByteArray plainBody{}; // the query text as it arrived, after deciphering
    quint64 connection = 0; // id of the connection it came on

    QString param(const QString& key) const { return params.value(key); }
    bool has(const QString& key) const { return params.contains(key); }
};

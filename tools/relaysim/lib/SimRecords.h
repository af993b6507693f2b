#pragma once

#include <QByteArray>
#include <QString>

// A message the simulator accepted from a client.
struct SimDelivery {
    QString account{}; // sender's own account key
    QString to{};      // contact user name (resource removed), empty for a room
    QString room{};
    QString body{};
    QString msgId{};
};

// A file a client uploaded on a file channel.
struct SimReceivedFile {
    QString account{};
    QString to{}; // contact, empty for a room upload
    QString room{};
    QString fileName{};
    QByteArray data{};
    bool byLink = false;
    QString url{}; // where the link serves it, by link only
};

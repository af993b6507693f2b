#pragma once

#include "SimReplyTo.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <optional>

struct SimStanza {
    int id = 0;
    QByteArray xml; // UTF-8: a backlog of many thousand stanzas is held at half the size
};

// One client session: its token, signed-on accounts, the callback stanzas not yet acknowledged
// and the listen call waiting for them. It outlives its socket for the session timeout.
class SimSession {
public:
    QString token;
    bool zip = false;
    int timeoutSeconds = 1200;
    QStringList accounts; // keys, in sign-on order
    QList<SimStanza> stanzas;
    int nextStanzaId = 1;
    std::optional<SimReplyTo> pendingListen;
    QList<QPointer<SimConnection>> connections; // session sockets that made calls with the token
    QTimer heartbeat;
    QTimer expiry;
    bool deliveryScheduled = false;
    bool detached = false;
    int acknowledged = 0; // the last stanza id a listen acknowledged

    // Drops what the client has acknowledged.
    void acknowledge(int lastStanza)
    {
        acknowledged = std::max(acknowledged, lastStanza);
        stanzas.removeIf([lastStanza](const SimStanza& s) { return s.id <= lastStanza; });
    }
    bool hasLiveSocket() const
    {
        for (const auto& c : connections) {
            if (c && c->isOpen() && !c->isFileChannel)
                return true;
        }
        return false;
    }
    SimConnection* socket() const
    {
        if (pendingListen && pendingListen->connection && pendingListen->connection->isOpen())
            return pendingListen->connection;
        for (auto it = connections.crbegin(); it != connections.crend(); ++it) {
            if (*it && (*it)->isOpen() && !(*it)->isFileChannel)
                return *it;
        }
        return nullptr;
    }
};

#pragma once

#include "SimScenario.h"

// An account of the simulated services as it stands now.
struct SimAccountState {
    SimAccount def;  // roster and settings, changed by the client's calls
    QString session; // token of the session it is signed on in; empty when offline
    QString mode = QStringLiteral("offline");
    QString status;
    quint64 generation = 0; // grows at every sign-on, so scripts of an earlier one stop
    QStringList offlineMessages;
    QStringList addRequests; // users waiting for an answer to their contact request

    bool isOnline() const { return !session.isEmpty(); }
    QString key() const { return def.key(); }

    SimContact* contact(const QString& user)
    {
        for (SimContact& c : def.contacts) {
            if (c.user.compare(user, Qt::CaseInsensitive) == 0)
                return &c;
        }
        return nullptr;
    }
};

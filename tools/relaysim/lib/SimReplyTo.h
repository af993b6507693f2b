#pragma once

#include "SimConnection.h"
#include "SimFault.h"

#include <QPointer>

#include <optional>

// Where and how the answer to one call goes.
struct SimReplyTo {
    QPointer<SimConnection> connection;
    int requestId = -1;
    bool http = false;
    bool keepAlive = true;
    bool plain = false; // the call came unenciphered, so its answer goes plain
    QString token;      // the session whose compression applies
    QString call;
    std::optional<SimFault> fault;
};

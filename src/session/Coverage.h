#pragma once

#include "platform/net/Reachability.h"

#include <QString>

// Whether the relay server's host can be reached from here before anything is sent to it. The
// socket and HTTP transports check their host with it; the session offers the same checks.
class Coverage {
public:
    // The text after "://" when present, cut before the first "/" or ":"; an IPv6 address in
    // brackets without them, and a bare IPv6 address (a socket's host) whole.
    static QString hostNameFromUrl(const QString& url);
    // Reachable, and either over a cellular route or without a connection to be made first.
    static bool isReachableWithoutRequiringConnection(Reachability::Flags flags);
    // No host name gives false; flags that cannot be read give false.
    static bool isCoverageAvailableToUrl(const QString& url);
    // Raises OutOfCoverageException when the host cannot be reached.
    static void validateCoverageIsAvailableToUrl(const QString& url);
};

#pragma once

#include "platform/net/ReachabilityProvider.h"

// The desktop's answer: loopback hosts are always reachable; others are unless the system's
// network information reports the machine offline. Without a network-information backend every
// host counts as reachable, so that the connection attempt itself decides.
class SystemReachabilityProvider : public ReachabilityProvider {
    Q_OBJECT
public:
    std::optional<quint32> flagsForHost(const QString& host) override;

    static bool isLoopbackHost(const QString& host);

private:
    bool loadBackend();

    bool loadTried_ = false;
    bool loaded_ = false;
};

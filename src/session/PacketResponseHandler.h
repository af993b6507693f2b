#pragma once

#include <memory>

class Packet;
class ZWError;

// Receives the end of one call: its answer or its failure (time-out, transport error), once.
class PacketResponseHandler {
public:
    virtual ~PacketResponseHandler() = default;

    // How long the call may wait for its answer, in seconds.
    virtual double timeoutSecs() const = 0;
    virtual void packetResponseReceived(const std::shared_ptr<Packet>& packet) = 0;
    virtual void errorOccurred(const std::shared_ptr<ZWError>& error) = 0;
};

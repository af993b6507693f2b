#pragma once

#include <cstdint>
#include <memory>

class Packet;
class PacketCollector;

// What lists collectors (a socket connection): a collector that has finished asks to be removed.
class PacketCollectorOwner {
public:
    virtual ~PacketCollectorOwner() = default;
    virtual void removePacketCollector(const std::shared_ptr<PacketCollector>& collector) = 0;
};

// Waits for the answer to one request id.
class PacketCollector {
public:
    virtual ~PacketCollector() = default;

    // Takes the packet when it answers this collector's request; answers whether it did.
    virtual bool tryToConsumePacket(const std::shared_ptr<Packet>& packet) = 0;
    virtual std::int32_t requestId() const = 0;
    // The owner is not kept alive by the collector.
    virtual void setOwner(std::weak_ptr<PacketCollectorOwner> owner) = 0;

    // Collectors are equal when they wait for the same request id; the hash is that id.
    bool isEqual(const PacketCollector& other) const { return requestId() == other.requestId(); }
    std::size_t hash() const { return static_cast<std::size_t>(static_cast<std::uint32_t>(requestId())); }
};

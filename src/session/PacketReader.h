#pragma once

#include "session/Packet.h"

#include <QByteArrayView>

#include <memory>

// Cuts answer frames from the front of the bytes a socket has received and not yet consumed. It
// keeps no state between calls: the caller keeps the unconsumed bytes and drops the consumed ones.
class PacketReader {
public:
    virtual ~PacketReader() = default;

    // Answers false (nothing consumed) while the bytes hold no whole frame. Answers true with the
    // packet and its frame length consumed, or true without a packet for bytes that are no frame
    // (a wrong magic: 2 bytes consumed, one error line). Raises NetworkException as soon as a
    // frame announces a body above maxBodyLength(), before any of it is buffered: the stream is
    // then unusable and the socket closes with an error.
    virtual bool readPacket(QByteArrayView bytes, std::shared_ptr<Packet>& packet, qsizetype& bytesConsumed);
    // Whether the socket closes when a read consumed bytes without producing a packet.
    virtual bool shouldCloseOnNoPacket() const { return true; }

    // The largest body a frame may announce. A negative value counts as 0.
    static constexpr qsizetype kDefaultMaxBodyLength = 32 * 1024 * 1024;
    static void setMaxBodyLength(qsizetype bytes);
    static qsizetype maxBodyLength();

    static constexpr qsizetype kFrameOverhead = 8;
};

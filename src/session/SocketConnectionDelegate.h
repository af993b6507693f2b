#pragma once

#include <memory>

class Packet;
class SocketConnection;

// What a socket connection tells its owner (the session, or a file channel). Every operation is
// optional: the defaults do nothing. Calls come from the main run loop, from inside the
// connection's own event handling; the connection stays alive while they run.
class SocketConnectionDelegate {
public:
    virtual ~SocketConnectionDelegate() = default;

    // The connection was closed before it ever opened (refused, unreachable, closed early).
    virtual void connectionDidFailOpening(SocketConnection& connection) { (void)connection; }
    virtual void connectionDidOpen(SocketConnection& connection) { (void)connection; }
    // An open connection was closed (stream error, end of stream, bad frame, silent listen, close()).
    virtual void connectionDidClose(SocketConnection& connection) { (void)connection; }
    // The answer to the outstanding listen call. The next listen goes out when this returns.
    virtual void connectionDidReceiveCallbackPacket(SocketConnection& connection,
                                                    const std::shared_ptr<Packet>& packet)
    {
        (void)connection;
        (void)packet;
    }
};

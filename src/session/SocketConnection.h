#pragma once

#include "platform/core/Lifetime.h"
#include "platform/net/SocketStream.h"
#include "platform/net/StreamError.h"
#include "session/PacketCollector.h"
#include "session/QueryString.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class Packet;
class PacketReader;
class PacketRequest;
class PacketResponseHandler;
class ResponsePacketCollector;
class SocketConnectionDelegate;
class Timer;
class WriteBuffer;

// One TCP connection to the relay server. It writes request frames from a queue, cuts answer
// frames from what it reads, hands each answer to the collector waiting for its request id, and
// on the session socket keeps one "listen" long poll outstanding: the listen answer goes to the
// delegate and the next listen follows at once. A keep-alive timer re-sends a listen the server
// left unanswered too long and closes the connection when an immediate listen stays unanswered;
// an answer whose bytes are still coming in is not taken for silence.
//
// File channels use the same class without listen calls and with their own frame reader.
//
// Everything runs on the main run loop. A connection is shared: its owner holds it, and it keeps
// itself alive while it handles an event and until the run-loop turn after close(). Destroying it
// closes it without telling the delegate.
class SocketConnection : public PacketCollectorOwner, public std::enable_shared_from_this<SocketConnection> {
public:
    static constexpr double kImmediateListenTimeout = 5.0;
    static constexpr double kListenKeepAlive = 120.0;
    static constexpr qint64 kReadChunk = 1024;
    // Bytes read before they are handed to the packet reader, even while more are waiting.
    static constexpr qsizetype kProcessThreshold = 256 * 1024;

    // The session socket. Raises OutOfCoverageException when the host cannot be reached and
    // NetworkException when the streams do not open; none when they cannot be made (no host, a
    // port outside 1..65535). Opening goes on on the run loop: the delegate hears of its outcome.
    static std::shared_ptr<SocketConnection> create(const QString& host, int port, const QString& token,
                                                    std::int32_t startStanzaId);
    // A file channel: tied to the session by the session token, no listen calls (the transfer
    // token, when there is one, goes as a parameter of the channel's call).
    static std::shared_ptr<SocketConnection> createFileTransferConnection(const QString& host, int port,
                                                                          const QString& token);
    // A new session socket that continues an old one: the same host, port, token and stanza
    // position, the request-id counter, the pending listen id and the collectors of the calls
    // already written, which go on waiting here. Calls the old one had not completely written are
    // written here in full, under their request ids. Raises and answers none as create() does; the old
    // connection then keeps everything.
    static std::shared_ptr<SocketConnection> createWithReconnect(SocketConnection& old);

    ~SocketConnection() override;
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    // Not owned; set it to none before the delegate goes away.
    void setDelegate(SocketConnectionDelegate* delegate) { delegate_ = delegate; }
    SocketConnectionDelegate* delegate() const { return delegate_; }

    // Sends one call: "call" and (with a token) "token" are added. The handler, when given, gets
    // the answer or the failure once the last byte is written; a call without one has its answer
    // logged as unhandled. Answers the call's request id. Raises NetworkException "Unable to send
    // call NAME" when the connection is not open or is closing.
    std::int32_t call(const QString& callName, CallParameters params,
                      std::shared_ptr<PacketResponseHandler> callback, bool forceEncrypt = false);
    // Appends raw bytes (file data) to the write queue; false when the connection cannot take them.
    bool queueWrite(std::shared_ptr<WriteBuffer> buffer);
    // Sends a listen call now that the server answers at once.
    void sendImmediateCallback();
    // The listen after the answer being handled waits for releaseListen(): the server drops the
    // stanzas a listen acknowledges, so they must be in the client's hands first.
    void holdListen() { listenHeld_ = true; }
    void releaseListen();
    void removePacketCollector(const std::shared_ptr<PacketCollector>& collector) override;
    void setPacketReader(std::shared_ptr<PacketReader> reader);
    const std::shared_ptr<PacketReader>& packetReader() const { return packetReader_; }
    // Closes once: the streams go, the delegate hears connectionDidClose (or
    // connectionDidFailOpening when it never opened). Collectors stay for a reconnection.
    void close();

    bool isOpened() const { return opened_ > 2; }
    bool isValid() const { return isOpened() && !closing_; }
    bool isClosing() const { return closing_; }
    const QString& host() const { return host_; }
    int port() const { return port_; }
    const QString& sessionToken() const { return sessionToken_; }
    std::int32_t lastStanzaId() const { return lastStanzaId_; }
    // The stanza position the last listen answer moved on from: what its listen acknowledged.
    std::int32_t stanzaIdBeforeAnswer() const { return stanzaIdBeforeAnswer_; }
    // Puts the stanza position back, so that the next listen does not acknowledge what an answer
    // held and the server sends it again.
    void rewindStanzaId(std::int32_t stanzaId) { lastStanzaId_ = stanzaId; }
    std::int32_t nextRequestId() const { return nextRequestId_; }
    std::int32_t pendingCallbackId() const { return pendingCallbackId_; }
    bool isPrimaryConnection() const { return primaryConnection_; }
    // Set by a stream error, a failed write, an unanswered immediate listen or a failure while
    // handling an event (domain and code -1); not by an end of stream, a bad frame or close().
    bool hasStreamError() const { return streamError_.has_value(); }
    const std::optional<StreamError>& streamError() const { return streamError_; }
    std::vector<std::shared_ptr<PacketCollector>> packetCollectors() const { return packetCollectors_; }
    // Bytes queued and not yet handed to the stream, listen calls included.
    qsizetype pendingWriteBytes() const;
    // A keep-alive check waits on the listen in flight (tests look instead of outwaiting it).
    bool isKeepAliveCheckArmed() const;

    // How long an immediate listen may wait for its answer and a listen for any answer before
    // one is re-sent; process-wide, for connections made afterwards too. Values not above 0
    // restore the defaults.
    static void setKeepAliveIntervals(double immediateSeconds, double listenSeconds);
    static double immediateListenTimeout();
    static double listenKeepAlive();

    // Caps the bytes one write hands to the stream (tests see partial writes); 0 lifts the cap.
    void setWriteChunkLimit(qint64 bytes);

    // Session sockets (not file channels) of this process whose streams are open or opening.
    static int openSessionSocketCount();

private:
    SocketConnection(const QString& host, int port, const QString& token, std::int32_t startStanzaId);
    static std::shared_ptr<SocketConnection> make(const QString& host, int port, const QString& token,
                                                  std::int32_t startStanzaId, bool primary);

    void openStreams();
    void handleEvent(SocketStream::Side side, SocketStream::Event event);
    void dispatchEvent(SocketStream::Side side, SocketStream::Event event);
    void countOpening();
    void initializeOpenConnection();
    void readAvailable();
    void processReadBuffer();
    void handlePacket(const std::shared_ptr<Packet>& packet);
    std::shared_ptr<PacketRequest>
    makeCallRequest(CallParameters params, std::shared_ptr<PacketResponseHandler> callback, bool noEncrypt);
    bool queueRequest(const std::shared_ptr<PacketRequest>& request, bool isListen);
    void writeQueued();
    bool isAbandoned(const WriteBuffer& buffer) const;
    void onCallWriteComplete(PacketRequest& request);
    void onCallbackWriteCompleted(PacketRequest& request, bool immediate);
    void armKeepAliveCheck(bool immediate);
    void keepAliveTimerFired(bool immediate);
    void stopKeepAliveTimer();
    void sendCallback();
    CallParameters callbackParameters() const;
    void holdUnwrittenCalls();
    void closeStreams();

    std::unique_ptr<SocketStream> stream_;
    SocketConnectionDelegate* delegate_ = nullptr;
    int opened_ = 0;
    bool closing_ = false;
    QString host_;
    int port_ = 0;
    std::optional<StreamError> streamError_;
    QByteArray readStreamBuffer_;
    std::deque<std::shared_ptr<WriteBuffer>> writeStreamQueue_;
    bool primaryConnection_ = true;
    std::int32_t pendingCallbackId_ = 0;
    std::vector<std::shared_ptr<PacketCollector>> packetCollectors_;
    // Collectors of calls that were queued but not completely written when a connection closed:
    // they time out unless a reconnection writes the call; by request id.
    QHash<std::int32_t, std::shared_ptr<ResponsePacketCollector>> unwrittenCollectors_;
    std::int32_t lastStanzaId_ = 0;
    std::int32_t stanzaIdBeforeAnswer_ = 0;
    std::int32_t nextRequestId_ = 1;
    QString sessionToken_;
    std::shared_ptr<Timer> keepAliveTimer_;
    std::shared_ptr<PacketReader> packetReader_;
    bool callbackImmediateReturn_ = false;
    bool listenHeld_ = false;
    // Bytes came in since the keep-alive check was armed.
    bool bytesSinceKeepAliveArmed_ = false;
    bool virginConnection_ = false;
    qint64 writeChunkLimit_ = 0;
    bool countedAsSessionSocket_ = false;
    Lifetime lifetime_;
};

#pragma once

#include "platform/core/Lifetime.h"
#include "session/PacketResponseHandler.h"
#include "session/QueryString.h"
#include "session/SocketConnectionDelegate.h"

#include <QString>

#include <memory>

class FileTransfer;
class FileTransferRegistry;
class Packet;
class Parser;
class SocketConnection;
class Timer;
class ZWError;

// What both kinds of file channel share: a socket of its own to the session's host and port,
// tied to the session by its token, that moves one transfer's bytes. A channel keeps itself
// alive from its start until its socket has closed, lists its transfer as in flight, fails the
// transfer when no byte moves within the start-up time, and answers its one call's end.
class FileTransferChannel : public SocketConnectionDelegate,
                            public PacketResponseHandler,
                            public std::enable_shared_from_this<FileTransferChannel> {
public:
    static constexpr double kStartupTimeout = 20.0;
    static constexpr double kCallTimeout = 300.0;

    ~FileTransferChannel() override;
    FileTransferChannel(const FileTransferChannel&) = delete;
    FileTransferChannel& operator=(const FileTransferChannel&) = delete;

    const QString& host() const { return host_; }
    int port() const { return port_; }
    const QString& sessionToken() const { return sessionToken_; }
    // None once the channel has let its socket go.
    const std::shared_ptr<SocketConnection>& socket() const { return socket_; }
    const std::shared_ptr<FileTransfer>& fileTransfer() const { return fileTransfer_; }
    bool isSocketActivityTimerRunning() const;
    // True from the socket's close on: the channel has let itself go.
    bool isFinished() const { return finished_; }

    double timeoutSecs() const override { return callTimeout(); }

    void connectionDidFailOpening(SocketConnection& connection) override;
    void connectionDidReceiveCallbackPacket(SocketConnection& connection,
                                            const std::shared_ptr<Packet>& packet) override;

    // A parser on the begin of the answer's one element inside a "success" body. Raises
    // XmlParsingException for an empty, failed or differently shaped answer.
    static std::unique_ptr<Parser> openAnswerElement(const Packet& packet, const char* element);

    // How long a channel waits for its first bytes and its call for its answer; process-wide,
    // for channels started afterwards. Values not above 0 restore the defaults.
    static void setTimeouts(double startupSeconds, double callSeconds);
    static double startupTimeout();
    static double callTimeout();

protected:
    FileTransferChannel(const char* className, std::shared_ptr<FileTransfer> transfer, const QString& host,
                        int port, const QString& sessionToken);

    // Makes and opens the socket and lists the transfer. Raises what the socket raises, and
    // NetworkException when no socket can be made.
    void start(FileTransferRegistry* registry);
    // "call" on the channel's socket with this channel as handler.
    void sendCall(const QString& callName, CallParameters params);
    void startSocketActivityTimer();
    void stopSocketActivityTimer();
    // Fails the transfer keeping its bytes done, logs the reason, closes the socket.
    void fail(const QString& reason);
    void closeSocket();
    // The socket has closed: the channel keeps itself no longer.
    void letGo();
    void logInfo(const QString& text) const;
    void logError(const QString& text) const;
    bool isTransferRunning() const;
    static QString errorText(const std::shared_ptr<ZWError>& error);

    virtual void onSocketActivityTimeout() = 0;

private:
    const char* className_;
    QString host_;
    int port_;
    QString sessionToken_;
    std::shared_ptr<SocketConnection> socket_;
    std::shared_ptr<FileTransfer> fileTransfer_;
    std::shared_ptr<Timer> socketActivityTimer_;
    std::shared_ptr<FileTransferChannel> self_;
    bool finished_ = false;
    Lifetime lifetime_;
};

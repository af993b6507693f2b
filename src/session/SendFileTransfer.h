#pragma once

#include "session/FileTransferChannel.h"
#include "session/WriteBuffer.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

class QIODevice;

// Sends one outgoing transfer's file on a channel of its own: "sendfile" under the accepted
// offer's transfer token, or, without one, by link (the server answers the address it keeps the
// file under). The file is read from disk in pieces as the socket takes it.
class SendFileTransfer : public FileTransferChannel, public WriteBuffer {
public:
    // The bytes read from the file at a time.
    static constexpr qsizetype kWindow = 256 * 1024;

    // Starts the channel: a transfer without a token goes by link. Raises what the socket
    // raises when it cannot be made; the registry may be none.
    static std::shared_ptr<SendFileTransfer>
    initWithFileTransfer(const std::shared_ptr<FileTransfer>& transfer, const QString& host, int port,
                         const QString& sessionToken, FileTransferRegistry* sendMessageQueue);
    // A channel that is never started and has no socket: what a socket would hand it goes to its
    // reader and answer methods directly.
    static std::shared_ptr<SendFileTransfer> withoutSocket(const std::shared_ptr<FileTransfer>& transfer);
    ~SendFileTransfer() override;

    void connectionDidOpen(SocketConnection& connection) override;
    void connectionDidClose(SocketConnection& connection) override;

    void packetResponseReceived(const std::shared_ptr<Packet>& packet) override;
    void errorOccurred(const std::shared_ptr<ZWError>& error) override;

    // The piece of the file read last (the file is never held whole).
    QByteArray buffer() const override { return window_; }
    qsizetype offset() const override { return offset_; }
    // Progress: stops the start-up timer and reports the bytes written.
    void setOffset(qsizetype offset) override;
    void writeCompleted() override;
    qsizetype remaining() const override;
    QByteArrayView pendingBytes() override;

protected:
    void onSocketActivityTimeout() override;

private:
    SendFileTransfer(const std::shared_ptr<FileTransfer>& transfer, const QString& host, int port,
                     const QString& sessionToken);

    CallParameters sendFileParameters() const;
    void readAnswer(const Packet& packet);

    std::int32_t offset_ = 0;
    std::unique_ptr<QIODevice> reader_;
    QByteArray window_;
    qsizetype windowStart_ = 0;
};

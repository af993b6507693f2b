#pragma once

#include "session/FileTransferChannel.h"
#include "session/PacketReader.h"

#include <memory>

// Receives an accepted offer on a channel of its own: "receivefile", then the file's raw bytes
// (at most the announced length, written to disk as they come), then the call's framed answer.
// A channel that ends before its answer, or whose answer is no success, fails its transfer.
class ReceiveFileTransfer : public FileTransferChannel, public PacketReader {
public:
    // Starts the channel. Raises what the socket raises when it cannot be made; the registry may
    // be none.
    static std::shared_ptr<ReceiveFileTransfer>
    initWithFileTransfer(const std::shared_ptr<FileTransfer>& transfer, const QString& host, int port,
                         const QString& sessionToken, FileTransferRegistry* sendMessageQueue);
    // A channel that is never started and has no socket: what a socket would hand it goes to its
    // reader and answer methods directly.
    static std::shared_ptr<ReceiveFileTransfer> withoutSocket(const std::shared_ptr<FileTransfer>& transfer);
    ~ReceiveFileTransfer() override;

    // True once the whole file has arrived and frames are read again.
    bool inDefaultPacketMode() const { return inDefaultPacketMode_; }

    void connectionDidOpen(SocketConnection& connection) override;
    void connectionDidClose(SocketConnection& connection) override;

    void packetResponseReceived(const std::shared_ptr<Packet>& packet) override;
    void errorOccurred(const std::shared_ptr<ZWError>& error) override;

    bool readPacket(QByteArrayView bytes, std::shared_ptr<Packet>& packet, qsizetype& bytesConsumed) override;
    bool shouldCloseOnNoPacket() const override;

protected:
    void onSocketActivityTimeout() override;

private:
    ReceiveFileTransfer(const std::shared_ptr<FileTransfer>& transfer, const QString& host, int port,
                        const QString& sessionToken);

    bool inDefaultPacketMode_ = false;
};

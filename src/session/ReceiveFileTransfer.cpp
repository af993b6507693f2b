/*
 * Drives one incoming file over its own socket: connectionDidOpen sends the call, readPacket
 * passes raw bytes to the transfer and then switches to framed packets, and packetResponseReceived
 * settles the result. These steps share the FileTransfer, whose state and completed length decide
 * what the next bytes mean. Bytes that cannot be kept, a bad answer, a timeout and an early close
 * all end in a failed transfer.
 */
#include "session/ReceiveFileTransfer.h"

#include "foundation/Log.h"
#include "model/FileTransfer.h"
#include "model/UserAccount.h"
#include "session/LogCurrentException.h"
#include "session/Packet.h"
#include "session/SocketConnection.h"
#include "session/ZWError.h"

ReceiveFileTransfer::ReceiveFileTransfer(const std::shared_ptr<FileTransfer>& transfer, const QString& host,
                                         int port, const QString& sessionToken)
    : FileTransferChannel("ReceiveFileTransfer", transfer, host, port, sessionToken)
{
}

ReceiveFileTransfer::~ReceiveFileTransfer() = default;

std::shared_ptr<ReceiveFileTransfer>
ReceiveFileTransfer::withoutSocket(const std::shared_ptr<FileTransfer>& transfer)
{
    return std::shared_ptr<ReceiveFileTransfer>(new ReceiveFileTransfer(transfer, QString(), 0, QString()));
}

std::shared_ptr<ReceiveFileTransfer>
ReceiveFileTransfer::initWithFileTransfer(const std::shared_ptr<FileTransfer>& transfer, const QString& host,
                                          int port, const QString& sessionToken,
                                          FileTransferRegistry* sendMessageQueue)
{
    std::shared_ptr<ReceiveFileTransfer> channel(new ReceiveFileTransfer(transfer, host, port, sessionToken));
    channel->start(sendMessageQueue);
    // start() comes first because the reader is set on the channel's socket, and a channel that
    // was never started has none.
    channel->socket()->setPacketReader(channel);
    return channel;
}

void ReceiveFileTransfer::connectionDidOpen(SocketConnection&)
{
    logInfo(QStringLiteral("file transfer connection opened"));
    const FileTransfer& transfer = *fileTransfer();
    CallParameters params;
    params.insert(QStringLiteral("transfertoken"), transfer.transferToken());
    if (transfer.userAccount())
        params.insert(QStringLiteral("account"), transfer.userAccount()->key());
    params.insert(QStringLiteral("contact"), transfer.buddyUsername());
    sendCall(QStringLiteral("receivefile"), std::move(params));
    // readPacket refuses raw bytes unless the transfer counts as running, so this state has to be
    // set before the first bytes are read.
    fileTransfer()->updateState(FileTransfer::StateTransferring, 0);
    startSocketActivityTimer();
}

bool ReceiveFileTransfer::readPacket(QByteArrayView bytes, std::shared_ptr<Packet>& packet,
                                     qsizetype& bytesConsumed)
{
    // connectionDidOpen starts this timer; the arrival of bytes ends that wait.
    stopSocketActivityTimer();
    FileTransfer& transfer = *fileTransfer();
    if (!inDefaultPacketMode_ && !isTransferRunning()) {
        // Failed already (bytes that arrive while the channel closes): nothing more is taken.
        packet.reset();
        bytesConsumed = 0;
        return false;
    }
    // With 8 of 10 bytes stored and 5 arriving, the transfer takes 2 and bytesConsumed is 2; the
    // other 3 belong to the answer's frame and are read in packet mode. A file of length 0 skips
    // this branch and goes straight to the answer.
    if (!inDefaultPacketMode_ && transfer.completedLength() < transfer.length()) {
        packet.reset();
        bytesConsumed = transfer.appendDataForReceiving(bytes);
        // The transfer's state, not the returned count, tells whether the bytes were kept, so it
        // is checked after each append.
        if (transfer.state() == FileTransfer::StateFailed) {
            // The bytes could not be kept: the file cannot be completed.
            closeSocket();
            bytesConsumed = 0;
            return false;
        }
        // True with a null packet: bytes were taken, but they were file content and not a frame.
        return true;
    }
    // The switch is one-way. Later calls consult neither the lengths nor the running check above.
    inDefaultPacketMode_ = true;
    return PacketReader::readPacket(bytes, packet, bytesConsumed);
}

// During the raw phase readPacket yields no packet although all is well, so a missing packet must
// not close the connection until frames are read again.
bool ReceiveFileTransfer::shouldCloseOnNoPacket() const
{
    return inDefaultPacketMode_ && PacketReader::shouldCloseOnNoPacket();
}

void ReceiveFileTransfer::packetResponseReceived(const std::shared_ptr<Packet>& packet)
{
    // An unsuccessful call result arrives as an exception. It is turned into a failed transfer
    // here and does not travel on to the caller.
    try {
        packet->assertCallResultIsSuccessful();
    } catch (...) {
        logCurrentException(QStringLiteral("file transfer answer failed"));
        fail(QStringLiteral("file transfer refused by the server"));
        return;
    }
    if (fileTransfer()->completedLength() < fileTransfer()->length()) {
        // A success before the whole file is no success.
        fail(QStringLiteral("file transfer answered before the whole file arrived"));
        return;
    }
    // Done is recorded before the socket closes, because connectionDidClose fails a transfer that
    // still counts as running.
    fileTransfer()->updateState(FileTransfer::StateDone, fileTransfer()->length());
    logInfo(QStringLiteral("file transfer is complete"));
    stopSocketActivityTimer();
    // The channel's one call is over; its socket is not left for the server to close.
    closeSocket();
}

void ReceiveFileTransfer::errorOccurred(const std::shared_ptr<ZWError>& error)
{
    // An error that comes after the end must not overwrite the outcome already reached.
    if (isFinished())
        return;
    fail(QStringLiteral("file transfer error occurred: %1").arg(errorText(error)));
}

void ReceiveFileTransfer::onSocketActivityTimeout()
{
    // The failure keeps the byte count reached so far. As with success, the state changes before
    // the socket closes.
    fileTransfer()->updateState(FileTransfer::StateFailed, fileTransfer()->completedLength());
    closeSocket();
}

void ReceiveFileTransfer::connectionDidClose(SocketConnection&)
{
    logInfo(QStringLiteral("file transfer connection closed"));
    // Ended before its answer: nothing will complete the file now.
    if (isTransferRunning())
        fail(QStringLiteral("file transfer connection closed before the file was complete"));
    // Reached on every close, whether the transfer succeeded or failed.
    letGo();
}

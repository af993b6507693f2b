/*
 * Streams one file over a socket of its own and turns the outcome into the transfer's state. When
 * the connection opens, the call goes out and this object is queued as the socket's write buffer.
 * The socket then takes pendingBytes() and reports progress through setOffset() until
 * writeCompleted(), and the server's answer to the call ends the transfer. The window read from
 * disk and the remaining count both derive from offset_, so a change to the offset is enough to
 * move the stream.
 */
#include "session/SendFileTransfer.h"

#include "foundation/Log.h"
#include "model/FileTransfer.h"
#include "model/UserAccount.h"
#include "session/LogCurrentException.h"
#include "session/Packet.h"
#include "session/Parser.h"
#include "session/SocketConnection.h"
#include "session/XmlParsingException.h"
#include "session/ZWError.h"

#include <QIODevice>

#include <algorithm>

SendFileTransfer::SendFileTransfer(const std::shared_ptr<FileTransfer>& transfer, const QString& host,
                                   int port, const QString& sessionToken)
    : FileTransferChannel("SendFileTransfer", transfer, host, port, sessionToken)
{
}

SendFileTransfer::~SendFileTransfer() = default;

std::shared_ptr<SendFileTransfer>
SendFileTransfer::withoutSocket(const std::shared_ptr<FileTransfer>& transfer)
{
    // The constructor is private, so make_shared cannot reach it. start() is left out, which is
    // why an empty host and port 0 do no harm here.
    return std::shared_ptr<SendFileTransfer>(new SendFileTransfer(transfer, QString(), 0, QString()));
}

std::shared_ptr<SendFileTransfer>
SendFileTransfer::initWithFileTransfer(const std::shared_ptr<FileTransfer>& transfer, const QString& host,
                                       int port, const QString& sessionToken,
                                       FileTransferRegistry* sendMessageQueue)
{
    // Decided before start(), so that the channel begins with the link mode already set.
    if (transfer->transferToken().isEmpty())
        transfer->setByLink(true);
    std::shared_ptr<SendFileTransfer> channel(new SendFileTransfer(transfer, host, port, sessionToken));
    channel->start(sendMessageQueue);
    return channel;
}

CallParameters SendFileTransfer::sendFileParameters() const
{
    const FileTransfer& transfer = *fileTransfer();
    CallParameters params;
    if (transfer.userAccount())
        params.insert(QStringLiteral("account"), transfer.userAccount()->key());
    // The token stands for an accepted offer, so name, length and recipient are sent only without
    // one.
    if (!transfer.transferToken().isEmpty()) {
        params.insert(QStringLiteral("transfertoken"), transfer.transferToken());
        return params;
    }
    params.insert(QStringLiteral("filename"), transfer.fileName());
    params.insert(QStringLiteral("filelength"), QString::number(transfer.length()));
    if (!transfer.roomName().isEmpty())
        params.insert(QStringLiteral("room"), transfer.roomName());
    else
        params.insert(QStringLiteral("to"), transfer.buddyUsername());
    return params;
}

void SendFileTransfer::connectionDidOpen(SocketConnection& connection)
{
    logInfo(QStringLiteral("file transfer connection opened"));
    reader_ = fileTransfer()->openForReading();
    // An empty file may go on without a reader, because pendingBytes() has nothing to read for it.
    // A missing file with a length fails here, before the server hears of it.
    if (!reader_ && fileTransfer()->length() > 0) {
        fail(QStringLiteral("file transfer has no file to send: %1").arg(fileTransfer()->fileName()));
        return;
    }
    sendCall(QStringLiteral("sendfile"), sendFileParameters());
    fileTransfer()->updateState(FileTransfer::StateTransferring, 0);
    // Started first: the socket may write the first bytes at once, and they stop it.
    startSocketActivityTimer();
    connection.queueWrite(std::static_pointer_cast<SendFileTransfer>(shared_from_this()));
}

qsizetype SendFileTransfer::remaining() const
{
    return std::max<qsizetype>(qsizetype(fileTransfer()->length()) - offset_, 0);
}

// Serves the socket from a window of at most 256 KiB. A file of 614400 bytes is read at 0, 262144
// and 524288, the last time for 90112 bytes. If the socket takes only 100000 bytes at first, the
// next call returns the other 162144 without touching the disk.
QByteArrayView SendFileTransfer::pendingBytes()
{
    const qsizetype left = remaining();
    if (left == 0 || !reader_)
        return {};
    // The window starts out empty, so the first call always reads.
    if (offset_ < windowStart_ || offset_ >= windowStart_ + window_.size()) {
        // Reading straight on leaves the file at offset_ already; a seek is needed only after the
        // offset was moved elsewhere.
        if (reader_->pos() != offset_ && !reader_->seek(offset_))
            return {};
        window_.resize(std::min(left, kWindow));
        const qint64 got = reader_->read(window_.data(), window_.size());
        // A short read shrinks the window to what really arrived, and a failed one (-1) empties
        // it.
        window_.resize(std::max<qint64>(got, 0));
        windowStart_ = offset_;
        if (got <= 0) {
            logError(QStringLiteral("unable to read the file to send: %1").arg(reader_->errorString()));
            return {};
        }
    }
    const qsizetype at = offset_ - windowStart_;
    // The view points into window_ and holds only until the next refill or writeCompleted().
    return QByteArrayView(window_).sliced(at, std::min(left, window_.size() - at));
}

void SendFileTransfer::setOffset(qsizetype offset)
{
    const auto clamped =
        static_cast<std::int32_t>(std::clamp<qsizetype>(offset, 0, qsizetype(fileTransfer()->length())));
    // A report without progress returns before the timer is stopped, so it does not pass for
    // activity.
    if (clamped == offset_)
        return;
    stopSocketActivityTimer();
    offset_ = clamped;
    fileTransfer()->updateState(FileTransfer::StateTransferring, static_cast<std::uint32_t>(offset_));
}

void SendFileTransfer::writeCompleted()
{
    // Brings remaining() to 0. The file and the window are freed now, while the answer may still
    // be outstanding.
    offset_ = static_cast<std::int32_t>(fileTransfer()->length());
    stopSocketActivityTimer();
    reader_.reset();
    window_ = QByteArray();
}

void SendFileTransfer::packetResponseReceived(const std::shared_ptr<Packet>& packet)
{
    try {
        readAnswer(*packet);
    } catch (...) {
        // The server refused the file: the channel ends, and with it the transfer.
        logCurrentException(QStringLiteral("file transfer answer failed"));
        closeSocket();
        return;
    }
    // Set before the socket is closed: connectionDidClose() marks a transfer that is still running
    // as failed.
    fileTransfer()->updateState(FileTransfer::StateDone, fileTransfer()->length());
    stopSocketActivityTimer();
    logInfo(QStringLiteral("file transfer is complete"));
    // The channel's one call is over; its socket is not left for the server to close.
    closeSocket();
}

void SendFileTransfer::readAnswer(const Packet& packet)
{
    Log::info([&] { return packet.rawXmlForLog(); });
    if (!fileTransfer()->transferToken().isEmpty()) {
        packet.assertCallResultIsSuccessful();
        return;
    }
    packet.validateResponseCodeOK();
    const std::unique_ptr<Parser> parser = openAnswerElement(packet, "url");
    const QString url = parser->readTextToEndElement("url");
    // Moves past the end of the link element; anything but the end of the body there makes the
    // answer invalid.
    parser->read();
    parser->requireEndElement("body");
    // Trimmed for the test only; the link is kept as it came.
    if (url.trimmed().isEmpty())
        throw XmlParsingException(QStringLiteral("no link in the answer"));
    fileTransfer()->setLinkURL(url);
}

void SendFileTransfer::errorOccurred(const std::shared_ptr<ZWError>& error)
{
    // A late error must not overturn an outcome already reached.
    if (isFinished())
        return;
    fail(QStringLiteral("file transfer error occurred: %1").arg(errorText(error)));
}

void SendFileTransfer::onSocketActivityTimeout()
{
    fail(QStringLiteral("onSocketActivityTimeout"));
}

void SendFileTransfer::connectionDidClose(SocketConnection&)
{
    logInfo(QStringLiteral("file transfer connection closed"));
    // Also one that never got to streaming (its call could not go out): nothing else ends it.
    if (isTransferRunning())
        fileTransfer()->updateState(FileTransfer::StateFailed, fileTransfer()->completedLength());
    letGo();
}

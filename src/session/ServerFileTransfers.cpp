// Server: the file-transfer calls. Each transfer moves on a channel of its own.
#include "session/Server.h"

#include "foundation/Log.h"
#include "model/FileTransfer.h"
#include "model/UserAccount.h"
#include "platform/core/Tunable.h"
#include "session/FileTransferChannel.h"
#include "session/InvocationBasedPacketHandler.h"
#include "session/LogCurrentException.h"
#include "session/NetworkException.h"
#include "session/Packet.h"
#include "session/Parser.h"
#include "session/ReceiveFileTransfer.h"
#include "session/SendFileTransfer.h"
#include "session/SocketConnection.h"
#include "session/ZWError.h"

namespace {

// Shared by every Server in the process, since it lives at file scope. sendFile reads it when it
// builds the handler, so a change affects later requests and not one already waiting.
double sendFileRequestSeconds = Server::kSendFileRequestTimeout;
[[maybe_unused]] const bool sendFileRequestSecondsTracked = TunableRegistry::track(sendFileRequestSeconds);

void logError(const QString& text)
{
    Log::error(text);
}

// Fails the transfer, keeping its bytes done, after logging what is in flight.
void failTransfer(const std::shared_ptr<FileTransfer>& transfer, const QString& text)
{
    logCurrentException(text);
    transfer->updateState(FileTransfer::StateFailed, transfer->completedLength());
}

// Empty when the transfer has no account, which spares the parameter lists a null check.
QString accountKey(const FileTransfer& transfer)
{
    return transfer.userAccount() ? transfer.userAccount()->key() : QString();
}

} // namespace

// Zero or a negative value restores the built-in timeout: 5 gives five seconds, 0 or -1 gives
// kSendFileRequestTimeout.
void Server::setSendFileRequestTimeout(double seconds)
{
    sendFileRequestSeconds = seconds > 0 ? seconds : kSendFileRequestTimeout;
}

double Server::sendFileRequestTimeout()
{
    return sendFileRequestSeconds;
}

// Throws when the account or the connection cannot be used. sendFile, sendFileByLink and
// receiveFile call it before their try, so the exception reaches their caller and the transfer's
// state stays as it was; denyFileTransfer calls it inside and merely logs.
void Server::validateForFileTransfer(const std::shared_ptr<FileTransfer>& transfer) const
{
    validateLoggedIn(transfer->userAccount());
    try {
        validateSocketConnection();
    } catch (...) {
        logError(QStringLiteral("network not valid"));
        throw;
    }
}

// Hands the transfer to its own channel, with the host, port and session token taken from the
// session's socket. It may throw; each path that leads here sits inside a try that turns the
// exception into a failed transfer.
void Server::startSendFileTransfer(const std::shared_ptr<FileTransfer>& transfer)
{
    if (!socket_)
        throw NetworkException(QStringLiteral("no session socket"));
    SendFileTransfer::initWithFileTransfer(transfer, socket_->host(), socket_->port(),
                                           socket_->sessionToken(), &sendMessageQueue_);
}

// Sends the request and starts no channel yet. The answer goes to sendFileRequestResponse and a
// failed request to onSendFileRequestError, and those two decide how the transfer goes on.
void Server::sendFile(const std::shared_ptr<FileTransfer>& transfer)
{
    validateForFileTransfer(transfer);
    try {
        CallParameters params;
        params.insert(QStringLiteral("account"), accountKey(*transfer));
        params.insert(QStringLiteral("to"), transfer->buddyUsername());
        params.insert(QStringLiteral("filename"), transfer->fileName());
        params.insert(QStringLiteral("filelength"), QString::number(transfer->length()));
        // The handler holds the session weakly: an answer after the session is gone does nothing.
        const std::weak_ptr<const void> alive = lifetime_.watch();
        auto handler = std::make_shared<InvocationBasedPacketHandler>(
            [this, alive, transfer](const std::shared_ptr<Packet>& packet) {
                if (!alive.expired())
                    sendFileRequestResponse(packet, transfer);
            },
            [this, alive, transfer](const std::shared_ptr<ZWError>& error) {
                if (!alive.expired())
                    onSendFileRequestError(error, transfer);
            },
            QStringLiteral("requestsendfile"), sendFileRequestSeconds);
        socket_->call(QStringLiteral("requestsendfile"), std::move(params), handler);
        // Follows the call, so a call that throws goes straight to StateFailed without passing
        // through StateRequested, and the queue is not told of a transfer that was not requested.
        transfer->updateState(FileTransfer::StateRequested, 0);
        sendMessageQueue_.registerFileTransferInFlight(transfer);
    } catch (...) {
        failTransfer(transfer, QStringLiteral("send file failed"));
    }
}

// Acts on the answer only after it has been parsed to the end of its body, so a malformed answer
// fails the transfer before a channel is started. Accept leads to StateConnecting, deny to
// StateDeclined and then the link, and other values to StateFailed.
void Server::sendFileRequestResponse(const std::shared_ptr<Packet>& packet,
                                     const std::shared_ptr<FileTransfer>& fileTransfer)
{
    try {
        packet->validateResponseCodeOK();
        Log::info([&] { return QStringLiteral("XML: %1").arg(packet->rawXmlForLog()); });
        const std::unique_ptr<Parser> parser = FileTransferChannel::openAnswerElement(*packet, "transfer");
        const QString response = parser->readAttribute("response");
        const QString token = parser->readAttribute("transferToken");
        // Written as one tag, the element has no end node of its own.
        if (!parser->isEmptyElement()) {
            // Stops at the closing tag or when read() returns 0; the check after the loop tells
            // the two apart.
            while (parser->read() != 0 && !(parser->isAtElementEnd() && parser->isElement("transfer"))) {
                if (parser->isAtElementBegin())
                    parser->handleUnexpectedTag(parser->name());
            }
            parser->requireEndElement("transfer");
        }
        parser->read();
        parser->requireEndElement("body");

        if (response == QLatin1String("accept")) {
            // sendFileByLinkInstead starts the same channel with the token cleared, so an accept
            // without a token is failed here and not left to go out as a link.
            if (token.isEmpty()) {
                logError(QStringLiteral("empty transfer token"));
                fileTransfer->updateState(FileTransfer::StateFailed, fileTransfer->completedLength());
                return;
            }
            fileTransfer->setTransferToken(token);
            fileTransfer->updateState(FileTransfer::StateConnecting, 0);
            startSendFileTransfer(fileTransfer);
        } else if (response == QLatin1String("deny")) {
            logError(QStringLiteral("file transfer request denied, sending by link instead..."));
            fileTransfer->updateState(FileTransfer::StateDeclined, fileTransfer->completedLength());
            sendFileByLinkInstead(fileTransfer);
        } else {
            // The comparison is case-sensitive, so "Accept" ends up here too.
            logError(QStringLiteral("unexpected file transfer response: %1").arg(response));
            fileTransfer->updateState(FileTransfer::StateFailed, fileTransfer->completedLength());
        }
    } catch (...) {
        failTransfer(fileTransfer, QStringLiteral("unexpected file transfer exception"));
    }
}

// A request that fails is treated like a denial: the file is still sent, by link. error may be
// null, in which case the log line ends without details.
void Server::onSendFileRequestError(const std::shared_ptr<ZWError>& error,
                                    const std::shared_ptr<FileTransfer>& fileTransfer)
{
    logError(QStringLiteral("sendFile request failed...  timeout... %1")
                 .arg(error ? QStringLiteral("%1: %2").arg(error->type(), error->message()) : QString()));
    try {
        fileTransfer->updateState(FileTransfer::StateDeclined, fileTransfer->completedLength());
        sendFileByLinkInstead(fileTransfer);
    } catch (...) {
        failTransfer(fileTransfer, QStringLiteral("unexpected file transfer exception"));
    }
}

// Clears a token left from an earlier step and restarts progress at 0. Exceptions pass to the two
// callers, which fail the transfer.
void Server::sendFileByLinkInstead(const std::shared_ptr<FileTransfer>& transfer)
{
    transfer->setTransferToken(QString());
    transfer->updateState(FileTransfer::StateConnecting, 0);
    startSendFileTransfer(transfer);
}

void Server::sendFileByLink(const std::shared_ptr<FileTransfer>& transfer)
{
    validateForFileTransfer(transfer);
    try {
        startSendFileTransfer(transfer);
    } catch (...) {
        failTransfer(transfer, QStringLiteral("unexpected file transfer exception"));
    }
}

void Server::receiveFile(const std::shared_ptr<FileTransfer>& transfer)
{
    validateForFileTransfer(transfer);
    try {
        // Set before the socket check, so without a socket the transfer goes from StateConnecting
        // to StateFailed.
        transfer->updateState(FileTransfer::StateConnecting, 0);
        if (!socket_)
            throw NetworkException(QStringLiteral("no session socket"));
        ReceiveFileTransfer::initWithFileTransfer(transfer, socket_->host(), socket_->port(),
                                                  socket_->sessionToken(), &sendMessageQueue_);
    } catch (...) {
        failTransfer(transfer, QStringLiteral("send file failed"));
    }
}

// Declines locally whatever becomes of the call: a failed validation or send is logged and not
// thrown, and the transfer still ends in StateDeclined.
void Server::denyFileTransfer(const std::shared_ptr<FileTransfer>& transfer)
{
    try {
        validateForFileTransfer(transfer);
        CallParameters params;
        params.insert(QStringLiteral("account"), accountKey(*transfer));
        params.insert(QStringLiteral("to"), transfer->buddyUsername());
        params.insert(QStringLiteral("transfertoken"), transfer->transferToken());
        const std::weak_ptr<const void> alive = lifetime_.watch();
        // No success callback, since a good answer changes nothing here; an error is fired as an
        // exception event.
        auto handler = std::make_shared<InvocationBasedPacketHandler>(
            nullptr,
            [this, alive](const std::shared_ptr<ZWError>& error) {
                if (!alive.expired())
                    fireExceptionEvent(error);
            },
            QStringLiteral("denyfiletransfer"));
        socket_->call(QStringLiteral("denyfiletransfer"), std::move(params), handler);
    } catch (...) {
        logCurrentException(QStringLiteral("deny file transfer error"));
    }
    transfer->updateState(FileTransfer::StateDeclined, transfer->completedLength());
}

/*
 * Runs one file transfer over a socket of its own, as the base that concrete channels derive from.
 * start() opens the socket and makes the channel hold a reference to itself; sendCall() then uses
 * that socket with the channel as response handler. The activity timer hands its expiry to the
 * subclass through onSocketActivityTimeout(). Failures after opening can go through fail(), which
 * records the state and closes the socket, while letGo() ends the channel's life by dropping
 * timer, socket and self-reference.
 */
#include "session/FileTransferChannel.h"

#include "foundation/Log.h"
#include "model/FileTransfer.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/core/Tunable.h"
#include "session/FileTransferRegistry.h"
#include "session/NetworkException.h"
#include "session/Packet.h"
#include "session/Parser.h"
#include "session/SocketConnection.h"
#include "session/XmlParsingException.h"
#include "session/ZWError.h"

namespace {

// Both values are shared by the whole process. The start-up value is read when a timer is
// scheduled, the call value whenever callTimeout() is asked.
double startupSeconds = FileTransferChannel::kStartupTimeout;
[[maybe_unused]] const bool startupSecondsTracked = TunableRegistry::track(startupSeconds);
double callSeconds = FileTransferChannel::kCallTimeout;
[[maybe_unused]] const bool callSecondsTracked = TunableRegistry::track(callSeconds);

} // namespace

FileTransferChannel::FileTransferChannel(const char* className, std::shared_ptr<FileTransfer> transfer,
                                         const QString& host, int port, const QString& sessionToken)
    : className_(className), host_(host), port_(port), sessionToken_(sessionToken),
      fileTransfer_(std::move(transfer))
{
    InstanceCount::created(className_);
}

FileTransferChannel::~FileTransferChannel()
{
    if (socketActivityTimer_)
        socketActivityTimer_->invalidate();
    // The socket was given a plain pointer to this object in start(), so it must lose it before
    // the object is gone.
    if (socket_)
        socket_->setDelegate(nullptr);
    InstanceCount::destroyed(className_);
}

void FileTransferChannel::setTimeouts(double startup, double call)
{
    // The two values fall back independently: setTimeouts(0, 60) gives 20 seconds for start-up and
    // 60 for calls.
    startupSeconds = startup > 0 ? startup : kStartupTimeout;
    callSeconds = call > 0 ? call : kCallTimeout;
}

double FileTransferChannel::startupTimeout()
{
    return startupSeconds;
}

double FileTransferChannel::callTimeout()
{
    return callSeconds;
}

void FileTransferChannel::start(FileTransferRegistry* registry)
{
    socket_ = SocketConnection::createFileTransferConnection(host_, port_, sessionToken_);
    if (!socket_)
        throw NetworkException(
            QStringLiteral("Unable to open a file channel to %1:%2").arg(host_).arg(port_));
    socket_->setDelegate(this);
    // Taken after the socket exists, so a throw above leaves no self-reference that would keep the
    // channel alive for good. The channel must already be owned by a shared_ptr, which rules out
    // calling start() from a constructor.
    self_ = shared_from_this();
    if (registry != nullptr)
        registry->registerFileTransferInFlight(fileTransfer_);
}

void FileTransferChannel::sendCall(const QString& callName, CallParameters params)
{
    // Needs the socket, so the call belongs between start() and letGo().
    socket_->call(callName, std::move(params), shared_from_this());
}

bool FileTransferChannel::isSocketActivityTimerRunning() const
{
    return socketActivityTimer_ && socketActivityTimer_->isValid();
}

void FileTransferChannel::startSocketActivityTimer()
{
    // Starting again replaces the pending timer, so there is one at most and the wait begins anew.
    stopSocketActivityTimer();
    // A weak reference keeps the timer from prolonging the channel's life; if the channel has
    // gone, the expiry does nothing.
    const std::weak_ptr<FileTransferChannel> weak = weak_from_this();
    socketActivityTimer_ = Timer::schedule(startupSeconds, false, lifetime_, [weak](Timer&) {
        if (const auto me = weak.lock()) {
            // Cleared before the subclass is told, so the handler sees no running timer and can
            // start a new one without losing it here.
            me->socketActivityTimer_.reset();
            me->onSocketActivityTimeout();
        }
    });
}

void FileTransferChannel::stopSocketActivityTimer()
{
    if (socketActivityTimer_) {
        socketActivityTimer_->invalidate();
        socketActivityTimer_.reset();
    }
}

bool FileTransferChannel::isTransferRunning() const
{
    const std::int32_t state = fileTransfer_->state();
    return state == FileTransfer::StateConnecting || state == FileTransfer::StateTransferring;
}

void FileTransferChannel::fail(const QString& reason)
{
    logError(reason);
    // Recorded before the close, because the close calls back at once and that code should already
    // find the transfer failed.
    fileTransfer_->updateState(FileTransfer::StateFailed, fileTransfer_->completedLength());
    closeSocket();
}

void FileTransferChannel::closeSocket()
{
    // The socket tells connectionDidClose from inside close(); it keeps itself alive meanwhile.
    if (socket_)
        socket_->close();
}

void FileTransferChannel::letGo()
{
    finished_ = true;
    stopSocketActivityTimer();
    if (socket_) {
        // Others may still hold the socket, so dropping our reference alone would not stop its
        // callbacks.
        socket_->setDelegate(nullptr);
        // With socket_ and self_ emptied, a second letGo() finds nothing more to release.
        socket_.reset();
    }
    // Released on the next turn: this may be the last reference, and callers are still inside.
    if (self_)
        RunLoop::performLater(Owner(), 0, [held = std::move(self_)] {});
}

void FileTransferChannel::connectionDidFailOpening(SocketConnection&)
{
    logError(QStringLiteral("file transfer connection open failed"));
    // Nothing was moved on a connection that never opened, hence 0 where fail() keeps the
    // completed length.
    fileTransfer_->updateState(FileTransfer::StateFailed, 0);
    letGo();
}

void FileTransferChannel::connectionDidReceiveCallbackPacket(SocketConnection&,
                                                             const std::shared_ptr<Packet>&)
{
    logError(QStringLiteral("file transfer connection got callback"));
    stopSocketActivityTimer();
}

void FileTransferChannel::logInfo(const QString& text) const
{
    Log::info(text);
}

void FileTransferChannel::logError(const QString& text) const
{
    Log::error(text);
}

QString FileTransferChannel::errorText(const std::shared_ptr<ZWError>& error)
{
    // Both texts go into one arg() call, so a "%2" inside the type is not taken for a placeholder.
    return error ? QStringLiteral("%1: %2").arg(error->type(), error->message()) : QString();
}

std::unique_ptr<Parser> FileTransferChannel::openAnswerElement(const Packet& packet, const char* element)
{
    std::unique_ptr<Parser> parser = packet.openParser();
    if (!parser)
        throw XmlParsingException(QStringLiteral("empty answer"));
    parser->read();
    parser->requireBeginElement("body");
    // Runs while the parser stands on the body, before the next read(), so a failed call is raised
    // as such and not as a missing element.
    parser->checkCallResultIsSuccessful();
    parser->read();
    parser->requireBeginElement(element);
    return parser;
}

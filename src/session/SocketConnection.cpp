/*
 * Carries numbered calls and a repeating listen request over one socket stream. Stream events
 * enter at handleEvent; incoming bytes gather in readStreamBuffer_, are cut into packets and go to
 * the delegate when they answer the pending listen, otherwise to the first collector that takes
 * them. Outgoing buffers wait in writeStreamQueue_, and a call's wait for its answer starts once
 * its last byte is written. A closed connection is not reopened: createWithReconnect builds a
 * successor that takes over the request ids, the collectors and the calls not yet written.
 */
#include "session/SocketConnection.h"

#include "foundation/Log.h"
#include "foundation/PelluneParams.h"
#include "foundation/Preferences.h"
#include "platform/core/Exception.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/core/Tunable.h"
#include "session/Coverage.h"
#include "session/LogCurrentException.h"
#include "session/NetworkException.h"
#include "session/Packet.h"
#include "session/PacketReader.h"
#include "session/PacketRequest.h"
#include "session/PacketResponseHandler.h"
#include "session/PushSettings.h"
#include "session/ResponsePacketCollector.h"
#include "session/SessionApplicationPort.h"
#include "session/SocketConnectionDelegate.h"
#include "session/WriteBuffer.h"

#include <sys/socket.h>

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kClassName = "SocketConnection";
const QString kListenCall = QStringLiteral("listen");
const QString kLastStanzaHeader = QStringLiteral("Murrovan-Last-StanzaId");

// Counts primary connections with a live stream; file transfer connections stay out of it. The
// countedAsSessionSocket_ flag of a connection makes sure it is taken off once.
int openSessionSockets = 0;
// Both intervals are shared by all connections and read when a check is armed, so a change leaves
// a check already running with its old wait.
double immediateInterval = SocketConnection::kImmediateListenTimeout;
[[maybe_unused]] const bool immediateIntervalTracked = TunableRegistry::track(immediateInterval);
double listenInterval = SocketConnection::kListenKeepAlive;
[[maybe_unused]] const bool listenIntervalTracked = TunableRegistry::track(listenInterval);

// A buffer that is not a PacketRequest has no call name and so never counts as a listen.
bool isListenRequest(const WriteBuffer& buffer)
{
    const auto* request = dynamic_cast<const PacketRequest*>(&buffer);
    return request != nullptr && request->callName() == kListenCall;
}

} // namespace

// ---- creation -----------------------------------------------------------------------------------

SocketConnection::SocketConnection(const QString& host, int port, const QString& token,
                                   std::int32_t startStanzaId)
    : host_(host), port_(port), lastStanzaId_(startStanzaId), stanzaIdBeforeAnswer_(startStanzaId),
      sessionToken_(token), packetReader_(std::make_shared<PacketReader>())
{
    readStreamBuffer_.reserve(10000);
    packetCollectors_.reserve(3);
    InstanceCount::created(kClassName);
}

std::shared_ptr<SocketConnection> SocketConnection::create(const QString& host, int port,
                                                           const QString& token, std::int32_t startStanzaId)
{
    return make(host, port, token, startStanzaId, true);
}

// Construction and opening are separate steps because openStreams uses weak_from_this, which
// yields nothing until a shared_ptr owns the object. Returns null when no stream can be created,
// while a stream that fails to open makes openStreams throw a NetworkException.
std::shared_ptr<SocketConnection> SocketConnection::make(const QString& host, int port, const QString& token,
                                                         std::int32_t startStanzaId, bool primary)
{
    Log::info([&] {
        return QStringLiteral("init socket connection, host: %1, port: %2, stanzaId: %3")
            .arg(host)
            .arg(port)
            .arg(startStanzaId);
    });
    Coverage::validateCoverageIsAvailableToUrl(host);
    std::shared_ptr<SocketConnection> connection(new SocketConnection(host, port, token, startStanzaId));
    connection->primaryConnection_ = primary;
    connection->stream_ = SocketStream::create(host, port);
    if (!connection->stream_) {
        Log::error([&] {
            return QStringLiteral("unable to create socket streams, host: %1, port: %2").arg(host).arg(port);
        });
        return nullptr;
    }
    connection->openStreams();
    return connection;
}

std::shared_ptr<SocketConnection>
SocketConnection::createFileTransferConnection(const QString& host, int port, const QString& token)
{
    // Not being primary, it sends no listen of its own and is left out of the session socket
    // count; the stanza id of 1 is just a start value.
    return make(host, port, token, 1, false);
}

// Opens a new primary connection from the old one's address, token and last stanza id, then moves
// the waiting calls over. The old connection is changed only after that succeeded: on null or an
// exception it still holds its collectors and its queue.
std::shared_ptr<SocketConnection> SocketConnection::createWithReconnect(SocketConnection& old)
{
    std::shared_ptr<SocketConnection> connection =
        create(old.host_, old.port_, old.sessionToken_, old.lastStanzaId_);
    if (!connection)
        return nullptr;
    // Numbering goes on where the old connection stopped, so a new request cannot get an id that a
    // moved collector is still waiting for. If 7 was the last id used, the next request here is 8.
    connection->nextRequestId_ = old.nextRequestId_;
    // The value stands until this connection queues its own listen, which overwrites it. While it
    // is not zero, processReadBuffer and releaseListen send no listen.
    connection->pendingCallbackId_ = old.pendingCallbackId_;

    std::vector<std::shared_ptr<PacketCollector>> collectors = std::move(old.packetCollectors_);
    old.packetCollectors_.clear();
    for (const auto& collector : collectors)
        collector->setOwner({});
    for (const auto& collector : collectors) {
        collector->setOwner(connection);
        connection->packetCollectors_.push_back(collector);
    }

    // The server never saw the whole frame of a call still in the queue, so it goes again in
    // full, under its own request id; the listen is not carried, the new connection sends its own.
    std::deque<std::shared_ptr<WriteBuffer>> queue = std::move(old.writeStreamQueue_);
    // A moved-from deque has unspecified contents, so it is emptied explicitly.
    old.writeStreamQueue_.clear();
    for (const auto& buffer : queue) {
        const auto* request = dynamic_cast<const PacketRequest*>(buffer.get());
        // Left behind are buffers that are not requests, the listen, and calls whose held
        // collector has already finished.
        if (request == nullptr || isListenRequest(*request) || old.isAbandoned(*request))
            continue;
        const std::int32_t id = request->requestId();
        // The request is built anew because the old object reports its completion to the old
        // connection, which would then start the wait for the answer in the wrong place.
        auto carried =
            connection->makeCallRequest(request->params(), request->callback(), request->isNoEncrypt());
        carried->setRequestId(id);
        // Pushed directly, since queueRequest would give the call a new id and try to write at
        // once. The order of the old queue is kept.
        connection->writeStreamQueue_.push_back(std::move(carried));
        // The collector must move along with its call: onCallWriteComplete looks it up by id and
        // restarts its wait instead of creating a second one.
        if (auto collector = old.unwrittenCollectors_.take(id))
            connection->unwrittenCollectors_.insert(id, std::move(collector));
    }
    old.unwrittenCollectors_.clear();
    return connection;
}

// A connection dropped without close gives up its stream here and the delegate hears nothing. The
// weak reference has expired by now, so holdUnwrittenCalls leaves packetCollectors_ alone.
SocketConnection::~SocketConnection()
{
    if (!closing_) {
        closing_ = true;
        closeStreams();
        holdUnwrittenCalls();
    }
    InstanceCount::destroyed(kClassName);
}

void SocketConnection::openStreams()
{
    // The stream belongs to the connection, so a strong reference in its callback would form a
    // cycle and neither would ever be freed.
    const std::weak_ptr<SocketConnection> weak = weak_from_this();
    stream_->setEventCallback([weak](SocketStream::Side side, SocketStream::Event event) {
        if (const std::shared_ptr<SocketConnection> self = weak.lock())
            self->handleEvent(side, event);
    });
    if (writeChunkLimit_ > 0)
        stream_->setWriteChunkLimit(writeChunkLimit_);
    if (primaryConnection_) {
        // Counted before open is tried, so that closeStreams can take it back on failure just as
        // after a normal run.
        countedAsSessionSocket_ = true;
        ++openSessionSockets;
    }
    if (!stream_->open()) {
        // Copied first, because closeStreams destroys the stream that holds the error.
        const StreamError error = stream_->error();
        closeStreams();
        // One socket carries both directions; a failed open shows on the read side first.
        throw NetworkException(
            QStringLiteral("unable to open read stream: %1 : %2").arg(error.domain()).arg(error.code()));
    }
}

// May be called repeatedly; after the first time stream_ is null and nothing happens. The loops
// that read and write test stream_ for the same reason.
void SocketConnection::closeStreams()
{
    if (!stream_)
        return;
    if (countedAsSessionSocket_) {
        countedAsSessionSocket_ = false;
        --openSessionSockets;
    }
    // The callback goes before the close, so that closing cannot send an event back into this
    // connection.
    stream_->setEventCallback(nullptr);
    stream_->close();
    stream_.reset();
}

int SocketConnection::openSessionSocketCount()
{
    return openSessionSockets;
}

// ---- settings -----------------------------------------------------------------------------------

void SocketConnection::setKeepAliveIntervals(double immediateSeconds, double listenSeconds)
{
    // Zero or a negative value brings back the built-in default: (0, 30) sets the immediate wait
    // to kImmediateListenTimeout and the listen wait to 30 seconds.
    immediateInterval = immediateSeconds > 0 ? immediateSeconds : kImmediateListenTimeout;
    listenInterval = listenSeconds > 0 ? listenSeconds : kListenKeepAlive;
}

double SocketConnection::immediateListenTimeout()
{
    return immediateInterval;
}

double SocketConnection::listenKeepAlive()
{
    return listenInterval;
}

bool SocketConnection::isKeepAliveCheckArmed() const
{
    return keepAliveTimer_ && keepAliveTimer_->isValid();
}

void SocketConnection::setWriteChunkLimit(qint64 bytes)
{
    writeChunkLimit_ = bytes;
    if (stream_)
        stream_->setWriteChunkLimit(bytes);
}

void SocketConnection::setPacketReader(std::shared_ptr<PacketReader> reader)
{
    // Null puts a plain PacketReader back, so packetReader_ always has a reader. A change made
    // while packets are being handled takes effect from the next packet on.
    packetReader_ = reader ? std::move(reader) : std::make_shared<PacketReader>();
}

// A buffer partly written counts only with the bytes still to go.
qsizetype SocketConnection::pendingWriteBytes() const
{
    qsizetype bytes = 0;
    for (const auto& buffer : writeStreamQueue_)
        bytes += buffer->remaining();
    return bytes;
}

// ---- stream events ------------------------------------------------------------------------------

void SocketConnection::handleEvent(SocketStream::Side side, SocketStream::Event event)
{
    // The boundary for exceptions from reading, writing and the delegate on the event path: none
    // reaches the stream's caller, and the connection closes instead.
    try {
        dispatchEvent(side, event);
    } catch (...) {
        logCurrentException(
            QStringLiteral("Unexpected exception in socket handle event, treating this as a socket error"));
        // Set ahead of close, which calls the delegate, so the cause is already there when the
        // delegate looks for it. The other error paths keep the same order.
        streamError_ = StreamError(StreamError::DomainCustom, -1, QStringLiteral("exception in event"));
        close();
    }
}

void SocketConnection::dispatchEvent(SocketStream::Side side, SocketStream::Event event)
{
    // An event that comes in after closing has begun is ignored.
    if (closing_ || !stream_)
        return;
    switch (event) {
    case SocketStream::Event::OpenCompleted:
        countOpening();
        break;
    case SocketStream::Event::CanAcceptBytes:
        if (side == SocketStream::Side::Write) {
            countOpening();
            // countOpening may have run the delegate and sent the first listen, and either can end
            // in a close, so validity is asked after it.
            if (isValid())
                writeQueued();
        }
        break;
    case SocketStream::Event::HasBytesAvailable:
        if (isValid())
            readAvailable();
        break;
    case SocketStream::Event::ErrorOccurred: {
        const StreamError error = stream_->error();
        Log::error([&] { return QStringLiteral("Error (%1) occured in CF stream").arg(error.code()); });
        // A stream that reports an error without details gets a custom error of -1, so a failure
        // is not mistaken for an ordinary end.
        streamError_ = error.isSet()
                           ? error
                           : StreamError(StreamError::DomainCustom, -1, QStringLiteral("stream error"));
        close();
        break;
    }
    case SocketStream::Event::EndEncountered:
        // The far side ended the stream; streamError_ is left as it was, since this is not an
        // error.
        close();
        break;
    }
}

// The connection is open at the third count, for example an open event for each of the two sides
// and then the first write-ready event. Later write-ready events find opened_ at 3 and return, so
// the set-up runs once.
void SocketConnection::countOpening()
{
    if (opened_ > 2)
        return;
    ++opened_;
    if (opened_ == 3)
        initializeOpenConnection();
}

void SocketConnection::initializeOpenConnection()
{
    const qintptr fd = stream_->nativeSocket();
    // The exception travels up to handleEvent, which records an error and closes the connection.
    if (fd < 0)
        throw PelluneException(QStringLiteral("NSInternalInconsistencyException"),
                               QStringLiteral("Unable to retrieve socket from CF stream"));
    // TCP's own keep-alive is switched off; on a primary connection silence is noticed by the
    // check that follows a listen.
    const int off = 0;
    const int one = 1;
    ::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_KEEPALIVE, &off, sizeof off);
    // A receive low-water mark above one byte would leave a frame's last few bytes unreported
    // when they arrive on their own, so the default of one byte stays.
    // Linux refuses SO_SNDLOWAT; its fixed value is what we want anyway.
    ::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_SNDLOWAT, &one, sizeof one);

    // The delegate may close the connection from within this call, which is why closing_ is tested
    // before the listen goes out.
    if (delegate_ != nullptr)
        delegate_->connectionDidOpen(*this);
    // Must be set before the listen is built: callbackParameters adds the device and push details
    // only while it is true.
    virginConnection_ = true;
    if (primaryConnection_ && !sessionToken_.isEmpty() && !closing_)
        sendImmediateCallback();
}

// ---- reading ------------------------------------------------------------------------------------

void SocketConnection::readAvailable()
{
    // The conditions are tested anew on each pass because handling packets can close the
    // connection and reset stream_.
    while (!closing_ && stream_ && stream_->hasBytesAvailable()) {
        const QByteArray chunk = stream_->read(kReadChunk);
        if (chunk.isEmpty()) {
            Log::error(QStringLiteral("end of stream reached, returning"));
            break;
        }
        readStreamBuffer_.append(chunk);
        // keepAliveTimerFired reads this flag to tell a slow answer from silence.
        bytesSinceKeepAliveArmed_ = true;
        // A fast sender is handed on as it comes (file bytes go to disk), not gathered whole.
        if (readStreamBuffer_.size() >= kProcessThreshold && !closing_)
            processReadBuffer();
    }
    // Handles what stayed below the threshold. Bytes of a frame not yet complete remain in the
    // buffer until more arrive.
    processReadBuffer();
}

// Cuts the buffer into packets and acts on them one by one until the reader needs more bytes or
// the connection closes. With 250 bytes holding frames of 100 and 120, at moves to 100 and then
// 220, the third read finds no whole frame, and the last 30 bytes are kept for the next event.
void SocketConnection::processReadBuffer()
{
    qsizetype at = 0;
    // Consumed bytes leave the buffer in one go, however this loop ends.
    struct DropConsumed {
        QByteArray& buffer;
        qsizetype& at;
        ~DropConsumed() { buffer.remove(0, at); }
    } dropConsumed{readStreamBuffer_, at};

    while (at < readStreamBuffer_.size()) {
        // Own reference: a handler may call setPacketReader during this pass, and
        // shouldCloseOnNoPacket has to be asked of the reader that did the reading.
        const std::shared_ptr<PacketReader> reader = packetReader_;
        std::shared_ptr<Packet> packet;
        qsizetype consumed = 0;
        if (!reader->readPacket(QByteArrayView(readStreamBuffer_).sliced(at), packet, consumed))
            return;
        // Neither bytes used nor a packet means no progress, and going on would loop forever on
        // the same bytes.
        if (consumed <= 0 && !packet)
            return;
        at += std::max<qsizetype>(consumed, 0);
        // A reader may use up bytes without yielding a packet. That is normal for some readers, so
        // the reader itself decides whether it ends the connection.
        if (!packet && reader->shouldCloseOnNoPacket()) {
            close();
            return;
        }
        if (packet) {
            Log::info([&] {
                return QStringLiteral("GOT PACKET, reqId=%1, size=%2")
                    .arg(packet->requestId())
                    .arg(packet->bodyLength());
            });
            if (!closing_)
                handlePacket(packet);
        }
        // This keeps the listen going: handlePacket sets pendingCallbackId_ to 0 on an answer, and
        // the next listen leaves here with the updated stanza id. If the listen is held,
        // releaseListen sends it later.
        if (pendingCallbackId_ == 0 && !listenHeld_ && !sessionToken_.isEmpty() && primaryConnection_ &&
            !closing_)
            sendCallback();
        if (closing_)
            return;
    }
}

void SocketConnection::handlePacket(const std::shared_ptr<Packet>& packet)
{
    const std::int32_t requestId = packet->requestId();
    // Zero stands for no listen outstanding, so a packet with id 0 must not be taken for an answer
    // to one.
    if (pendingCallbackId_ != 0 && requestId == pendingCallbackId_) {
        // Keeps the position from before this answer. From 40, a header of 45 leaves 40 here and
        // 45 in lastStanzaId_, and the next listen asks from 45; without the header both are 40.
        stanzaIdBeforeAnswer_ = lastStanzaId_;
        lastStanzaId_ = packet->intHeaderValue(kLastStanzaHeader, lastStanzaId_);
        // The listen state is cleared before the delegate runs, so a releaseListen from inside it
        // finds no listen pending and can send the next one. Later listens also leave out the
        // immediate flag and the device details.
        pendingCallbackId_ = 0;
        callbackImmediateReturn_ = false;
        virginConnection_ = false;
        // This listen has its answer: its check must not strike a healthy connection later.
        stopKeepAliveTimer();
        if (delegate_ != nullptr)
            delegate_->connectionDidReceiveCallbackPacket(*this, packet);
        return;
    }

    // Works on a copy because a collector may be removed while it handles the packet, which would
    // invalidate an iterator into packetCollectors_.
    const std::vector<std::shared_ptr<PacketCollector>> collectors = packetCollectors_;
    for (const auto& collector : collectors) {
        try {
            if (collector->tryToConsumePacket(packet))
                return;
        } catch (...) {
            // A handler's own failure ends its call, not the connection.
            logCurrentException(QStringLiteral("GOT ERROR in packet handler, requestId=%1").arg(requestId));
            return;
        }
    }

    Log::error([&] {
        return QStringLiteral("UNHANDLED PACKET!! requestid=%1, bodylength=%2")
            .arg(requestId)
            .arg(packet->bodyLength());
    });
    Log::debug([&] { return QStringLiteral("rawXml\n%1").arg(packet->rawXmlForLog()); });
}

// Matches by identity, and an unknown collector is ignored, so removing one twice does no harm.
void SocketConnection::removePacketCollector(const std::shared_ptr<PacketCollector>& collector)
{
    const auto it = std::find(packetCollectors_.begin(), packetCollectors_.end(), collector);
    if (it == packetCollectors_.end())
        return;
    packetCollectors_.erase(it);
    Log::debug([&] { return QStringLiteral("removed collector:%1").arg(collector->requestId()); });
}

// ---- calls and writing --------------------------------------------------------------------------

std::int32_t SocketConnection::call(const QString& callName, CallParameters params,
                                    std::shared_ptr<PacketResponseHandler> callback, bool forceEncrypt)
{
    Log::info([&] {
        return QStringLiteral("call start, callName=%1, hasToken=%2")
            .arg(callName)
            .arg(sessionToken_.isEmpty() ? 0 : 1);
    });
    params.insert(QStringLiteral("call"), callName);
    if (!sessionToken_.isEmpty())
        params.insert(QStringLiteral("token"), sessionToken_);
    // The call goes unencrypted only if encryption is turned off in the preferences and the caller
    // does not force it.
    auto request = makeCallRequest(std::move(params), std::move(callback),
                                   Preferences::isEncryptionOff() && !forceEncrypt);
    // Success means queued, not sent. The write may fail and close the connection right here; the
    // call then still gets its id, and holdUnwrittenCalls looks after it.
    if (!queueRequest(request, false)) {
        Log::error([&] { return QStringLiteral("call failed, callName=%1").arg(callName); });
        throw NetworkException(QStringLiteral("Unable to send call %1").arg(callName));
    }
    return request->requestId();
}

std::shared_ptr<PacketRequest>
SocketConnection::makeCallRequest(CallParameters params, std::shared_ptr<PacketResponseHandler> callback,
                                  bool noEncrypt)
{
    // The request gets no id yet; queueRequest or createWithReconnect assigns it. The weak
    // reference keeps a queued request from holding its own connection alive.
    const std::weak_ptr<SocketConnection> weak = weak_from_this();
    auto request = std::make_shared<PacketRequest>(std::move(params), std::nullopt, [weak](PacketRequest& r) {
        if (const std::shared_ptr<SocketConnection> self = weak.lock())
            self->onCallWriteComplete(r);
    });
    request->setNoEncrypt(noEncrypt);
    request->setCallback(std::move(callback));
    return request;
}

bool SocketConnection::queueRequest(const std::shared_ptr<PacketRequest>& request, bool isListen)
{
    if (!isValid()) {
        Log::error(QStringLiteral("connection is not valid, send failed, return false"));
        return false;
    }
    // Calls and listens share one rising sequence. The number is taken after the validity check,
    // so a refused request uses none up.
    request->setRequestId(nextRequestId_);
    ++nextRequestId_;
    Log::info([&] { return QStringLiteral("queue write packet, id=%1").arg(request->requestId()); });
    // Noted before the write, so the listen counts as outstanding while it is still in the queue
    // and no second one is sent beside it.
    if (isListen)
        pendingCallbackId_ = request->requestId();
    writeStreamQueue_.push_back(request);
    writeQueued();
    return true;
}

// Puts a buffer in line with the requests without assigning an id. False means it was null or the
// connection was not valid; true means queued, not yet written.
bool SocketConnection::queueWrite(std::shared_ptr<WriteBuffer> buffer)
{
    if (!buffer)
        return false;
    if (!isValid()) {
        Log::error([&] {
            return QStringLiteral("connection is not valid, write of %1 bytes dropped")
                .arg(buffer->remaining());
        });
        return false;
    }
    writeStreamQueue_.push_back(std::move(buffer));
    writeQueued();
    return true;
}

// True only for a call held over from a close whose collector has finished since, for instance by
// timing out. A fresh call has no entry in unwrittenCollectors_ and is never abandoned.
bool SocketConnection::isAbandoned(const WriteBuffer& buffer) const
{
    const auto* request = dynamic_cast<const PacketRequest*>(&buffer);
    if (request == nullptr)
        return false;
    const auto it = unwrittenCollectors_.constFind(request->requestId());
    return it != unwrittenCollectors_.constEnd() && (*it)->isFinished();
}

// Writes from the head of the queue until it is empty, the stream takes no more or the connection
// stops being valid. Validity is tested on each pass because writeCompleted runs other code that
// may close the connection or queue more.
void SocketConnection::writeQueued()
{
    while (isValid() && stream_ && !writeStreamQueue_.empty() && stream_->canAcceptBytes()) {
        // Shares ownership, since the buffer is still needed for writeCompleted after it has left
        // the queue.
        const std::shared_ptr<WriteBuffer> buffer = writeStreamQueue_.front();
        const qsizetype remaining = buffer->remaining();
        if (remaining <= 0) {
            Log::error([&] {
                return QStringLiteral(
                           "got 0 length request at head of queue, ignoring!!!  remaining packet: %1")
                    .arg(writeStreamQueue_.size() - 1);
            });
            // Removed without writeCompleted, so an empty request gets no collector and nothing
            // waits for an answer to it.
            writeStreamQueue_.pop_front();
            continue;
        }
        // A carried call whose handler has already timed out is not sent after all.
        if (buffer->offset() == 0 && isAbandoned(*buffer)) {
            // The cast holds because isAbandoned is true only for a PacketRequest. The offset test
            // keeps a frame already begun in the queue, as the server would otherwise be left with
            // half of it.
            const auto* request = static_cast<const PacketRequest*>(buffer.get());
            Log::info([&] {
                return QStringLiteral("call ended before it could be written, dropped, requestId=%1")
                    .arg(request->requestId());
            });
            unwrittenCollectors_.remove(request->requestId());
            writeStreamQueue_.pop_front();
            continue;
        }
        const QByteArrayView bytes = buffer->pendingBytes();
        if (bytes.isEmpty()) {
            // The buffer could not supply its bytes (a file that went away): nothing good follows.
            Log::error(
                [&] { return QStringLiteral("write buffer gave no bytes, %1 remaining").arg(remaining); });
            streamError_ = StreamError(StreamError::DomainCustom, -1, QStringLiteral("write buffer failed"));
            close();
            return;
        }
        // The view may cover less than what remains. With 5000 bytes left and 4096 in view, at
        // most 4096 are offered; if the stream takes 1000, the offset moves by 1000 and the loop
        // tries the rest.
        const qint64 written = stream_->write(bytes.data(), std::min(remaining, bytes.size()));
        if (written < 0) {
            Log::error([&] {
                return QStringLiteral("wrote only %1 bytes out of %2 (%3) bytes in data")
                    .arg(written)
                    .arg(remaining)
                    .arg(bytes.size());
            });
            const StreamError error = stream_->error();
            streamError_ = error.isSet()
                               ? error
                               : StreamError(StreamError::DomainCustom, -1, QStringLiteral("write failed"));
            close();
            return;
        }
        // The stream is full for now: the rest goes on its next can-accept-bytes event.
        if (written == 0)
            return;
        buffer->setOffset(buffer->offset() + written);
        if (buffer->remaining() > 0)
            continue;
        // Off the queue before the completion runs: if that code closes the connection,
        // holdUnwrittenCalls must not find a call that was sent in full.
        writeStreamQueue_.pop_front();
        buffer->writeCompleted();
    }
}

void SocketConnection::onCallWriteComplete(PacketRequest& request)
{
    Log::debug([&] {
        return QStringLiteral("call successful, callName=%1, requestId=%2")
            .arg(request.callName())
            .arg(request.requestId());
    });
    // A call carried from a broken connection already has its collector: its wait starts again.
    if (const auto carried = unwrittenCollectors_.take(request.requestId())) {
        if (!carried->isFinished())
            carried->startTimeoutTimer();
        // Its collector was moved over by createWithReconnect, so creating another would leave two
        // waiting for the same id.
        return;
    }
    // Without a callback there is nobody to tell, so no collector waits for the answer.
    if (!request.callback())
        return;
    auto collector =
        ResponsePacketCollector::create(request.requestId(), request.callback(), weak_from_this());
    // The wait begins when the call is fully written, so time spent in the queue does not count
    // against a new call.
    collector->startTimeoutTimer();
    packetCollectors_.push_back(std::move(collector));
}

// Gives the calls left in the queue, a half-written one included, a collector with a running
// timeout, so a handler does not wait forever if no reconnect follows. Calls without a callback
// and the listen are passed over, as are calls that already have a held collector from an earlier
// connection.
void SocketConnection::holdUnwrittenCalls()
{
    const std::weak_ptr<SocketConnection> owner = weak_from_this();
    for (const auto& buffer : writeStreamQueue_) {
        const auto* request = dynamic_cast<const PacketRequest*>(buffer.get());
        if (request == nullptr || !request->callback() || isListenRequest(*request) ||
            unwrittenCollectors_.contains(request->requestId()))
            continue;
        Log::info([&] {
            return QStringLiteral("call not written before close, it waits for a reconnect, callName=%1, "
                                  "requestId=%2")
                .arg(request->callName())
                .arg(request->requestId());
        });
        auto collector = ResponsePacketCollector::create(request->requestId(), request->callback(), owner);
        collector->startTimeoutTimer();
        unwrittenCollectors_.insert(request->requestId(), collector);
        // Skipped when called from the destructor, where the owner is already gone.
        if (!owner.expired())
            packetCollectors_.push_back(std::move(collector));
    }
}

// ---- the listen call ----------------------------------------------------------------------------

void SocketConnection::releaseListen()
{
    // Returning when nothing was held keeps repeated calls from sending extra listens.
    if (!listenHeld_)
        return;
    listenHeld_ = false;
    // With a listen still unanswered only the hold is lifted; the next one then goes out from
    // processReadBuffer after the answer.
    if (pendingCallbackId_ == 0 && !sessionToken_.isEmpty() && primaryConnection_ && isValid())
        sendCallback();
}

void SocketConnection::sendImmediateCallback()
{
    // Stays set until a listen is answered, when handlePacket clears it.
    callbackImmediateReturn_ = true;
    sendCallback();
}

CallParameters SocketConnection::callbackParameters() const
{
    CallParameters params;
    params.insert(QStringLiteral("token"), sessionToken_);
    params.insert(QStringLiteral("lastStanza"), QString::number(lastStanzaId_));
    // True from opening until the first listen answer, so these details are not repeated with the
    // listens after it.
    if (virginConnection_) {
        const QString email = Preferences::pushEmailNotificationAddress();
        params.insert(QStringLiteral("deviceInfo"), PelluneParams::deviceInfo());
        PushSettings::addTo(params);
        params.insert(QStringLiteral("pushemail"), email.isEmpty() ? QStringLiteral("") : email);
        params.insert(QStringLiteral("timeout"),
                      QString::number(static_cast<qint64>(Preferences::sessionTimeout())));
        params.insert(QStringLiteral("hbsecs"), QStringLiteral("120"));
    }
    if (callbackImmediateReturn_)
        params.insert(QStringLiteral("immediate"), QStringLiteral("true"));
    params.insert(QStringLiteral("call"), kListenCall);
    return params;
}

void SocketConnection::sendCallback()
{
    // Backs out without touching pendingCallbackId_, so a later packet or releaseListen can try
    // again.
    if (SessionApplicationPort::applicationIsTerminating()) {
        Log::debug(QStringLiteral("application terminating or in background, no listen call"));
        return;
    }
    // Captured now, because the member may have changed by the time the write completes, and the
    // check must fit the listen that was sent.
    const bool immediate = callbackImmediateReturn_;
    const std::weak_ptr<SocketConnection> weak = weak_from_this();
    auto request = std::make_shared<PacketRequest>(
        callbackParameters(), std::nullopt, [weak, immediate](PacketRequest& r) {
            if (const std::shared_ptr<SocketConnection> self = weak.lock())
                self->onCallbackWriteCompleted(r, immediate);
        });
    if (Preferences::isEncryptionOff())
        request->setNoEncrypt(true);
    if (!queueRequest(request, true)) {
        Log::error(QStringLiteral("COULD NOT SEND CALLBACK!!!"));
    }
}

void SocketConnection::onCallbackWriteCompleted(PacketRequest& request, bool immediate)
{
    (void)request;
    // A check left from an earlier listen is dropped, and the new wait counts from the end of this
    // write, not from queueing.
    stopKeepAliveTimer();
    if (closing_)
        return;
    armKeepAliveCheck(immediate);
}

void SocketConnection::armKeepAliveCheck(bool immediate)
{
    // Cleared on arming, so only bytes that arrive during this wait count as a sign of life.
    bytesSinceKeepAliveArmed_ = false;
    const std::weak_ptr<SocketConnection> weak = weak_from_this();
    keepAliveTimer_ = Timer::schedule(immediate ? immediateInterval : listenInterval, false, lifetime_,
                                      [weak, immediate](Timer&) {
                                          if (const std::shared_ptr<SocketConnection> self = weak.lock())
                                              self->keepAliveTimerFired(immediate);
                                      });
}

void SocketConnection::keepAliveTimerFired(bool immediate)
{
    keepAliveTimer_.reset();
    if (closing_)
        return;
    // An answer still coming in is no silence: a backlog of many megabytes takes longer than the
    // check's wait on a slow line, and ending or replacing the listen would have it sent again.
    if (pendingCallbackId_ != 0 && bytesSinceKeepAliveArmed_ && !readStreamBuffer_.isEmpty()) {
        Log::info([&] {
            return QStringLiteral("listen answer still arriving (%1 bytes so far), its check waits again")
                .arg(readStreamBuffer_.size());
        });
        armKeepAliveCheck(immediate);
        return;
    }
    // An immediate listen should be answered at once, so silence means a dead connection. An
    // ordinary listen may stay quiet for long, so it is merely sent again.
    if (immediate) {
        Log::error(QStringLiteral("immediate callback timed out!! setting to error state!!"));
        streamError_ =
            StreamError(StreamError::DomainCustom, -1, QStringLiteral("immediate listen unanswered"));
        close();
        return;
    }
    Log::info(QStringLiteral("keep alive timeout, resend callback"));
    // The new listen asks from the same stanza id, and its request id replaces the old one. If 12
    // was pending and this one gets 15, a late answer to 12 no longer counts as a listen answer.
    sendCallback();
}

void SocketConnection::stopKeepAliveTimer()
{
    if (keepAliveTimer_) {
        keepAliveTimer_->invalidate();
        keepAliveTimer_.reset();
    }
}

// ---- closing ------------------------------------------------------------------------------------

void SocketConnection::close()
{
    if (closing_)
        return;
    // Set before anything else, so a close called again from the delegate or from a nested write
    // returns at once and the delegate is told a single time.
    closing_ = true;
    // Whoever drops its reference in the delegate call must not pull the connection from under
    // the code still running on it this turn.
    if (std::shared_ptr<SocketConnection> self = weak_from_this().lock())
        RunLoop::performLater(Owner(), 0, [self] {});
    closeStreams();
    stopKeepAliveTimer();
    // Done before the delegate is told, because the delegate may call createWithReconnect right
    // there and that takes over the collectors created here.
    holdUnwrittenCalls();
    if (isOpened()) {
        if (delegate_ != nullptr)
            delegate_->connectionDidClose(*this);
        // Reset after the delegate has run, so during the call opened_ still shows how far the
        // opening got.
        opened_ = 0;
    } else if (delegate_ != nullptr) {
        // Closed before the opening was complete, so the delegate hears of a failed opening and
        // not of a close.
        delegate_->connectionDidFailOpening(*this);
    }
}

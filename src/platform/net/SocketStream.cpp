/*
 * Turns QTcpSocket signals into an ordered queue of stream events, delivered one at a time from
 * the event loop. Socket handlers update the state and post(); post() schedules dispatch(), which
 * drops events that no longer hold and calls the callback for the rest. read() and write() feed
 * the same queue: read() asks for another event while bytes remain, and a partial write() arms the
 * next CanAcceptBytes. A stream is opened once and ends as AtEnd, Error or Closed, and closing
 * leaves a socket with unsent bytes to finish alone.
 */
#include "platform/net/SocketStream.h"

#include "platform/core/DispatchGuard.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <netdb.h>

#include <cerrno>

namespace {

// Qt reports most connect failures as one NetworkError; its fixed text tells which errno it was.
int posixCodeForNetworkError(const QString& text)
{
    // Matching ignores case; a text that fits none of the three gives ENETDOWN.
    if (text.contains(QLatin1String("Network unreachable"), Qt::CaseInsensitive))
        return ENETUNREACH;
    if (text.contains(QLatin1String("Host unreachable"), Qt::CaseInsensitive))
        return EHOSTUNREACH;
    if (text.contains(QLatin1String("timed out"), Qt::CaseInsensitive))
        return ETIMEDOUT;
    return ENETDOWN;
}

// A failed host lookup gets its own domain because EAI_NONAME is a getaddrinfo() result, not an
// errno value. Errors without a case of their own become EIO.
StreamError streamErrorFor(QAbstractSocket::SocketError error, const QString& text)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return {StreamError::DomainPOSIX, ECONNREFUSED, text};
    case QAbstractSocket::RemoteHostClosedError:
        return {StreamError::DomainPOSIX, ECONNRESET, text};
    case QAbstractSocket::HostNotFoundError:
        return {StreamError::DomainNetDB, EAI_NONAME, text};
    case QAbstractSocket::SocketAccessError:
        return {StreamError::DomainPOSIX, EACCES, text};
    case QAbstractSocket::SocketResourceError:
        return {StreamError::DomainPOSIX, EMFILE, text};
    case QAbstractSocket::SocketTimeoutError:
        return {StreamError::DomainPOSIX, ETIMEDOUT, text};
    case QAbstractSocket::NetworkError:
        return {StreamError::DomainPOSIX, posixCodeForNetworkError(text), text};
    case QAbstractSocket::AddressInUseError:
        return {StreamError::DomainPOSIX, EADDRINUSE, text};
    case QAbstractSocket::SocketAddressNotAvailableError:
        return {StreamError::DomainPOSIX, EADDRNOTAVAIL, text};
    case QAbstractSocket::UnsupportedSocketOperationError:
        return {StreamError::DomainPOSIX, EOPNOTSUPP, text};
    default:
        return {StreamError::DomainPOSIX, EIO, text};
    }
}

} // namespace

std::unique_ptr<SocketStream> SocketStream::create(const QString& host, int port)
{
    // The range is checked while the port is still an int: open() narrows it to 16 bits, where
    // 65536 would turn into 0.
    if (host.isEmpty() || port < 1 || port > 65535)
        return nullptr;
    return std::unique_ptr<SocketStream>(new SocketStream(host, port));
}

SocketStream::SocketStream(QString host, int port) : host_(std::move(host)), port_(port) {}

SocketStream::~SocketStream()
{
    close();
}

void SocketStream::setEventCallback(EventCallback callback)
{
    callback_ = std::move(callback);
}

bool SocketStream::open()
{
    // A stream is used once. A second open() leaves the status and socket alone and sets only
    // error_: EBADF after close(), EISCONN in every other state.
    if (status_ != Status::NotOpen) {
        error_ = StreamError(StreamError::DomainPOSIX, status_ == Status::Closed ? EBADF : EISCONN,
                             QStringLiteral("the stream was opened before"));
        return false;
    }
    status_ = Status::Opening;
    socket_ = new QTcpSocket(this);
    // The handlers are connected before connectToHost(), so no outcome can come before they
    // listen.
    connect(socket_, &QTcpSocket::connected, this, &SocketStream::onConnected);
    connect(socket_, &QTcpSocket::readyRead, this, &SocketStream::onReadyRead);
    connect(socket_, &QTcpSocket::bytesWritten, this, &SocketStream::onBytesWritten);
    connect(socket_, &QTcpSocket::disconnected, this, &SocketStream::onDisconnected);
    connect(socket_, &QTcpSocket::errorOccurred, this, &SocketStream::onSocketError);
    socket_->connectToHost(host_, static_cast<quint16>(port_));
    return true;
}

void SocketStream::close()
{
    if (status_ == Status::Closed)
        return;
    // Set before the rest, as post() and the loop in dispatch() both stop on Closed; this is what
    // keeps callbacks from running after close().
    status_ = Status::Closed;
    queue_.clear();
    detachSocket();
}

void SocketStream::detachSocket()
{
    QTcpSocket* socket = socket_;
    socket_ = nullptr;
    if (socket == nullptr)
        return;
    // Cut off first, because abort() can emit signals at once and the handlers use socket_, which
    // is already null here.
    disconnect(socket, nullptr, this, nullptr);
    // With no connection or nothing left to send, there is no reason to keep the socket, so it
    // goes at once.
    if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() == 0) {
        socket->abort();
        delete socket;
        return;
    }
    // Bytes write() took are promised to the peer: let the socket finish sending them on its own.
    socket->setParent(QCoreApplication::instance());
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QAbstractSocket::errorOccurred, socket, &QObject::deleteLater);
    // Bounds the wait for a peer that stops reading. The socket is the timer's context, so the
    // timer does nothing if the socket is deleted earlier.
    QTimer::singleShot(std::chrono::seconds(30), socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
}

bool SocketStream::hasBytesAvailable() const
{
    return socket_ != nullptr && (status_ == Status::Open || status_ == Status::AtEnd) &&
           socket_->bytesAvailable() > 0;
}

QByteArray SocketStream::read(qint64 max)
{
    if (max <= 0 || !hasBytesAvailable())
        return {};
    QByteArray bytes = socket_->read(max);
    // readyRead announces only new arrivals, so bytes left by a short read need an event posted
    // here. Once the buffer is empty, this read may have been the last thing holding back
    // EndEncountered.
    if (socket_->bytesAvailable() > 0)
        post(Side::Read, Event::HasBytesAvailable);
    else
        queueEndIfDrained();
    return bytes;
}

bool SocketStream::canAcceptBytes() const
{
    return status_ == Status::Open && !peerClosed_ && spaceAvailable_ && socket_ != nullptr &&
           socket_->bytesToWrite() < WriteBufferLimit;
}

qint64 SocketStream::write(const char* data, qint64 length)
{
    if (status_ != Status::Open || peerClosed_ || socket_ == nullptr)
        return -1;
    if (length <= 0 || !canAcceptBytes())
        return 0;
    // Offered 100000 bytes with an empty buffer, this takes 65536. That is less than was asked, so
    // spaceAvailable_ goes false and further writes answer 0 until onBytesWritten() sets it again.
    qint64 take = std::min(length, WriteBufferLimit - socket_->bytesToWrite());
    if (writeChunkLimit_ > 0)
        take = std::min(take, writeChunkLimit_);
    const qint64 written = socket_->write(data, take);
    if (written < 0)
        return -1;
    // A short write closes the gate even below the limit, as with a chunk limit; otherwise the
    // caller would wait for a CanAcceptBytes that onBytesWritten() does not post.
    if (written < length || socket_->bytesToWrite() >= WriteBufferLimit)
        spaceAvailable_ = false;
    return written;
}

qintptr SocketStream::nativeSocket() const
{
    if (socket_ == nullptr || socket_->state() != QAbstractSocket::ConnectedState)
        return -1;
    return socket_->socketDescriptor();
}

void SocketStream::onConnected()
{
    if (status_ != Status::Opening)
        return;
    status_ = Status::Open;
    // Must be true by the time CanAcceptBytes is delivered, since stillDue() asks canAcceptBytes()
    // again. The order of the posts below is the order the callback sees.
    spaceAvailable_ = true;
    post(Side::Read, Event::OpenCompleted);
    post(Side::Write, Event::OpenCompleted);
    post(Side::Write, Event::CanAcceptBytes);
}

void SocketStream::onReadyRead()
{
    if (status_ == Status::Open)
        post(Side::Read, Event::HasBytesAvailable);
}

void SocketStream::onBytesWritten()
{
    // Only a gate that write() closed is reopened, so a stream that never ran short of space gets
    // no repeated events.
    if (status_ != Status::Open || spaceAvailable_ || socket_->bytesToWrite() >= WriteBufferLimit)
        return;
    spaceAvailable_ = true;
    post(Side::Write, Event::CanAcceptBytes);
}

void SocketStream::onDisconnected()
{
    if (status_ != Status::Open)
        return;
    // The status stays Open so that received bytes can still be read, while peerClosed_ already
    // makes write() answer -1.
    peerClosed_ = true;
    queueEndIfDrained();
}

void SocketStream::onSocketError()
{
    // A peer's close (orderly or reset) ends the stream through onDisconnected().
    if (socket_->error() == QAbstractSocket::RemoteHostClosedError && status_ == Status::Open)
        return;
    fail(streamErrorFor(socket_->error(), socket_->errorString()));
}

void SocketStream::fail(const StreamError& error)
{
    // The first failure stands; later ones change neither error_ nor the queue.
    if (status_ == Status::Closed || status_ == Status::Error)
        return;
    status_ = Status::Error;
    error_ = error;
    // Events still waiting are dropped, so the error is the next thing the callback hears.
    queue_.clear();
    post(Side::Read, Event::ErrorOccurred);
}

void SocketStream::queueEndIfDrained()
{
    // Called both when the peer closes and after reads, since either can come last. endQueued_
    // keeps the end from being posted twice.
    if (!peerClosed_ || endQueued_ || status_ != Status::Open || socket_->bytesAvailable() > 0)
        return;
    endQueued_ = true;
    post(Side::Read, Event::EndEncountered);
}

void SocketStream::post(Side side, Event event)
{
    if (status_ == Status::Closed)
        return;
    // These two describe a condition, so one waiting entry is enough. OpenCompleted is not merged:
    // it is posted once for each side, and the write side's would be lost.
    if (event == Event::HasBytesAvailable || event == Event::CanAcceptBytes) {
        for (const Pending& p : queue_) {
            if (p.event == event)
                return;
        }
    }
    queue_.push_back({side, event});
    scheduleDispatch();
}

void SocketStream::scheduleDispatch()
{
    // While a callback runs, the dispatch that called it delivers what queues up meanwhile.
    if (dispatchScheduled_ || delivering_)
        return;
    dispatchScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before dispatch(), because a callback in there may destroy the stream and no
            // member may be touched afterwards.
            dispatchScheduled_ = false;
            dispatch();
        },
        Qt::QueuedConnection);
}

// The one-time events always hold; the other two are checked against the state at delivery.
bool SocketStream::stillDue(Event event) const
{
    switch (event) {
    case Event::HasBytesAvailable:
        return hasBytesAvailable();
    case Event::CanAcceptBytes:
        return canAcceptBytes();
    default:
        return true;
    }
}

void SocketStream::dispatch()
{
    if (delivering_)
        return;
    const QPointer<SocketStream> alive(this);
    // Events posted by a callback join the queue and are delivered by this same loop.
    while (!queue_.empty() && status_ != Status::Closed) {
        const Pending next = queue_.front();
        queue_.pop_front();
        // Only what still holds is told: bytes read or space used meanwhile cancel their event.
        if (!stillDue(next.event))
            continue;
        // Changed only now, so the callback sees AtEnd together with its event, and earlier events
        // still ran with the stream Open.
        if (next.event == Event::EndEncountered)
            status_ = Status::AtEnd;
        if (!callback_)
            continue;
        // A copy, so that the callback may replace itself or destroy the stream.
        const EventCallback callback = callback_;
        delivering_ = true;
        guarded("SocketStream event", [&] { callback(next.side, next.event); });
        // The stream was destroyed in its callback; even resetting delivering_ would write to
        // freed memory.
        if (alive.isNull())
            return;
        delivering_ = false;
    }
}

#pragma once

#include "platform/net/StreamError.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class QTcpSocket;

// A non-blocking TCP connection to host:port seen as a pair of streams, a read side and a write
// side, that report their events to one callback on the main event loop:
//   - open: OpenCompleted on the read side, OpenCompleted on the write side, then CanAcceptBytes on
//     the write side, in that order, before any other event;
//   - HasBytesAvailable (read side) while unread bytes are waiting;
//   - CanAcceptBytes (write side) once write() can take bytes again after it took fewer than asked;
//   - ErrorOccurred (read side) when the connection fails: error() tells why; nothing follows it;
//   - EndEncountered (read side) when the peer has closed and every byte it sent has been read.
// Events are always delivered from the event loop, never from inside open(), read() or write(),
// and never into a callback that is still running (one that spins a nested loop included): they
// wait until it returns. After close() or destruction no callback runs. Each callback runs
// through guarded(); the stream may be closed or destroyed from inside its callback.
class SocketStream : public QObject {
    Q_OBJECT
public:
    enum class Side { Read, Write };
    enum class Event { OpenCompleted, HasBytesAvailable, CanAcceptBytes, ErrorOccurred, EndEncountered };
    enum class Status { NotOpen, Opening, Open, AtEnd, Closed, Error };
    using EventCallback = std::function<void(Side, Event)>;

    // Bytes accepted but not yet handed to the system that stop write() from taking more.
    static constexpr qint64 WriteBufferLimit = 64 * 1024;

    // A stream pair to host:port, not yet open; none when the host is empty or the port outside
    // 1..65535.
    static std::unique_ptr<SocketStream> create(const QString& host, int port);
    ~SocketStream() override;

    void setEventCallback(EventCallback callback);

    // Starts connecting; the outcome arrives as events. Answers false (error() set) when the
    // stream was opened before.
    bool open();
    // Ends the connection (bytes already taken by write() are still sent). Idempotent; no
    // callback runs afterwards.
    void close();

    Status status() const { return status_; }
    const StreamError& error() const { return error_; }
    const QString& host() const { return host_; }
    int port() const { return port_; }

    bool hasBytesAvailable() const;
    // Up to max unread bytes; empty when none are waiting.
    QByteArray read(qint64 max);

    // Whether write() takes at least one byte now.
    bool canAcceptBytes() const;
    // Takes as many of the bytes as the stream can hold now and answers that count: all, a part
    // or 0 (keep the rest and write it on the next CanAcceptBytes). -1 when the stream is not
    // open or has failed.
    qint64 write(const char* data, qint64 length);
    qint64 write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }

    // The connected native socket for socket options; -1 when not connected.
    qintptr nativeSocket() const;

    // Caps the bytes a single write() takes (at least 1; 0 lifts the cap), so that tests see
    // partial writes.
    void setWriteChunkLimit(qint64 bytes) { writeChunkLimit_ = bytes; }

private:
    SocketStream(QString host, int port);

    void onConnected();
    void onReadyRead();
    void onBytesWritten();
    void onDisconnected();
    void onSocketError();
    void fail(const StreamError& error);
    void detachSocket();

    void post(Side side, Event event);
    void scheduleDispatch();
    void dispatch();
    bool stillDue(Event event) const;
    void queueEndIfDrained();

    struct Pending {
        Side side;
        Event event;
    };

    QString host_;
    int port_ = 0;
    QTcpSocket* socket_ = nullptr;
    Status status_ = Status::NotOpen;
    StreamError error_;
    EventCallback callback_;
    std::deque<Pending> queue_;
    bool dispatchScheduled_ = false;
    bool delivering_ = false;
    bool spaceAvailable_ = false;
    bool peerClosed_ = false;
    bool endQueued_ = false;
    qint64 writeChunkLimit_ = 0;
};

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// Bytes waiting in a socket's write queue. The socket writes from offset() on, advances it with
// setOffset() as the stream takes bytes, and calls writeCompleted() once when the last byte went.
class WriteBuffer {
public:
    virtual ~WriteBuffer() = default;

    virtual QByteArray buffer() const = 0;
    virtual qsizetype offset() const = 0;
    virtual void setOffset(qsizetype offset) = 0;
    virtual void writeCompleted() = 0;
    // Bytes left to write, never below 0.
    virtual qsizetype remaining() const = 0;

    // The bytes to write next, from offset() on: at most remaining(), at least one while
    // remaining() is above 0 unless reading them failed (then none). Valid until the next call on
    // this buffer. Buffers that stream from a file answer a window of it; the default answers
    // the tail of buffer().
    virtual QByteArrayView pendingBytes();

private:
    QByteArray held_;
};

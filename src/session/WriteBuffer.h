#pragma once

#include <QByteArray>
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
};

#pragma once

#include <QByteArrayView>

#include <memory>

// Inflates one zlib- or gzip-wrapped stream (detected from its header) a piece at a time, so that
// a body of any length passes through a buffer of the caller's size: compressed bytes go in as
// they come, inflated bytes come out as they are asked for. Bytes after the end of the stream
// are left unread, as the whole-body inflation leaves them.
class InflateStream {
public:
    InflateStream();
    ~InflateStream();
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    // The next compressed bytes, of any length; they must stay where they are until needsInput()
    // answers true.
    void setInput(QByteArrayView bytes);
    // All compressed bytes handed over have been taken and nothing inflated from them waits.
    bool needsInput() const;

    // Inflates into the buffer: the bytes written, 0 when it needs input, ended or failed.
    qsizetype read(char* buffer, qsizetype capacity);

    bool hasEnded() const { return ended_; }
    // A stream error, or a stream the inflater could not be set up for.
    bool hasFailed() const { return failed_; }
    qint64 totalOut() const { return totalOut_; }

private:
    struct Zlib;
    std::unique_ptr<Zlib> zlib_;
    bool ended_ = false;
    bool failed_ = false;
    // The last read filled its buffer: zlib may hold more output without any more input.
    bool outputPending_ = false;
    qint64 totalOut_ = 0;
};

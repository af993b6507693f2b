#pragma once

#include "session/WriteBuffer.h"

// Raw bytes for a socket's write queue (file data on a transfer channel).
class DataBuffer : public WriteBuffer {
public:
    explicit DataBuffer(QByteArray data);

    QByteArray buffer() const override { return data_; }
    qsizetype offset() const override { return offset_; }
    // Kept within 0 and the data's length.
    void setOffset(qsizetype offset) override;
    void writeCompleted() override;
    qsizetype remaining() const override;

private:
    QByteArray data_;
    qsizetype offset_ = 0;
};

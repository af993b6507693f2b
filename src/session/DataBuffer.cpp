/*
 * Keeps a byte array and how much of it is written; offsets are clamped, so with 10 bytes an
 * offset of 12 becomes 10.
 */
#include "session/DataBuffer.h"

#include <algorithm>
#include <utility>

DataBuffer::DataBuffer(QByteArray data) : data_(std::move(data)) {}

void DataBuffer::setOffset(qsizetype offset)
{
    offset_ = std::clamp<qsizetype>(offset, 0, data_.size());
}

void DataBuffer::writeCompleted()
{
    offset_ = data_.size();
}

qsizetype DataBuffer::remaining() const
{
    return std::max<qsizetype>(data_.size() - offset_, 0);
}

/*
 * Hands out a byte array front to back; position_ only grows, and both methods count from it.
 */
#include "platform/net/OneShotUpload.h"

#include <algorithm>
#include <cstring>

OneShotUpload::OneShotUpload(const QByteArray& data) : data_(data)
{
    open(QIODevice::ReadOnly);
}

qint64 OneShotUpload::readData(char* out, qint64 maxSize)
{
    const qint64 n = std::min<qint64>(maxSize, data_.size() - position_);
    // -1 marks the end; 0 answers a zero-length request while bytes remain.
    if (n <= 0)
        return position_ >= data_.size() ? -1 : 0;
    std::memcpy(out, data_.constData() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

qint64 OneShotUpload::bytesAvailable() const
{
    return data_.size() - position_ + QIODevice::bytesAvailable();
}

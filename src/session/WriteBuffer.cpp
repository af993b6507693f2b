/*
 * Gives the default view of a buffer's unwritten tail, held in a member so that the view outlives
 * the call.
 */
#include "session/WriteBuffer.h"

#include <algorithm>

QByteArrayView WriteBuffer::pendingBytes()
{
    held_ = buffer();
    const qsizetype from = std::clamp<qsizetype>(offset(), 0, held_.size());
    return QByteArrayView(held_).sliced(from, std::min(remaining(), held_.size() - from));
}

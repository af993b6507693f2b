/*
 * Checks the front of a receive buffer step by step and takes one frame once all of it is there.
 */
#include "SimFrameReader.h"

#include <QtEndian>

SimFrameReader::Result SimFrameReader::read(QByteArray& buffer, SimFrame& frame)
{
    // Tested from the first byte, so a wrong start is refused without waiting for eight.
    if (buffer.size() >= 1 && buffer.at(0) != 'Z')
        return Result::BadMagic;
    if (buffer.size() >= 2 && buffer.at(1) != 'W')
        return Result::BadMagic;
    if (buffer.size() < 8)
        return Result::NeedMore;
    const auto* bytes = reinterpret_cast<const uchar*>(buffer.constData());
    const qsizetype headerLength = qFromBigEndian<quint16>(bytes + 2);
    if (buffer.size() < 8 + headerLength)
        return Result::NeedMore;
    // Within the buffer: the test above ensured 8 + headerLength bytes, where this field ends.
    const quint32 bodyLength = qFromBigEndian<quint32>(bytes + 4 + headerLength);
    if (bodyLength > kMaxBody)
        return Result::TooLarge;
    const qsizetype total = 8 + headerLength + static_cast<qsizetype>(bodyLength);
    if (buffer.size() < total)
        return Result::NeedMore;
    frame.headers = SimFrame::parseHeaderText(buffer.mid(4, headerLength));
    frame.body = buffer.mid(8 + headerLength, bodyLength);
    buffer.remove(0, total);
    return Result::Frame;
}

/*
 * Recognises one answer frame at the front of a run of bytes and hands back a packet with the
 * number of bytes it took. Each length is read only once enough bytes are there, and a partial
 * frame gives false so that the caller can retry with more. The body limit is one value shared by
 * all readers.
 */
#include "session/PacketReader.h"

#include "foundation/Log.h"
#include "platform/core/Tunable.h"
#include "session/NetworkException.h"

#include <QtEndian>

#include <algorithm>

namespace {

qsizetype maxBody = PacketReader::kDefaultMaxBodyLength;
// The variable exists only so that track() runs during static initialisation.
[[maybe_unused]] const bool maxBodyTracked = TunableRegistry::track(maxBody);

QString printable(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f)
        return QString(QLatin1Char(c));
    return QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
}

// Split at every "=" and "&", taken in pairs, key first; values stay encoded. A piece left over
// (a key without "=", or "=" or "&" inside a value) is dropped with a line in the log.
PacketHeaders parseHeaders(QByteArrayView text)
{
    PacketHeaders headers;
    if (text.isEmpty())
        return headers;
    const QString decoded = QString::fromUtf8(text);
    QStringList pieces;
    qsizetype start = 0;
    // Runs one step past the last character to close the final piece: "reqid=7&code=200" gives
    // four pieces, so two pairs.
    for (qsizetype i = 0; i <= decoded.size(); ++i) {
        if (i == decoded.size() || decoded.at(i) == QLatin1Char('=') || decoded.at(i) == QLatin1Char('&')) {
            pieces.append(decoded.mid(start, i - start));
            start = i + 1;
        }
    }
    if (pieces.size() % 2 != 0)
        Log::error([&] {
            return QStringLiteral("odd header text in frame, %1 pieces, dropping the last one")
                .arg(pieces.size());
        });
    // A repeated key keeps its last value.
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2)
        headers.insert(pieces.at(i), pieces.at(i + 1));
    return headers;
}

} // namespace

bool PacketReader::readPacket(QByteArrayView bytes, std::shared_ptr<Packet>& packet, qsizetype& bytesConsumed)
{
    packet.reset();
    bytesConsumed = 0;
    if (bytes.size() < kFrameOverhead)
        return false;
    const char* data = bytes.data();
    if (data[0] != 'Z' || data[1] != 'W') {
        Log::error([&] {
            return QStringLiteral("Unexpected header, expected ZW, but was %1%2")
                .arg(printable(data[0]), printable(data[1]));
        });
        bytesConsumed = 2;
        return true;
    }
    const qsizetype headerLength = qFromBigEndian<quint16>(data + 2);
    // The overhead includes the 4 bytes of body length, so passing this test also makes the read
    // behind the header text valid.
    if (bytes.size() < kFrameOverhead + headerLength)
        return false;
    const qsizetype bodyLength = qFromBigEndian<quint32>(data + 4 + headerLength);
    if (bodyLength > maxBodyLength())
        throw NetworkException(
            QStringLiteral("Frame announces a body of %1 bytes, above the limit of %2 bytes")
                .arg(bodyLength)
                .arg(maxBodyLength()));
    // With 16 bytes of header text and a 100 byte body this is 124; bytes beyond it belong to the
    // next frame and stay unconsumed.
    const qsizetype frameLength = kFrameOverhead + headerLength + bodyLength;
    if (bytes.size() < frameLength)
        return false;

    PacketHeaders headers = parseHeaders(bytes.sliced(4, headerLength));
    // Copies the bytes, because the view's memory belongs to the caller, who drops it once
    // consumed.
    QByteArray body(data + kFrameOverhead + headerLength, bodyLength);
    packet = std::make_shared<Packet>(0, std::move(headers), std::move(body));
    bytesConsumed = frameLength;
    return true;
}

void PacketReader::setMaxBodyLength(qsizetype bytes)
{
    maxBody = std::max<qsizetype>(bytes, 0);
}

qsizetype PacketReader::maxBodyLength()
{
    return maxBody;
}

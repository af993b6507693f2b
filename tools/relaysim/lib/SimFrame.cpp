/*
 * Turns a frame's header pairs and body into the bytes of the session socket, and header text back
 * into pairs.
 */
#include "SimFrame.h"

#include "SimCodec.h"

#include <QtEndian>

// The first pair with the key wins; a missing key looks like an empty value.
QByteArray SimFrame::header(const QByteArray& key) const
{
    for (const auto& [k, v] : headers) {
        if (k == key)
            return v;
    }
    return {};
}

QByteArray SimFrame::headerText() const
{
    QByteArray text;
    for (const auto& [k, v] : headers) {
        if (!text.isEmpty())
            text += '&';
        text += k + '=' + v;
    }
    return text;
}

QByteArray SimFrame::encode() const
{
    return encode(headerText(), body);
}

QByteArray SimFrame::encode(const QByteArray& headerText, const QByteArray& body)
{
    QByteArray out;
    // Eight fixed bytes: magic 2, header length 2, body length 4. Header "a=1" with body "xy"
    // makes 13.
    out.reserve(8 + headerText.size() + body.size());
    out += "ZW";
    char lengths[4];
    qToBigEndian<quint16>(static_cast<quint16>(headerText.size()), lengths);
    out.append(lengths, 2);
    out += headerText;
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), lengths);
    out.append(lengths, 4);
    out += body;
    return out;
}

QList<QPair<QByteArray, QByteArray>> SimFrame::parseHeaderText(const QByteArray& text)
{
    return SimCodec::splitPairs(text);
}

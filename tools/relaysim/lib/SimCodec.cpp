/*
 * Packs answer bodies with one-shot zlib calls and takes query strings apart, parseQuery decoding
 * what splitPairs has already cut.
 */
#include "SimCodec.h"

#include <zlib.h>

QByteArray SimCodec::compress(const QByteArray& data)
{
    // The bound covers the worst case; compress2 then sets size to the bytes really written, hence
    // the truncate below.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                             reinterpret_cast<const Bytef*>(data.constData()),
                             static_cast<uLong>(data.size()), Z_BEST_COMPRESSION);
    if (rc != Z_OK)
        return {};
    out.truncate(static_cast<qsizetype>(size));
    return out;
}

QList<QPair<QByteArray, QByteArray>> SimCodec::splitPairs(const QByteArray& text)
{
    QList<QPair<QByteArray, QByteArray>> pairs;
    for (const QByteArray& piece : text.split('&')) {
        if (piece.isEmpty())
            continue;
        const qsizetype eq = piece.indexOf('=');
        // For "a=1&&b=x=y&c" the pairs are a with "1", b with "x=y" and c with an empty value.
        pairs.append(eq < 0 ? qMakePair(piece, QByteArray()) : qMakePair(piece.left(eq), piece.mid(eq + 1)));
    }
    return pairs;
}

QList<QPair<QString, QString>> SimCodec::parseQuery(const QByteArray& text)
{
    QList<QPair<QString, QString>> pairs;
    // Decoding after the cut keeps an encoded "&" inside its value: "a=1%262" gives "1&2".
    for (const auto& [key, value] : splitPairs(text))
        pairs.append({QString::fromUtf8(key), QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    return pairs;
}

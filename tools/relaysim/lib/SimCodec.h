#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Body codecs of the relay server: zlib for answers, query strings for calls.
class SimCodec {
public:
    // zlib wrapper at the best level (header 78 da), as the relay compresses answer bodies.
    static QByteArray compress(const QByteArray& data);

    // "k=v&k=v" cut into pairs at "&" and the first "="; a piece without "=" has an empty value.
    static QList<QPair<QByteArray, QByteArray>> splitPairs(const QByteArray& text);

    // "k=v&k=v": keys as they are, values percent-decoded from UTF-8 ("+" stays "+").
    static QList<QPair<QString, QString>> parseQuery(const QByteArray& text);
};

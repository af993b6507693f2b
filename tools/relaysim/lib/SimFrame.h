#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// One frame of the session socket: "ZW", header length (u16 BE), header text of "k=v" pairs
// joined by "&", body length (u32 BE), body.
struct SimFrame {
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& key) const;
    QByteArray headerText() const;
    QByteArray encode() const;

    static QByteArray encode(const QByteArray& headerText, const QByteArray& body);
    static QList<QPair<QByteArray, QByteArray>> parseHeaderText(const QByteArray& text);
};

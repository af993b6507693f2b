#pragma once

#include <QByteArray>
#include <QRandomGenerator>

// Reproducible bytes of every value for codec and cipher tests.
inline QByteArray randomBytes(qsizetype length, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray bytes(length, Qt::Uninitialized);
    for (char& b : bytes)
        b = static_cast<char>(rng.bounded(256));
    return bytes;
}

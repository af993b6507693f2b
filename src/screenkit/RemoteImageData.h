#pragma once

#include "platform/graphics/Image.h"

#include <QByteArray>
#include <QString>

// The bounds on pictures that come from outside (web addresses from peers, files in the documents
// folder): bytes per picture and pixels per decoded picture, so one picture cannot take the
// client's memory.
class RemoteImageData {
public:
    // A wallpaper or a photo from a peer fits easily.
    static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
    // 40 megapixels, 160 MB as 32-bit pixels.
    static constexpr qint64 kMaxPixels = 40'000'000;

    // The picture in the bytes, or a null image with the reason: a picture past the pixel cap is
    // refused from its header, before anything is decoded.
    static Image decode(const QByteArray& data, QString* reason);

    // The bytes of a local file that may be shown: a regular file inside the documents folder
    // (after links are followed) of at most kMaxBytes. Anything else gives empty bytes and the
    // reason.
    static QByteArray readDocumentsFile(const QString& path, QString* reason);

    // The URL for a log line: without user name, password, query or fragment, where secrets ride.
    static QString loggable(const QString& url);
};

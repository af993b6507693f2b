#pragma once

#include <QHash>
#include <QString>

#include <cstdint>

// A file's type from its name and MIME type. A null QString stands for "none".
class FileTypes {
public:
    // The text after the last ".", in upper case; null without a "."; empty after a final ".".
    static QString extension(const QString& fileName);
    // "audio/x-caf" and "audio/x-aiff", the recorder's formats.
    static bool isVoiceNote(const QString& mimeType);
    static bool isAudio(const QString& mimeType);
    static bool isVideo(const QString& mimeType);
    static bool isImage(const QString& mimeType);
};

// The built-in MIME types by upper-case extension.
const QHash<QString, QString>& MimeMap();

// "812 bytes", "10.0 kb", "3.4 mb".
QString FormatFileSize(std::int32_t bytes);

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Byte codecs on raw data: Base64 for binary values inside query strings and XML, and gzip
// inflation of compressed response bodies (with deflation as its counterpart).
class DataCodecs {
public:
    // Base64 (RFC 4648 alphabet, "=" padding) without line breaks.
    static QString base64EncodedString(const QByteArray& data);
    // A "\n" follows every group of four characters that brings the line to lineLength or past
    // it, the last group included; 0 writes no line breaks.
    static QString base64EncodedStringWithLineLength(const QByteArray& data, quint16 lineLength);
    // Decodes up to the first "="; characters outside the alphabet (line breaks, spaces) are
    // skipped, a trailing group of fewer than four characters without "=" gives nothing, and a
    // text that is not pure ASCII (or a null text) decodes as empty.
    static QByteArray dataWithBase64EncodedString(const QString& text);

    // Inflates a zlib- or gzip-wrapped stream (detected from its header). Empty data comes back
    // unchanged; a stream error, a truncated stream or output beyond maxInflatedSize() is absent.
    static std::optional<QByteArray> gzipInflate(const QByteArray& data);
    // Deflates into the gzip wrapper at the default level. Empty data comes back unchanged;
    // absent when the compressor fails.
    static std::optional<QByteArray> gzipDeflate(const QByteArray& data);

    // The most bytes one inflation may produce: a small hostile body must not expand into
    // gigabytes. A negative value counts as 0.
    static constexpr qsizetype kDefaultMaxInflatedSize = 32 * 1024 * 1024;
    static void setMaxInflatedSize(qsizetype bytes);
    static qsizetype maxInflatedSize();
};

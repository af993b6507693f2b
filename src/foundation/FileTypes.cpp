/*
 * Works out file types from names and MIME types, and writes file sizes as text. extension()
 * yields the upper-case form that the keys of MimeMap() use, so its result can be looked up there
 * directly. The type tests take the MIME type, not the extension. No call changes any state; the
 * table is built once and then only read.
 */
#include "foundation/FileTypes.h"

#include "foundation/StringUtil.h"

QString FileTypes::extension(const QString& fileName)
{
    // Only the last dot counts, so "a.tar.gz" gives "GZ" and ".profile" gives "PROFILE". Pass a
    // bare file name: the path "a.b/c" would give "B/C".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    return fileName.mid(dot + 1).toUpper();
}

bool FileTypes::isVoiceNote(const QString& mimeType)
{
    // WAVE is what this client records its own voice notes in.
    return mimeType == QLatin1String("audio/x-caf") || mimeType == QLatin1String("audio/x-aiff") ||
           mimeType == QLatin1String("audio/x-wav");
}

bool FileTypes::isAudio(const QString& mimeType)
{
    // The slash belongs to the prefix, so that only the whole top-level type counts.
    return startWithString(mimeType, QStringLiteral("audio/"));
}

bool FileTypes::isVideo(const QString& mimeType)
{
    return startWithString(mimeType, QStringLiteral("video/"));
}

bool FileTypes::isImage(const QString& mimeType)
{
    return startWithString(mimeType, QStringLiteral("image/"));
}

// Keys must be added in upper case, or a lookup with the result of extension() misses them.
// Several extensions share one type, so the table does not lead back from a type to a single
// extension.
const QHash<QString, QString>& MimeMap()
{
    static const QHash<QString, QString> map = {
        {QStringLiteral("MP3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("AMR"), QStringLiteral("audio/amr")},
        {QStringLiteral("AIF"), QStringLiteral("audio/x-aiff")},
        {QStringLiteral("AIFF"), QStringLiteral("audio/x-aiff")},
        {QStringLiteral("CAF"), QStringLiteral("audio/x-caf")},
        {QStringLiteral("WAV"), QStringLiteral("audio/x-wav")},
        {QStringLiteral("AAU"), QStringLiteral("audio/mp4")},
        {QStringLiteral("M4A"), QStringLiteral("audio/mp4")},
        // Stored records and the viewer expect image/jpg, not the registered image/jpeg.
        {QStringLiteral("JPG"), QStringLiteral("image/jpg")},
        {QStringLiteral("JPEG"), QStringLiteral("image/jpg")},
        {QStringLiteral("PNG"), QStringLiteral("image/png")},
        {QStringLiteral("GIF"), QStringLiteral("image/gif")},
        {QStringLiteral("TIF"), QStringLiteral("image/tiff")},
        {QStringLiteral("TIFF"), QStringLiteral("image/tiff")},
        {QStringLiteral("MOV"), QStringLiteral("video/quicktime")},
        {QStringLiteral("QT"), QStringLiteral("video/quicktime")},
        {QStringLiteral("TXT"), QStringLiteral("text/plain")},
        {QStringLiteral("HTM"), QStringLiteral("text/html")},
        {QStringLiteral("HTML"), QStringLiteral("text/html")},
        {QStringLiteral("RTF"), QStringLiteral("application/rtf")},
        {QStringLiteral("DOC"), QStringLiteral("application/msword")},
        {QStringLiteral("PDF"), QStringLiteral("application/pdf")},
        {QStringLiteral("XML"), QStringLiteral("application/xml")},
        {QStringLiteral("PPT"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("XLS"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("MPG"), QStringLiteral("video/mpeg")},
        {QStringLiteral("MPEG"), QStringLiteral("video/mpeg")},
        {QStringLiteral("M4V"), QStringLiteral("video/mp4")},
        {QStringLiteral("MP4"), QStringLiteral("video/mp4")},
        {QStringLiteral("3GP"), QStringLiteral("video/3gpp")},
        {QStringLiteral("ASF"), QStringLiteral("video/x-ms-asf")},
        {QStringLiteral("AVI"), QStringLiteral("video/msvideo")},
    };
    return map;
}

// Picks the unit by size: 10,239 still reads "10239 bytes" and 10,240 reads "10.0 kb". Negative
// values take the bytes form.
QString FormatFileSize(std::int32_t bytes)
{
    // QString::number ignores the locale, so no decimal comma slips in.
    if (bytes < 10240)
        return QStringLiteral("%1 bytes").arg(bytes);
    // The limit is 1,000 units of 1,024 bytes, a little below a full 1,048,576, so 1,024,000 reads
    // "1.0 mb" (0.977 rounded).
    if (bytes < 1024000)
        return QString::number(bytes / 1024.0, 'f', 1) + QStringLiteral(" kb");
    return QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral(" mb");
}

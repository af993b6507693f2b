/*
 * Turns outside bytes into pictures and reads local files under fixed limits. A file picture
 * passes through readDocumentsFile and then decode, a web picture through decode alone. Both
 * report failure by an empty result and write the reason, which must not be null, just in that
 * case.
 */
#include "screenkit/RemoteImageData.h"

#include "foundation/Util.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QUrl>

namespace {

// The image reader's own cap, in megabytes: the backstop for formats that tell no size up front.
constexpr int kAllocationLimitMB = int((RemoteImageData::kMaxPixels * 4 + (1 << 20) - 1) >> 20);

// Widened to 64 bits first, as 50000 x 50000 would overflow an int. Exactly 40,000,000 pixels,
// such as 8000 x 5000, still pass.
bool tooManyPixels(const QSize& size)
{
    return qint64(size.width()) * qint64(size.height()) > RemoteImageData::kMaxPixels;
}

QString pixelReason(const QSize& size)
{
    return QStringLiteral("%1 x %2 pixels, at most %3 taken")
        .arg(QString::number(size.width()), QString::number(size.height()),
             QString::number(RemoteImageData::kMaxPixels));
}

} // namespace

Image RemoteImageData::decode(const QByteArray& data, QString* reason)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The limit comes to 153: 160,000,000 bytes rounded up to whole units of 1,048,576.
    reader.setAllocationLimit(kAllocationLimitMB);
    const QSize announced = reader.size();
    // The size is invalid when the format cannot tell it before decoding; such a picture goes on
    // to the read and is measured again afterwards.
    if (announced.isValid() && tooManyPixels(announced)) {
        *reason = pixelReason(announced);
        return {};
    }
    QImage image;
    if (!reader.read(&image)) {
        *reason = reader.errorString();
        return {};
    }
    if (tooManyPixels(image.size())) {
        *reason = pixelReason(image.size());
        return {};
    }
    return Image(image);
}

QByteArray RemoteImageData::readDocumentsFile(const QString& path, QString* reason)
{
    const QString documents = QFileInfo(Util::docPath()).canonicalFilePath();
    // Links are followed first, so a link in the folder cannot lead out of it.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty()) {
        *reason = QStringLiteral("no such file");
        return {};
    }
    // An empty folder path would leave "/" as the prefix, which every absolute path has. The added
    // slash keeps out siblings: with a folder "/a/docs", the file "/a/docs-old/x.png" is refused.
    if (documents.isEmpty() || !real.startsWith(documents + QLatin1Char('/'))) {
        *reason = QStringLiteral("outside the documents folder");
        return {};
    }
    const QFileInfo info(real);
    // Directories, pipes and devices stop here, before anything tries to open them.
    if (!info.isFile()) {
        *reason = QStringLiteral("not a regular file");
        return {};
    }
    const QString tooLarge = QStringLiteral("more than %1 bytes").arg(QString::number(kMaxBytes));
    if (info.size() > kMaxBytes) {
        *reason = tooLarge;
        return {};
    }
    QFile file(real);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return {};
    }
    // Read one byte past the cap: a file that grew since it was looked at is still caught.
    QByteArray data = file.read(kMaxBytes + 1);
    if (data.size() > kMaxBytes) {
        *reason = tooLarge;
        return {};
    }
    // Empty bytes mean failure to the caller, so an empty file needs a reason too.
    if (data.isEmpty())
        *reason = file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("empty file");
    return data;
}

// Scheme, host, port and path remain, enough to tell which picture a log line is about.
QString RemoteImageData::loggable(const QString& url)
{
    return QUrl(url).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

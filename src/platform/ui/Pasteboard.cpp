/*
 * Translates between pasteboard types and the MIME data of Qt's clipboard. Writing builds a new
 * QMimeData and passes it to put(), so each write replaces all that the clipboard held. Reading
 * asks the clipboard afresh, as other programs may have changed it, and gives an empty result when
 * there is no clipboard or no matching data.
 */
#include "platform/ui/Pasteboard.h"

#include <QClipboard>
#include <QDataStream>
#include <QGuiApplication>
#include <QIODevice>
#include <QMimeData>

#include <memory>

namespace {

const QString kStrings = QStringLiteral("application/x-pellune-strings");

QClipboard* clipboard()
{
    return QGuiApplication::clipboard();
}

bool isTextType(const QString& type)
{
    return type == QLatin1String("public.utf8-plain-text") || type == QLatin1String("public.plain-text") ||
           type == QLatin1String("public.text") || type == QLatin1String("public.utf16-plain-text");
}

// Takes ownership of data: the clipboard owns it after setMimeData, and without a clipboard it is
// deleted here. Callers must not touch it afterwards.
void put(QMimeData* data)
{
    if (QClipboard* board = clipboard())
        board->setMimeData(data);
    else
        delete data;
}

} // namespace

Pasteboard& Pasteboard::generalPasteboard()
{
    // Made on first use and not destroyed, so it stays usable while other statics are torn down at
    // exit.
    static Pasteboard* board = new Pasteboard();
    return *board;
}

QString Pasteboard::mimeTypeForPasteboardType(const QString& type)
{
    if (isTextType(type))
        return QStringLiteral("text/plain");
    if (type == QLatin1String("public.url"))
        return QStringLiteral("text/uri-list");
    if (type == QLatin1String("public.png"))
        return QStringLiteral("image/png");
    if (type == QLatin1String("public.jpeg"))
        return QStringLiteral("image/jpeg");
    // Unknown types serve as their own MIME type, so pasteboardTypes gives them back unchanged.
    return type;
}

QString Pasteboard::string() const
{
    const QClipboard* board = clipboard();
    return board != nullptr ? board->text() : QString();
}

void Pasteboard::setString(const QString& string)
{
    auto* data = new QMimeData();
    data->setText(string);
    put(data);
}

QStringList Pasteboard::strings() const
{
    const QClipboard* board = clipboard();
    const QMimeData* data = board != nullptr ? board->mimeData() : nullptr;
    if (data == nullptr)
        return {};
    // The packed list is tried first because the joined text cannot tell a line break inside a
    // string from one between strings. If it does not unpack, the plain text comes back as a
    // single string, not split into lines.
    if (data->hasFormat(kStrings)) {
        QDataStream in(data->data(kStrings));
        QStringList list;
        in >> list;
        if (in.status() == QDataStream::Ok)
            return list;
    }
    return data->hasText() ? QStringList{data->text()} : QStringList();
}

void Pasteboard::setStrings(const QStringList& strings)
{
    auto* data = new QMimeData();
    // The joined text is for readers that do not know the packed format: "a" and "b" read as two
    // lines.
    data->setText(strings.join(QLatin1Char('\n')));
    QByteArray packed;
    QDataStream out(&packed, QIODevice::WriteOnly);
    out << strings;
    data->setData(kStrings, packed);
    put(data);
}

Image Pasteboard::image() const
{
    const QClipboard* board = clipboard();
    const QMimeData* data = board != nullptr ? board->mimeData() : nullptr;
    if (data == nullptr)
        return Image();
    // Encoded bytes go first, PNG before JPEG. A format that is listed but does not decode falls
    // through to the next, and at last to the image Qt itself offers.
    for (const char* format : {"image/png", "image/jpeg"})
        if (data->hasFormat(QLatin1String(format)))
            if (Image image = Image::fromData(data->data(QLatin1String(format))); !image.isNull())
                return image;
    if (data->hasImage()) {
        const QImage pixels = qvariant_cast<QImage>(data->imageData());
        if (!pixels.isNull())
            return Image(pixels);
    }
    return Image();
}

void Pasteboard::setImage(const Image& image)
{
    auto* data = new QMimeData();
    // A null image still goes to put(), with empty data, which clears what the clipboard held.
    if (!image.isNull()) {
        data->setImageData(image.qimage());
        data->setData(QStringLiteral("image/png"), image.pngData());
    }
    put(data);
}

QUrl Pasteboard::url() const
{
    const QClipboard* board = clipboard();
    const QMimeData* data = board != nullptr ? board->mimeData() : nullptr;
    if (data == nullptr || !data->hasUrls())
        return QUrl();
    const QList<QUrl> urls = data->urls();
    return urls.isEmpty() ? QUrl() : urls.front();
}

void Pasteboard::setURL(const QUrl& url)
{
    auto* data = new QMimeData();
    data->setUrls({url});
    // The text form lets string() and plain-text readers see the URL too.
    data->setText(url.toString());
    put(data);
}

QByteArray Pasteboard::dataForPasteboardType(const QString& type) const
{
    const QClipboard* board = clipboard();
    const QMimeData* data = board != nullptr ? board->mimeData() : nullptr;
    if (data == nullptr)
        return QByteArray();
    // Text goes through Qt's decoded string, so the result is UTF-8 whichever plain-text type was
    // asked for, the UTF-16 one included.
    if (isTextType(type))
        return data->hasText() ? data->text().toUtf8() : QByteArray();
    return data->data(mimeTypeForPasteboardType(type));
}

void Pasteboard::setData(const QByteArray& data, const QString& type)
{
    if (isTextType(type)) {
        setString(QString::fromUtf8(data));
        return;
    }
    if (type == QLatin1String("public.url")) {
        // Lines of a URI list end in a line break, which would otherwise become part of the URL.
        setURL(QUrl(QString::fromUtf8(data).trimmed()));
        return;
    }
    auto* mime = new QMimeData();
    mime->setData(mimeTypeForPasteboardType(type), data);
    put(mime);
}

void Pasteboard::setValue(const QString& value, const QString& type)
{
    if (type == QLatin1String("public.url"))
        setURL(QUrl(value));
    else
        setData(value.toUtf8(), type);
}

QStringList Pasteboard::pasteboardTypes() const
{
    const QClipboard* board = clipboard();
    const QMimeData* data = board != nullptr ? board->mimeData() : nullptr;
    if (data == nullptr)
        return {};
    QStringList types;
    // The packed string list and Qt's internal formats are left out, so after setStrings the
    // caller sees just the plain-text type.
    for (const QString& format : data->formats()) {
        if (format == QLatin1String("text/plain"))
            types << QStringLiteral("public.utf8-plain-text");
        else if (format == QLatin1String("text/uri-list"))
            types << QStringLiteral("public.url");
        else if (format == QLatin1String("image/png"))
            types << QStringLiteral("public.png");
        else if (format == QLatin1String("image/jpeg"))
            types << QStringLiteral("public.jpeg");
        else if (format != kStrings && !format.startsWith(QLatin1String("application/x-qt")))
            types << format;
    }
    types.removeDuplicates();
    return types;
}

// True when at least one of the types is present. Text is reported under a single name, so the
// other plain-text types are matched to it: "public.text" is found when "public.utf8-plain-text"
// is listed.
bool Pasteboard::containsPasteboardTypes(const QStringList& types) const
{
    const QStringList present = pasteboardTypes();
    for (const QString& type : types)
        if (present.contains(type) ||
            (isTextType(type) && present.contains(QStringLiteral("public.utf8-plain-text"))))
            return true;
    return false;
}

#pragma once

#include "platform/graphics/Image.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

// The system clipboard with the tablet's pasteboard types: "public.utf8-plain-text" (and the
// other plain-text types) is text, "public.url" a URL, "public.png" and "public.jpeg" images;
// any other type is kept under its own name. Several strings go on as lines of one text, and
// come back as the strings they were while the clipboard holds what was put there.
class Pasteboard {
public:
    static Pasteboard& generalPasteboard();

    QString string() const;
    void setString(const QString& string);
    QStringList strings() const;
    void setStrings(const QStringList& strings);
    // Null when the clipboard holds no image.
    Image image() const;
    void setImage(const Image& image);
    QUrl url() const;
    void setURL(const QUrl& url);

    QByteArray dataForPasteboardType(const QString& type) const;
    void setData(const QByteArray& data, const QString& type);
    // Text of a plain-text type, a URL's text for "public.url"; other types as UTF-8 bytes.
    void setValue(const QString& value, const QString& type);
    QStringList pasteboardTypes() const;
    bool containsPasteboardTypes(const QStringList& types) const;

    // The MIME type the clipboard keeps a pasteboard type under.
    static QString mimeTypeForPasteboardType(const QString& type);

private:
    Pasteboard() = default;
};

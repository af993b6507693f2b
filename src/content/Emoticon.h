#pragma once

#include "platform/graphics/Image.h"

#include <QString>
#include <QStringList>

// One picture and every code that stands for it, tried in order. Codes compare exactly, one
// UTF-16 unit at a time, case-sensitively. A hidden emoticon is still found in text; only the
// picker's service view leaves it out.
class Emoticon {
public:
    Emoticon(QStringList escapes, Image image, bool hidden = false, QString imageName = QString());

    const QStringList& escapes() const { return escapes_; }
    void setEscapes(const QStringList& escapes) { escapes_ = escapes; }
    const Image& image() const { return image_; }
    void setImage(const Image& image) { image_ = image; }
    bool isHidden() const { return hidden_; }
    // The resource file the picture was looked up by; empty for emoticons made from an image.
    const QString& imageName() const { return imageName_; }

    // Whether the code occurs in the text at the index.
    static bool doesMatch(const QString& text, qsizetype index, const QString& escape);
    // The length of the first code that occurs in the text at the index; 0 when none does.
    qsizetype doesMatch(const QString& text, qsizetype index) const;

private:
    QStringList escapes_;
    Image image_;
    bool hidden_;
    QString imageName_;
};

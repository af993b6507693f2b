/*
 * Matches an emoticon's codes at one given place in a text, without searching further along it.
 */
#include "content/Emoticon.h"

Emoticon::Emoticon(QStringList escapes, Image image, bool hidden, QString imageName)
    : escapes_(std::move(escapes)), image_(std::move(image)), hidden_(hidden),
      imageName_(std::move(imageName))
{
}

bool Emoticon::doesMatch(const QString& text, qsizetype index, const QString& escape)
{
    const qsizetype n = escape.size();
    // A code longer than the rest of the text is refused here, so the loop cannot read past the
    // end.
    if (index < 0 || n == 0 || index > text.size() - n)
        return false;
    const QChar* at = text.constData() + index;
    const QChar* code = escape.constData();
    for (qsizetype i = 0; i < n; ++i) {
        if (at[i] != code[i])
            return false;
    }
    return true;
}

qsizetype Emoticon::doesMatch(const QString& text, qsizetype index) const
{
    // List order decides, not length.
    for (const QString& escape : escapes_) {
        if (doesMatch(text, index, escape))
            return escape.size();
    }
    return 0;
}

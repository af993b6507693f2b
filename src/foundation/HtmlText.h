#pragma once

#include <QString>

// Profiles and status messages arrive as HTML from some services ("<b>away</b> &amp; back at
// 3"). They are shown as the text they stand for: tags dropped, line breaks and paragraphs as
// line breaks, character references resolved. Nothing is fetched or interpreted; a text without
// markup comes back as it is. Bounded: only the first kMaxLength characters are looked at.
class HtmlText {
public:
    static constexpr qsizetype kMaxLength = 16 * 1024;

    static QString toPlainText(const QString& markup);
};

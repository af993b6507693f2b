#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

// A font at a size in points; one point is one pixel at scale 1 (sizes are drawn in whole
// pixels). The system face is DejaVu Sans when it is installed, so text metrics do not drift
// between machines; glyphs are laid out unhinted, as the tablet does, so a text measures the
// same at every scale.
class Font {
public:
    // The system font of 12 points.
    Font();
    Font(const QString& family, qreal pointSize, bool bold = false, bool italic = false);

    static Font systemFont(qreal pointSize);
    static Font boldSystemFont(qreal pointSize);
    static Font italicSystemFont(qreal pointSize);
    static QString systemFamily();

    QString family() const { return font_.family(); }
    qreal pointSize() const { return pointSize_; }
    bool isBold() const { return font_.bold(); }
    bool isItalic() const { return font_.italic(); }
    Font withSize(qreal pointSize) const;

    // The distance from one line's top to the next, in whole points (ascender - descender +
    // leading, rounded up), so stacked lines stay on the pixel grid.
    qreal lineHeight() const;
    qreal ascender() const;
    // Below the baseline: zero or negative, as on the tablet.
    qreal descender() const;
    qreal leading() const;
    qreal capHeight() const;
    qreal xHeight() const;

    const QFont& qfont() const { return font_; }
    QFontMetricsF metrics() const { return QFontMetricsF(font_); }

    bool operator==(const Font& other) const;
    bool operator!=(const Font& other) const { return !(*this == other); }

private:
    QFont font_;
    qreal pointSize_ = 12.0;
};

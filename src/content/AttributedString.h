#pragma once

#include "platform/core/TextRange.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"

#include <QString>

#include <optional>
#include <vector>

// A text with attributes over ranges of it: a font, a text colour and a paragraph style (an
// alignment and a line break mode, numbered as the tablet's text engine numbers them). A later
// setting over a range replaces what was there. A range that reaches past the text is cut to it
// and logged; one that starts past it sets nothing.
class AttributedString {
public:
    // The text engine's alignments.
    enum Alignment : int {
        AlignmentLeft = 0,
        AlignmentRight = 1,
        AlignmentCenter = 2,
        AlignmentJustified = 3,
        AlignmentNatural = 4,
    };
    // The text engine's line break modes: wrap at words or anywhere, or one line per paragraph,
    // clipped or shortened with an ellipsis at its head, tail or middle.
    enum LineBreak : int {
        LineBreakWordWrap = 0,
        LineBreakCharWrap = 1,
        LineBreakClip = 2,
        LineBreakTruncateHead = 3,
        LineBreakTruncateTail = 4,
        LineBreakTruncateMiddle = 5,
    };
    struct ParagraphStyle {
        int alignment = AlignmentNatural;
        int lineBreakMode = LineBreakWordWrap;
        bool operator==(const ParagraphStyle&) const = default;
    };
    // A stretch of the text whose attributes are the same throughout; unset ones are empty.
    struct Run {
        TextRange range;
        std::optional<Font> font;
        Color color;
        std::optional<ParagraphStyle> paragraphStyle;
    };

    AttributedString() = default;
    explicit AttributedString(QString text);
    static AttributedString attributedStringWithString(const QString& text);
    static AttributedString attributedStringWithAttributedString(const AttributedString& other);

    const QString& string() const { return text_; }
    qsizetype length() const { return text_.size(); }

    void setFont(const Font& font);
    void setFont(const Font& font, TextRange range);
    // The font of that name (see fontName) and size.
    void setFontName(const QString& name, qreal size);
    void setFontName(const QString& name, qreal size, TextRange range);
    void setFontFamily(const QString& family, qreal size, bool bold, bool italic, TextRange range);
    void setTextColor(const Color& color);
    void setTextColor(const Color& color, TextRange range);
    void setTextAlignment(int alignment, int lineBreakMode);
    void setTextAlignment(int alignment, int lineBreakMode, TextRange range);

    std::optional<Font> fontAt(qsizetype index) const;
    // Null where none is set.
    Color textColorAt(qsizetype index) const;
    std::optional<ParagraphStyle> paragraphStyleAt(qsizetype index) const;
    // The whole text as runs, in order.
    std::vector<Run> runs() const;

    // The part of the text in the range (cut to the text) with its attributes.
    AttributedString attributedSubstring(TextRange range) const;
    void append(const AttributedString& other);

    // A font's name: its family, followed by "-Bold", "-Italic" or "-BoldItalic"; fontWithName
    // reads such a name back.
    static QString fontName(const Font& font);
    static Font fontWithName(const QString& name, qreal size);

private:
    template <class T> struct Span {
        qsizetype start;
        qsizetype end;
        T value;
    };
    template <class T>
    static void put(std::vector<Span<T>>& spans, qsizetype start, qsizetype end, const T& value);
    template <class T> static const T* find(const std::vector<Span<T>>& spans, qsizetype index);
    template <class T>
    static void copySpans(const std::vector<Span<T>>& from, qsizetype start, qsizetype end, qsizetype shift,
                          std::vector<Span<T>>& to);
    // The range cut to the text; none (with a log line) when nothing of it is in the text.
    std::optional<TextRange> clamped(TextRange range) const;

    QString text_;
    std::vector<Span<Font>> fonts_;
    std::vector<Span<Color>> colors_;
    std::vector<Span<ParagraphStyle>> paragraphs_;
};

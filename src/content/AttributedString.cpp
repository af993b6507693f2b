/*
 * Keeps a text beside three independent span lists, one each for fonts, colours and paragraph
 * styles. Setters first cut their range to the text, then put replaces whatever the list held
 * there. Spans are half-open, sorted and free of overlaps within a list, which lookup, copying and
 * later insertions rely on. The runs method merges the boundaries of the three lists, while
 * substring and append carry spans over with shifted positions.
 */
#include "content/AttributedString.h"

#include "foundation/Log.h"

#include <algorithm>

AttributedString::AttributedString(QString text) : text_(std::move(text)) {}

AttributedString AttributedString::attributedStringWithString(const QString& text)
{
    return AttributedString(text);
}

AttributedString AttributedString::attributedStringWithAttributedString(const AttributedString& other)
{
    return other;
}

// Rebuilds the list with the new span in its sorted place. With [0,10) holding A, putting B over
// [3,5) gives [0,3) A, [3,5) B, [5,10) A. Callers pass start below end. Neighbours with equal
// values are not joined.
template <class T>
void AttributedString::put(std::vector<Span<T>>& spans, qsizetype start, qsizetype end, const T& value)
{
    std::vector<Span<T>> out;
    // The most growth comes from a span split in the middle: the new span and one extra remainder.
    out.reserve(spans.size() + 2);
    bool placed = false;
    for (const Span<T>& span : spans) {
        if (span.end <= start || span.start >= end) {
            // This is the first span wholly behind the new one, so the new one has to go in before
            // it to keep the order.
            if (!placed && span.start >= end) {
                out.push_back({start, end, value});
                placed = true;
            }
            out.push_back(span);
            continue;
        }
        // The parts of an older span outside the new one stay.
        if (span.start < start)
            out.push_back({span.start, start, span.value});
        // The new span may overlap several old ones but is written once, at the first of them.
        if (!placed) {
            out.push_back({start, end, value});
            placed = true;
        }
        if (span.end > end)
            out.push_back({end, span.end, span.value});
    }
    // Reached when the list was empty or each old span ends before the new one.
    if (!placed)
        out.push_back({start, end, value});
    spans = std::move(out);
}

// The pointer leads into the vector and is good only until the list changes, so the callers copy
// the value at once. An index outside the spans, negative ones included, gives null.
template <class T> const T* AttributedString::find(const std::vector<Span<T>>& spans, qsizetype index)
{
    for (const Span<T>& span : spans)
        if (index >= span.start && index < span.end)
            return &span.value;
    return nullptr;
}

template <class T>
void AttributedString::copySpans(const std::vector<Span<T>>& from, qsizetype start, qsizetype end,
                                 qsizetype shift, std::vector<Span<T>>& to)
{
    for (const Span<T>& span : from) {
        // Keeps the overlap with [start, end) and then moves it. For a substring from 4 to 7 with
        // shift -4, a span [2,6) is cut to [4,6) and stored as [0,2). Results go to the end of the
        // target list, so its existing spans must lie before them.
        const qsizetype s = std::max(span.start, start);
        const qsizetype e = std::min(span.end, end);
        if (s < e)
            to.push_back({s + shift, e + shift, span.value});
    }
}

std::optional<TextRange> AttributedString::clamped(TextRange range) const
{
    // A location equal to the text size passes and ends up with length 0. In a text of 10, {8,5}
    // becomes {8,2}, {10,3} becomes {10,0} and {11,0} is refused.
    if (range.location < 0 || range.length < 0 || range.location > text_.size()) {
        Log::error(QStringLiteral("attribute range %1, %2 outside a text of %3 characters, ignored")
                       .arg(range.location)
                       .arg(range.length)
                       .arg(text_.size()));
        return std::nullopt;
    }
    // Subtracting from the size, rather than adding location and length, cannot overflow for a
    // huge length.
    if (range.length > text_.size() - range.location) {
        Log::error(QStringLiteral("attribute range %1, %2 cut to a text of %3 characters")
                       .arg(range.location)
                       .arg(range.length)
                       .arg(text_.size()));
        range.length = text_.size() - range.location;
    }
    return range;
}

void AttributedString::setFont(const Font& font)
{
    setFont(font, TextRange{0, length()});
}

void AttributedString::setFont(const Font& font, TextRange range)
{
    // The font is rebuilt from its name and size, so family, bold, italic and point size are what
    // carries over.
    setFontName(fontName(font), font.pointSize(), range);
}

void AttributedString::setFontName(const QString& name, qreal size)
{
    setFontName(name, size, TextRange{0, length()});
}

void AttributedString::setFontName(const QString& name, qreal size, TextRange range)
{
    // An empty range stops here; put would otherwise store a span without characters.
    if (const auto r = clamped(range); r && r->length > 0)
        put(fonts_, r->location, r->location + r->length, fontWithName(name, size));
}

void AttributedString::setFontFamily(const QString& family, qreal size, bool bold, bool italic,
                                     TextRange range)
{
    if (const auto r = clamped(range); r && r->length > 0)
        put(fonts_, r->location, r->location + r->length, Font(family, size, bold, italic));
}

void AttributedString::setTextColor(const Color& color)
{
    setTextColor(color, TextRange{0, length()});
}

void AttributedString::setTextColor(const Color& color, TextRange range)
{
    if (const auto r = clamped(range); r && r->length > 0)
        put(colors_, r->location, r->location + r->length, color);
}

void AttributedString::setTextAlignment(int alignment, int lineBreakMode)
{
    setTextAlignment(alignment, lineBreakMode, TextRange{0, length()});
}

void AttributedString::setTextAlignment(int alignment, int lineBreakMode, TextRange range)
{
    // One byte each, as the text engine keeps them.
    const ParagraphStyle style{int(quint8(alignment)), int(quint8(lineBreakMode))};
    if (const auto r = clamped(range); r && r->length > 0)
        put(paragraphs_, r->location, r->location + r->length, style);
}

std::optional<Font> AttributedString::fontAt(qsizetype index) const
{
    const Font* font = find(fonts_, index);
    return font ? std::optional<Font>(*font) : std::nullopt;
}

Color AttributedString::textColorAt(qsizetype index) const
{
    const Color* color = find(colors_, index);
    return color ? *color : Color();
}

std::optional<AttributedString::ParagraphStyle> AttributedString::paragraphStyleAt(qsizetype index) const
{
    const ParagraphStyle* style = find(paragraphs_, index);
    return style ? std::optional<ParagraphStyle>(*style) : std::nullopt;
}

std::vector<AttributedString::Run> AttributedString::runs() const
{
    // Each span edge is a possible change of attributes. In a text of 10 with one font throughout
    // and a colour over [4,6), the cuts 0, 4, 6, 10 give three runs.
    std::vector<qsizetype> cuts{0, length()};
    auto addCuts = [&cuts](const auto& spans) {
        for (const auto& span : spans) {
            cuts.push_back(span.start);
            cuts.push_back(span.end);
        }
    };
    addCuts(fonts_);
    addCuts(colors_);
    addCuts(paragraphs_);
    std::sort(cuts.begin(), cuts.end());
    // Dropping duplicates prevents runs of length 0. An empty text is left with the single cut 0
    // and so has no runs.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<Run> runs;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const qsizetype start = cuts[i];
        // No span begins or ends inside a run, so the attributes at its first character hold for
        // all of it.
        runs.push_back({TextRange{start, cuts[i + 1] - start}, fontAt(start), textColorAt(start),
                        paragraphStyleAt(start)});
    }
    return runs;
}

AttributedString AttributedString::attributedSubstring(TextRange range) const
{
    AttributedString part;
    const auto r = clamped(range);
    if (!r)
        return part;
    const qsizetype start = r->location;
    const qsizetype end = start + r->length;
    part.text_ = text_.mid(start, r->length);
    copySpans(fonts_, start, end, -start, part.fonts_);
    copySpans(colors_, start, end, -start, part.colors_);
    copySpans(paragraphs_, start, end, -start, part.paragraphs_);
    return part;
}

void AttributedString::append(const AttributedString& other)
{
    // The old length must be read before the text grows, as it is where the other text's spans
    // begin.
    const qsizetype shift = length();
    text_ += other.text_;
    copySpans(other.fonts_, 0, other.length(), shift, fonts_);
    copySpans(other.colors_, 0, other.length(), shift, colors_);
    copySpans(other.paragraphs_, 0, other.length(), shift, paragraphs_);
}

QString AttributedString::fontName(const Font& font)
{
    // The combined case comes first; the single tests would also accept such a font and lose one
    // trait.
    if (font.isBold() && font.isItalic())
        return font.family() + QStringLiteral("-BoldItalic");
    if (font.isBold())
        return font.family() + QStringLiteral("-Bold");
    if (font.isItalic())
        return font.family() + QStringLiteral("-Italic");
    return font.family();
}

Font AttributedString::fontWithName(const QString& name, qreal size)
{
    struct Style {
        QLatin1String suffix;
        bool bold;
        bool italic;
    };
    static const Style styles[] = {{QLatin1String("-BoldItalic"), true, true},
                                   {QLatin1String("-Bold"), true, false},
                                   {QLatin1String("-Italic"), false, true}};
    for (const Style& style : styles)
        if (name.endsWith(style.suffix) && name.size() > style.suffix.size())
            return Font(name.chopped(style.suffix.size()), size, style.bold, style.italic);
    return Font(name, size);
}

/*
 * Lays out, measures and draws strings with QTextLayout. Text first gets its line breaks
 * normalised (or turned into spaces for the one-line forms), then one core routine produces the
 * placed lines, and the result is either asked for its size or painted through a Graphics.
 * Measuring and drawing share that routine, so they agree on where lines break. A prepared drawing
 * keeps the laid-out lines so that they can be painted later, and the overloads without a Graphics
 * use the current one, or only measure when there is none.
 */
#include "platform/graphics/StringDrawing.h"

#include "platform/graphics/CutTextRecord.h"
#include "platform/graphics/Graphics.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Stands for a box without an edge; the code tests for it with std::isfinite, so an infinite width
// or height takes the same branches everywhere.
constexpr qreal kUnbounded = std::numeric_limits<qreal>::infinity();
// Wide enough for any line that is not meant to wrap, small enough for Qt's fixed-point widths.
constexpr qreal kNoWrapWidth = 1.0e6;
// QTextLayout ends a line at this character, which is a single unit like the "\n" it replaces, so
// text positions stay the same.
constexpr QChar kLineSeparator(0x2028);
// Takes no room but allows a line to break, which serves both for the "\r" of a "\r\n" pair and
// for breaks put inside very long words.
constexpr QChar kZeroWidthSpace(0x200B);
// How far below a whole number a width may fall and still count as that number.
constexpr qreal kWidthSlack = 1.0e-3;

// In these modes the last permitted line is rebuilt with an ellipsis when more text follows; in
// the others the layout just stops there.
bool isTruncating(LineBreakMode mode)
{
    return mode == LineBreakMode::HeadTruncation || mode == LineBreakMode::TailTruncation ||
           mode == LineBreakMode::MiddleTruncation;
}

// Spaces that a line break swallows; a no-break space is content (it reserves room).
bool isBreakingBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == kLineSeparator || c == kZeroWidthSpace;
}

QString withLineSeparators(const QString& text)
{
    return StringDrawing::withLineSeparators(text);
}

// Keeps the length of the text: "a\r\nb" becomes "a", a zero width space, a space and "b", so the
// pair shows as one space and not two.
QString onOneLine(const QString& text)
{
    QString out = withLineSeparators(text);
    out.replace(kLineSeparator, QLatin1Char(' '));
    return out;
}

// A line is kept as a layout and an index, and its QTextLine is fetched when needed. The layout is
// borrowed from the Laid that owns it; moving the Laid is fine because the layouts themselves stay
// where they are on the heap.
struct PlacedLine {
    const QTextLayout* layout;
    int index;
    // Holds only the shift for the alignment. The vertical place of the line is already in the
    // layout.
    QPointF offset;
    // What the line shows of the text, in its positions (breaks added in endless words left out).
    int start = 0;
    int end = 0;
};

// Text laid out in a box whose top left is (0, 0).
struct Laid {
    // The shown text, without the breaks added to endless words. It stays empty when there was
    // nothing to lay out, and drawing then records nothing.
    QString text;
    // Set only when the shortened last line differs from the text it stands for.
    bool elided = false;
    std::unique_ptr<QTextLayout> body;
    std::unique_ptr<QTextLayout> tail; // the last line, shortened with an ellipsis
    // In order from the top. After a truncation the last entry points into `tail`, and the line of
    // `body` it replaces is not listed.
    std::vector<PlacedLine> lines;
    int lineCount = 0;
    qreal lineHeight = 0;
    // The widest line's advance plus the ink that sticks out past its last character.
    qreal usedWidth = 0;
    // The widest line's advance alone (the font is shrunk by advances, as the tablet does).
    qreal advanceWidth = 0;
    // The narrowest whole width that lays the text out in the same lines.
    qreal fitWidth = 0;
    // The point on the baseline just after the last line's text, which becomes the text position
    // after drawing.
    QPointF end;
    bool clip = false;
    qreal clipWidth = 0;

    QSizeF size(qreal width) const
    {
        if (lineCount == 0)
            return QSizeF(0, 0);
        // Rounds up first and cuts to the box afterwards: a needed width of 40.2 gives 41, but
        // 40.5 in a box 40.5 wide.
        qreal w = StringDrawing::measuredWidth(usedWidth, fitWidth);
        if (std::isfinite(width))
            w = std::min(w, width);
        return QSizeF(std::max<qreal>(0, w), lineCount * lineHeight);
    }
    QRectF bounds(qreal width) const
    {
        // A line can be wider than its box, so the larger of the two widths counts. The half line
        // of margin leaves room for ink outside the lines' boxes.
        const qreal w = std::isfinite(width) ? std::max(width, usedWidth) : usedWidth;
        const qreal margin = lineHeight / 2;
        return QRectF(0, 0, w, lineCount * lineHeight).adjusted(-margin, -margin, margin, margin);
    }
};

std::unique_ptr<QTextLayout> newLayout(const QString& text, const Font& font, QTextOption::WrapMode wrap)
{
    auto layout = std::make_unique<QTextLayout>(text, font.qfont());
    QTextOption option;
    // The lines are left aligned whatever the text's direction, because the alignment asked for is
    // applied later as an offset. Aligning here as well would shift them twice.
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(wrap);
    option.setUseDesignMetrics(true);
    layout->setTextOption(option);
    // Keeps the shaped glyphs after endLayout, since the lines are measured and drawn only after
    // that.
    layout->setCacheEnabled(true);
    return layout;
}

// Returns an exclusive end that never goes below `start`, so a line of blanks gives an empty
// range.
int trimmedEnd(const QString& text, int start, int end)
{
    while (end > start && isBreakingBlank(text[end - 1]))
        --end;
    return end;
}

// Looks for strong right-to-left letters and for the marks that open a right-to-left stretch, in
// [start, end).
bool hasRightToLeft(const QString& text, int start, int end)
{
    for (int i = start; i < end; ++i) {
        switch (text[i].direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
            return true;
        default:
            break;
        }
    }
    return false;
}

int contentEnd(const QTextLine& line, const QString& text)
{
    return StringDrawing::lineContentEnd(line, text);
}

// The advance of the line's text (the tablet measures advances, not ink).
qreal lineWidth(const QTextLine& line, const QString& text)
{
    const int start = line.textStart();
    const int end = contentEnd(line, text);
    // In right-to-left or mixed text the cursor at the end may lie left of the one at the start,
    // so their difference is not the width; Qt's natural width is used.
    if (hasRightToLeft(text, start, end))
        return line.naturalTextWidth();
    return line.cursorToX(end) - line.cursorToX(start);
}

// x just after the line's last character.
qreal lineEndX(const QTextLine& line, const QString& text)
{
    return line.cursorToX(contentEnd(line, text)) - line.x();
}

// Decides whether stopping at the last permitted line leaves anything out. Trailing blanks and
// breaks do not count, so "ab\n" cut after its first line gets no ellipsis.
bool hasContentFrom(const QString& text, int from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (!isBreakingBlank(text[i]) && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
            return true;
    }
    return false;
}

qreal alignedOffset(TextAlignment alignment, qreal boxWidth, qreal used)
{
    // Without a right edge there is nothing to align to, so the line stays at 0.
    if (!std::isfinite(boxWidth))
        return 0;
    switch (alignment) {
    case TextAlignment::Center:
        // A line of 40 in a box of 100 starts at 30. One of 120 starts at -10 and sticks out
        // equally on both sides.
        return (boxWidth - used) / 2;
    case TextAlignment::Right:
        return boxWidth - used;
    case TextAlignment::Left:
        break;
    }
    return 0;
}

Qt::TextElideMode elideMode(LineBreakMode mode)
{
    switch (mode) {
    case LineBreakMode::HeadTruncation:
        return Qt::ElideLeft;
    case LineBreakMode::MiddleTruncation:
        return Qt::ElideMiddle;
    default:
        break;
    }
    return Qt::ElideRight;
}

// The core of every form: `text` already has its line breaks as U+2028 (or none for one line).
// `measuring`: the caller reads the size, so the narrowest width keeping the lines is worked out
// (a few more layouts); drawing needs only the lines.
Laid layOut(const QString& shownText, const Font& font, qreal width, int maxLines, LineBreakMode mode,
            TextAlignment alignment, bool singleLine, bool measuring = true)
{
    Laid laid;
    laid.lineHeight = font.lineHeight();
    const qreal ascent = font.ascender();
    // No line is made, so the size is zero, but the end still lies on the first baseline, as if
    // text could follow there.
    if (shownText.isEmpty() || width <= 0) {
        laid.end = QPointF(0, ascent);
        return laid;
    }
    const bool unbounded = !std::isfinite(width);
    const qreal wrapWidth = StringDrawing::wrapWidth(width);
    // Only this case is cut at the box's edge while painting; the other bounded forms wrap or
    // shorten the text.
    const bool clipLine = singleLine && mode == LineBreakMode::Clip && !unbounded;
    // One-line forms in a truncating mode wrap too: text moving on to a second line is how the
    // code below learns that it does not fit.
    QTextOption::WrapMode wrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (unbounded || clipLine)
        wrap = QTextOption::NoWrap;
    else if (mode == LineBreakMode::CharacterWrap)
        wrap = QTextOption::WrapAnywhere;
    laid.text = shownText;
    // The lines are laid out over `text`, which may hold breaks in endless words; what they show
    // is told in positions of the shown text.
    std::vector<int> toShown;
    const QString text =
        wrap == QTextOption::NoWrap ? shownText : StringDrawing::withBreaksInEndlessWords(shownText, &toShown);
    // The map stays empty when nothing wraps, and positions are then the same in both texts.
    const auto shown = [&](int at) { return toShown.empty() ? at : toShown[size_t(at)]; };
    laid.body = newLayout(text, font, wrap);
    laid.clip = clipLine;
    laid.clipWidth = width;

    // Where the line to be shortened starts, or -1 for no truncation. It is a position in `text`
    // at first and is turned into one of the shown text before use.
    int elideFrom = -1;
    QTextLayout& body = *laid.body;
    body.beginLayout();
    for (;;) {
        QTextLine line = body.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the next createLine, which starts where this line ended.
        line.setLineWidth(wrap == QTextOption::NoWrap ? kNoWrapWidth : wrapWidth);
        const int index = laid.lineCount;
        // Every line keeps the font's baseline, whatever fallback glyphs it holds.
        line.setPosition(QPointF(0, index * laid.lineHeight + ascent - line.ascent()));
        ++laid.lineCount;
        const int next = line.textStart() + line.textLength();
        // The last permitted line is reached and visible text remains. A truncating mode notes
        // where to shorten from; the others leave the rest out.
        if (laid.lineCount >= maxLines && hasContentFrom(text, next)) {
            if (isTruncating(mode))
                elideFrom = line.textStart();
            break;
        }
    }
    body.endLayout();

    // The line to be shortened is left to `tail` but stays in lineCount, so the height still
    // includes it.
    const int bodyLines = elideFrom >= 0 ? laid.lineCount - 1 : laid.lineCount;
    for (int i = 0; i < bodyLines; ++i) {
        const QTextLine line = body.lineAt(i);
        const qreal advance = lineWidth(line, text);
        const qreal inkWidth = StringDrawing::lineNeededWidth(line, text);
        // A clipped line counts as no wider than its box. Alignment goes by the advance, while the
        // reported width also takes in the ink.
        const qreal used = clipLine ? std::min(advance, width) : advance;
        const qreal needed = clipLine ? std::min(inkWidth, width) : inkWidth;
        const qreal x = alignedOffset(alignment, width, used);
        laid.lines.push_back(PlacedLine{laid.body.get(), i, QPointF(x, 0), shown(line.textStart()),
                                        shown(contentEnd(line, text))});
        laid.usedWidth = std::max(laid.usedWidth, needed);
        laid.advanceWidth = std::max(laid.advanceWidth, used);
        // Overwritten for each line, so the last one decides.
        laid.end = QPointF(x + std::min(lineEndX(line, text), clipLine ? width : kNoWrapWidth),
                           i * laid.lineHeight + ascent);
    }
    if (elideFrom >= 0) {
        elideFrom = shown(elideFrom);
        // Taken from the shown text, so the breaks added to endless words do not get into the
        // shortened line.
        QString rest = shownText.mid(elideFrom);
        // The rest has to become one line. With room for two lines, "a\nb\nc" gives "b c" as the
        // second.
        rest.replace(kLineSeparator, QLatin1Char(' '));
        const QString shortened = QFontMetricsF(font.qfont()).elidedText(rest, elideMode(mode), width);
        laid.tail = newLayout(shortened, font, QTextOption::NoWrap);
        laid.tail->beginLayout();
        QTextLine line = laid.tail->createLine();
        const int index = laid.lineCount - 1;
        qreal used = 0;
        // Width and position are set while the layout is open; the measurements come after
        // endLayout.
        if (line.isValid()) {
            line.setLineWidth(kNoWrapWidth);
            line.setPosition(QPointF(0, index * laid.lineHeight + ascent - line.ascent()));
        }
        laid.tail->endLayout();
        if (line.isValid()) {
            used = lineWidth(line, shortened);
            const qreal inkWidth = StringDrawing::lineNeededWidth(line, shortened);
            laid.usedWidth = std::max(laid.usedWidth, inkWidth);
            const qreal x = alignedOffset(alignment, width, used);
            // When the joined rest fits whole, as a short "b c" would, the text counts as complete
            // although its last break became a space.
            laid.elided = shortened != rest;
            // The range runs to the end of the text even where the ellipsis hides part of it.
            laid.lines.push_back(
                PlacedLine{laid.tail.get(), 0, QPointF(x, 0), elideFrom, int(shownText.size())});
            laid.end = QPointF(x + lineEndX(line, shortened), index * laid.lineHeight + ascent);
        }
    }
    // Left at 0 in the other cases, and the size then depends on the needed width alone.
    if (measuring && wrap != QTextOption::NoWrap && !unbounded && elideFrom < 0)
        laid.fitWidth = StringDrawing::fittingWidth(body, laid.lineCount, laid.usedWidth, wrapWidth);
    return laid;
}

// At least one line is allowed, even in a box lower than a line: with lines of 20, a height of 50
// gives 2 and a height of 10 gives 1.
int linesFitting(qreal height, qreal lineHeight)
{
    if (!std::isfinite(height) || lineHeight <= 0)
        return std::numeric_limits<int>::max();
    // The small addition keeps a rounding error from costing a line when the height is a whole
    // number of lines.
    const qreal n = std::floor((height + 1e-6) / lineHeight);
    // Very large counts are replaced before the cast, because they would not fit an int.
    return n < 1 ? 1 : n > 1e9 ? std::numeric_limits<int>::max() : int(n);
}

Laid layOneLine(const QString& text, const Font& font, qreal width, LineBreakMode mode)
{
    return layOut(onOneLine(text), font, width, 1, mode, TextAlignment::Left, true);
}

// Goes down a point at a time until the text fits or the smallest size is reached: from 17 with a
// minimum of 14.5 it tries 17, 16 and 15, then takes 14.5 without measuring. The text may still be
// too wide there, and the caller's line break mode deals with that.
Font shrunkFont(const QString& text, const Font& font, qreal minFontSize, qreal width)
{
    Font f = font;
    // An unbounded width fits any text, and a minimum that is not below the font's size leaves no
    // room to shrink.
    if (!std::isfinite(width) || !(minFontSize < font.pointSize()))
        return f;
    const QString line = onOneLine(text);
    while (f.pointSize() > minFontSize) {
        // Unbounded, so the text is neither wrapped nor cut and the advance is that of the whole
        // line.
        const Laid laid = layOut(line, f, kUnbounded, 1, LineBreakMode::Clip, TextAlignment::Left, true);
        if (laid.advanceWidth <= width)
            break;
        f = f.withSize(std::max(minFontSize, f.pointSize() - 1));
    }
    return f;
}

// `height` is the box's; drawing at a point has no bottom.
QSizeF draw(Graphics& g, const Laid& laid, const QPointF& origin, qreal width, qreal height = kUnbounded,
            bool shrunk = false)
{
    // Done ahead of the painting and for every placed line, including those skipped below as
    // outside the visible area.
    if (CutTextRecord::isRecording() && !laid.text.isEmpty()) {
        std::vector<CutTextRecord::Line> shown;
        shown.reserve(laid.lines.size());
        // Two sets of positions are in play: the range noted is in the shown text, while the ink
        // is looked up by positions in the layout's own text, which may hold added breaks.
        for (const PlacedLine& line : laid.lines)
            shown.push_back(CutTextRecord::Line{
                line.start, line.end,
                StringDrawing::lineInk(
                    line.layout->lineAt(line.index), line.layout->lineAt(line.index).textStart(),
                    StringDrawing::lineContentEnd(line.layout->lineAt(line.index), line.layout->text()))
                    .translated(origin + line.offset)});
        // A clipped line is cut at the exact width, whereas wrapped lines were laid out to the
        // rounded one.
        const qreal boxWidth = laid.clip ? laid.clipWidth : StringDrawing::wrapWidth(width);
        CutTextRecord::noteDrawing(g, laid.text, shown, QRectF(origin, QSizeF(boxWidth, height)), laid.elided,
                                   shrunk);
    }
    if (!laid.lines.empty()) {
        g.paintContent(laid.bounds(width).translated(origin), [&](QPainter& p, const QBrush& brush) {
            // QTextLine paints with the pen, so the fill brush is handed over as the pen's brush.
            p.setPen(QPen(brush, 0));
            if (laid.clip) {
                p.save();
                const QRectF box(origin, QSizeF(laid.clipWidth, laid.lineCount * laid.lineHeight));
                // An existing clip is narrowed rather than replaced, so the text cannot show
                // outside it.
                p.setClipRect(box, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
            }
            // Only the lines that show are drawn: a tall box is mostly outside the window.
            const QRectF visible = g.clipBoundingBox();
            for (const PlacedLine& line : laid.lines) {
                const QTextLine laidLine = line.layout->lineAt(line.index);
                const qreal top = origin.y() + laidLine.y();
                // An empty visible area skips nothing. The line height of slack on either side
                // keeps lines whose ink reaches beyond their own box.
                if (!visible.isEmpty() &&
                    (top + laidLine.height() < visible.top() - laid.lineHeight || top > visible.bottom() + laid.lineHeight))
                    continue;
                laidLine.draw(&p, origin + line.offset);
            }
            if (laid.clip)
                p.restore();
        });
    }
    // Moves on even when nothing was painted: empty text at (10, 20) in a font with an ascender of
    // 15 sets (10, 35).
    g.setTextPosition(origin + laid.end);
    return laid.size(width);
}

// Gives the top for a shrunk font's line so that it sits well in the place of the asked font's
// line.
qreal adjustedTop(const QPointF& point, const Font& asked, const Font& actual, BaselineAdjustment adjustment)
{
    switch (adjustment) {
    case BaselineAdjustment::AlignBaselines:
        // With ascenders of 16 and 12 the top moves down by 4, and both baselines lie 16 below the
        // point.
        return point.y() + asked.ascender() - actual.ascender();
    case BaselineAdjustment::AlignCenters:
        // Line heights of 20 and 14 move the smaller line down by 3.
        return point.y() + (asked.lineHeight() - actual.lineHeight()) / 2;
    case BaselineAdjustment::None:
        break;
    }
    return point.y();
}

} // namespace

// Replaces characters one for one, so the length and all positions are kept. A "\r\n" pair must
// give a single break, hence the look ahead from "\r"; the "\n" is still unchanged at that moment.
QString StringDrawing::withLineSeparators(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c == QLatin1Char('\r'))
            out[i] = i + 1 < out.size() && out[i + 1] == QLatin1Char('\n') ? kZeroWidthSpace : kLineSeparator;
        else if (c == QLatin1Char('\n') || c == QChar(0x2029))
            out[i] = kLineSeparator;
    }
    return out;
}

// Gives Qt a place to break in words longer than kEndlessWord. `toText` may be null; otherwise it
// gets, for each position in the result and for its end, the matching position in `text`.
QString StringDrawing::withBreaksInEndlessWords(const QString& text, std::vector<int>* toText)
{
    qsizetype run = 0;
    qsizetype longest = 0;
    for (const QChar c : text) {
        run = c.isSpace() || c == kZeroWidthSpace ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    // Nothing to add, so the text comes back as it is and the map leads each position to itself.
    if (longest <= kEndlessWord) {
        if (toText != nullptr) {
            toText->resize(size_t(text.size()) + 1);
            for (qsizetype i = 0; i <= text.size(); ++i)
                (*toText)[size_t(i)] = int(i);
        }
        return text;
    }
    QString out;
    out.reserve(text.size() + text.size() / kEndlessWord + 1);
    if (toText != nullptr) {
        toText->clear();
        toText->reserve(size_t(out.capacity()) + 1);
    }
    run = 0;
    // Were the limit 3, "abcdefg" would become "abc", "def" and "g" with breaks between them, and
    // the map would read 0, 1, 2, 3, 3, 4, 5, 6, 6, 7.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        run = c.isSpace() || c == kZeroWidthSpace ? 0 : run + 1;
        // Never between the halves of a surrogate pair.
        if (run > kEndlessWord && !c.isLowSurrogate()) {
            out += kZeroWidthSpace;
            // An added break stands for the position of the character after it, so a line ending
            // at the break ends there in the shown text too.
            if (toText != nullptr)
                toText->push_back(int(i));
            // The current character is already the first of the new run.
            run = 1;
        }
        out += c;
        if (toText != nullptr)
            toText->push_back(int(i));
    }
    // Line ends are exclusive and can equal the length, so the end needs an entry as well.
    if (toText != nullptr)
        toText->push_back(int(text.size()));
    return out;
}

// Finds where a line's own text ends, as an exclusive position. Blanks swallowed by a wrap are
// left out, but spaces before a hard break or at the end of the text are kept: "ab  " ends at 2
// when the line wraps there and at 4 when it is the last line.
int StringDrawing::lineContentEnd(const QTextLine& line, const QString& text)
{
    const int start = line.textStart();
    int end = start + line.textLength();
    const bool hardBreak = end > start && text[end - 1] == kLineSeparator;
    while (end > start && (text[end - 1] == kLineSeparator || text[end - 1] == kZeroWidthSpace))
        --end;
    // The line wrapped by itself: it has no separator at its end and more text follows.
    if (!hardBreak && start + line.textLength() < text.size())
        end = trimmedEnd(text, start, end);
    return end;
}

QRectF StringDrawing::lineInk(const QTextLine& line, int start, int end)
{
    // A run's own bounding rectangle is its line's logical box; the ink is each glyph's.
    QRectF ink;
    const QList<QGlyphRun> runs = line.glyphRuns();
    for (const QGlyphRun& run : runs) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            // The glyph's box is relative to its origin on the baseline, and the run's position
            // moves it into the layout's coordinates.
            const QRectF glyph = font.boundingRect(glyphs[i]);
            if (!glyph.isEmpty())
                ink = ink.united(glyph.translated(positions[i]));
        }
    }
    // A line of spaces has no ink and gives an empty rectangle.
    if (ink.isEmpty())
        return ink;
    // Across, the characters' advances (glyph boxes come rounded out to whole pixels).
    const qreal left = std::min(line.cursorToX(start), line.cursorToX(end));
    const qreal right = std::max(line.cursorToX(start), line.cursorToX(end));
    return QRectF(left, ink.top(), right - left, ink.height());
}

// How far the last character's ink reaches past its advance, as a slanted letter's may: a right
// edge of 11.5 with an advance of 10 gives 1.5. It is never negative, and it is 0 for a line
// without content.
qreal StringDrawing::lineOverhang(const QTextLine& line, int contentEnd)
{
    if (contentEnd <= line.textStart())
        return 0;
    qreal overhang = 0;
    // Asks for the last content character alone, which may still come as several glyphs.
    const QList<QGlyphRun> runs = line.glyphRuns(contentEnd - 1, 1);
    for (const QGlyphRun& run : runs) {
        const QList<quint32> glyphs = run.glyphIndexes();
        if (glyphs.isEmpty())
            continue;
        const QRawFont font = run.rawFont();
        const quint32 glyph = run.isRightToLeft() ? glyphs.first() : glyphs.last();
        const QList<QPointF> advances = font.advancesForGlyphIndexes(QList<quint32>{glyph});
        const qreal advance = advances.isEmpty() ? 0 : advances.first().x();
        overhang = std::max(overhang, font.boundingRect(glyph).right() - advance);
    }
    return overhang;
}

// The width a line takes without its last letter being cut off: the advance plus the overhang.
qreal StringDrawing::lineNeededWidth(const QTextLine& line, const QString& text)
{
    return lineWidth(line, text) + lineOverhang(line, contentEnd(line, text));
}

qreal StringDrawing::wrapWidth(qreal boxWidth)
{
    return std::isfinite(boxWidth) ? std::ceil(boxWidth - kWidthSlack) : boxWidth;
}

// A quick test that spares a layout. True means the text fits on one line; false only means that
// this is not certain.
bool StringDrawing::isSurelyOneLine(const QString& text, const Font& font, qreal lineWidth)
{
    // Short, so no break is added inside a word; below Hebrew, so one direction and no
    // shaping that joins letters; no control character, so no line break of its own.
    constexpr qsizetype kLongest = 200;
    if (text.isEmpty() || text.size() > kLongest)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u > 0x7e && u < 0xa0) || u >= 0x590)
            return false;
    }
    // Unhinted, as laid out; the room left covers the last glyph's ink past its advance and
    // any rounding between the two, with a wide margin.
    const qreal advance = QFontMetricsF(font.qfont()).horizontalAdvance(text);
    // An advance of 100 with a line height of 20 needs a line at least 125 wide.
    return advance * 1.05 + std::max<qreal>(1, font.lineHeight()) <= lineWidth;
}

// Rounds the needed width up, with a tolerance for rounding errors, and takes the fitting width if
// that is larger: 40.2 gives 41, or 43 when the lines only hold from 43 on.
qreal StringDrawing::measuredWidth(qreal neededWidth, qreal fittingWidth)
{
    return std::max(fittingWidth, std::ceil(neededWidth - 1e-6));
}

// Tries whole widths from the needed one upwards and returns the first that breaks the text at the
// same places, so a box of the measured size shows the same lines. If none below `width` does,
// `width` itself is the answer, as the lines were made with it.
qreal StringDrawing::fittingWidth(const QTextLayout& laid, int lines, qreal needed, qreal width)
{
    if (lines <= 0 || !std::isfinite(width))
        return 0;
    std::vector<int> starts(static_cast<size_t>(lines));
    for (int i = 0; i < lines; ++i)
        starts[size_t(i)] = laid.lineAt(i).textStart();
    // The trials run on a second layout with the same text, font and options, because the lines of
    // `laid` are still to be used.
    QTextLayout twin(laid.text(), laid.font());
    twin.setTextOption(laid.textOption());
    twin.setFormats(laid.formats());
    // Qt's own line breaking is the judge: the estimate of the ink past the last glyph is
    // checked, and widened a point at a time where Qt disagrees.
    for (qreal w = std::ceil(needed - kWidthSlack); w < width; w += 1) {
        twin.beginLayout();
        bool same = true;
        for (int i = 0; i < lines && same; ++i) {
            QTextLine line = twin.createLine();
            if (!line.isValid() || line.textStart() != starts[size_t(i)]) {
                same = false;
                break;
            }
            line.setLineWidth(w);
        }
        if (same) {
            // Equal starts say nothing about where the last line ends, so one more line is asked
            // for: it has to begin where the original last line ended, or not exist if that was
            // the end of the text.
            const QTextLine last = laid.lineAt(lines - 1);
            const int end = last.textStart() + last.textLength();
            const QTextLine next = twin.createLine();
            same = next.isValid() ? next.textStart() == end : end >= laid.text().size();
        }
        twin.endLayout();
        if (same)
            return w;
    }
    return width;
}

// Measures the whole text as one line, with line breaks counted as spaces.
QSizeF StringDrawing::sizeWithFont(const QString& text, const Font& font)
{
    return layOneLine(text, font, kUnbounded, LineBreakMode::Clip).size(kUnbounded);
}

// Measures only what the single line shows: in a wrapping mode that is the part before the first
// wrap.
QSizeF StringDrawing::sizeWithFont(const QString& text, const Font& font, qreal width, LineBreakMode mode)
{
    return layOneLine(text, font, width, mode).size(width);
}

// The height only limits the number of lines. As one line is always allowed, the result can be
// higher than the box.
QSizeF StringDrawing::sizeWithFont(const QString& text, const Font& font, const QSizeF& constrainedSize,
                                   LineBreakMode mode)
{
    const qreal width = constrainedSize.width();
    const int maxLines = linesFitting(constrainedSize.height(), font.lineHeight());
    return layOut(withLineSeparators(text), font, width, maxLines, mode, TextAlignment::Left, false)
        .size(width);
}

// Measures with the shrunk font and reports its size through `actualFontSize`, which may be null.
QSizeF StringDrawing::sizeWithFont(const QString& text, const Font& font, qreal minFontSize,
                                   qreal* actualFontSize, qreal width, LineBreakMode mode)
{
    const Font f = shrunkFont(text, font, minFontSize, width);
    if (actualFontSize != nullptr)
        *actualFontSize = f.pointSize();
    return layOneLine(text, f, width, mode).size(width);
}

// The point is the top left corner of the line, not its baseline.
QSizeF StringDrawing::drawAtPoint(Graphics& g, const QString& text, const QPointF& point, const Font& font)
{
    return draw(g, layOneLine(text, font, kUnbounded, LineBreakMode::Clip), point, kUnbounded);
}

// All that painting needs once the text is laid out. It is held through a shared pointer and is
// not changed by drawing, so the same text can be drawn many times.
struct StringDrawing::Prepared::Data {
    Laid laid;
    // From the point drawn at to the corner of the lines (a shrunk font's baseline adjustment).
    QPointF offset;
    qreal width = kUnbounded;
    // Stays unbounded for the forms that draw at a point.
    qreal height = kUnbounded;
    bool shrunk = false;
};

StringDrawing::Prepared::Prepared() = default;
StringDrawing::Prepared::~Prepared() = default;

QSizeF StringDrawing::Prepared::draw(Graphics& g, const QPointF& point) const
{
    // A default constructed object draws nothing and leaves the text position alone.
    if (!d_)
        return QSizeF(0, 0);
    // The leading :: picks the free function above; without it the name would mean this member.
    return ::draw(g, d_->laid, point + d_->offset, d_->width, d_->height, d_->shrunk);
}

StringDrawing::Prepared StringDrawing::prepareAtPoint(const QString& text, qreal width, const Font& font,
                                                      LineBreakMode mode)
{
    auto d = std::make_shared<Prepared::Data>();
    d->laid = layOneLine(text, font, width, mode);
    d->width = width;
    Prepared prepared;
    prepared.d_ = std::move(d);
    return prepared;
}

StringDrawing::Prepared StringDrawing::prepareAtPoint(const QString& text, qreal width, const Font& font,
                                                      qreal minFontSize, qreal* actualFontSize,
                                                      LineBreakMode mode, BaselineAdjustment adjustment)
{
    const Font f = shrunkFont(text, font, minFontSize, width);
    if (actualFontSize != nullptr)
        *actualFontSize = f.pointSize();
    auto d = std::make_shared<Prepared::Data>();
    d->laid = layOneLine(text, f, width, mode);
    // Worked out for the point (0, 0), which leaves a pure offset to add to whatever point is
    // drawn at later.
    d->offset = QPointF(0, adjustedTop(QPointF(0, 0), font, f, adjustment));
    d->width = width;
    d->shrunk = f.pointSize() < font.pointSize();
    Prepared prepared;
    prepared.d_ = std::move(d);
    return prepared;
}

StringDrawing::Prepared StringDrawing::prepareInRect(const QString& text, const QSizeF& size, const Font& font,
                                                     LineBreakMode mode, TextAlignment alignment)
{
    const int maxLines = linesFitting(size.height(), font.lineHeight());
    auto d = std::make_shared<Prepared::Data>();
    // Laid out without measuring, so the fitting width stays 0 and drawing returns just the needed
    // width rounded up. This can be narrower than what sizeWithFont gives for the same box.
    d->laid = layOut(withLineSeparators(text), font, size.width(), maxLines, mode, alignment, false, false);
    d->width = size.width();
    d->height = size.height();
    Prepared prepared;
    prepared.d_ = std::move(d);
    return prepared;
}

QSizeF StringDrawing::drawAtPoint(Graphics& g, const QString& text, const QPointF& point, qreal width,
                                  const Font& font, LineBreakMode mode)
{
    return prepareAtPoint(text, width, font, mode).draw(g, point);
}

QSizeF StringDrawing::drawAtPoint(Graphics& g, const QString& text, const QPointF& point, qreal width,
                                  const Font& font, qreal minFontSize, qreal* actualFontSize,
                                  LineBreakMode mode, BaselineAdjustment adjustment)
{
    return prepareAtPoint(text, width, font, minFontSize, actualFontSize, mode, adjustment).draw(g, point);
}

QSizeF StringDrawing::drawInRect(Graphics& g, const QString& text, const QRectF& rect, const Font& font,
                                 LineBreakMode mode, TextAlignment alignment)
{
    return prepareInRect(text, rect.size(), font, mode, alignment).draw(g, rect.topLeft());
}

// Without a current Graphics the text is only measured, so callers still get a size; the same
// holds for the overloads below.
QSizeF StringDrawing::drawAtPoint(const QString& text, const QPointF& point, const Font& font)
{
    if (Graphics* g = Graphics::current())
        return drawAtPoint(*g, text, point, font);
    return sizeWithFont(text, font);
}

QSizeF StringDrawing::drawAtPoint(const QString& text, const QPointF& point, qreal width, const Font& font,
                                  LineBreakMode mode)
{
    if (Graphics* g = Graphics::current())
        return drawAtPoint(*g, text, point, width, font, mode);
    return sizeWithFont(text, font, width, mode);
}

QSizeF StringDrawing::drawAtPoint(const QString& text, const QPointF& point, qreal width, const Font& font,
                                  qreal minFontSize, qreal* actualFontSize, LineBreakMode mode,
                                  BaselineAdjustment adjustment)
{
    if (Graphics* g = Graphics::current())
        return drawAtPoint(*g, text, point, width, font, minFontSize, actualFontSize, mode, adjustment);
    // The font size used is reported on this branch too.
    return sizeWithFont(text, font, minFontSize, actualFontSize, width, mode);
}

QSizeF StringDrawing::drawInRect(const QString& text, const QRectF& rect, const Font& font,
                                 LineBreakMode mode, TextAlignment alignment)
{
    if (Graphics* g = Graphics::current())
        return drawInRect(*g, text, rect, font, mode, alignment);
    return sizeWithFont(text, font, rect.size(), mode);
}

// Gives the point where drawInRect would leave the text position, without drawing: on the last
// shown line's baseline, after its text or ellipsis. Empty text gives the start of the first
// baseline.
QPointF StringDrawing::endPositionInRect(const QString& text, const QRectF& rect, const Font& font,
                                         LineBreakMode mode, TextAlignment alignment)
{
    const int maxLines = linesFitting(rect.height(), font.lineHeight());
    const Laid laid =
        layOut(withLineSeparators(text), font, rect.width(), maxLines, mode, alignment, false, false);
    return rect.topLeft() + laid.end;
}

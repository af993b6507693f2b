#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsTypes.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class Graphics;
class QTextLayout;
class QTextLine;

// Measuring and drawing plain text the way the tablet's string drawing does. Lines sit one
// font line height apart; sizes come back in whole points (widths rounded up, heights whole
// lines), wide enough that the text laid out again at that width keeps the same lines (ink
// past the last glyph's advance counts), and lines wrap at the width rounded up. Texts that fit in a width
// and lines that wrap follow `LineBreakMode`: word wrap (a word longer than the line breaks anywhere),
// character wrap, clip, or an ellipsis at the head, tail or middle of the last line that fits. Line feeds
// break lines; single-line forms treat them as blanks. Drawing uses the context's fill colour, alpha and
// shadow, and leaves the context's text position just after the last glyph drawn, on that line's baseline.
class StringDrawing {
public:
    // A text laid out once for the drawing forms below, to be drawn again as it is: a view that
    // paints the same text in the same box keeps one instead of laying the text out at each paint.
    class Prepared {
    public:
        Prepared();
        ~Prepared();
        bool isNull() const { return !d_; }
        // Draws as the form that made it does, with the point or rectangle's corner at `point`;
        // answers what that form answers.
        QSizeF draw(Graphics& g, const QPointF& point) const;

    private:
        friend class StringDrawing;
        struct Data;
        std::shared_ptr<const Data> d_;
    };
    static Prepared prepareAtPoint(const QString& text, qreal width, const Font& font, LineBreakMode mode);
    static Prepared prepareAtPoint(const QString& text, qreal width, const Font& font, qreal minFontSize,
                                   qreal* actualFontSize, LineBreakMode mode, BaselineAdjustment adjustment);
    static Prepared prepareInRect(const QString& text, const QSizeF& size, const Font& font,
                                  LineBreakMode mode = LineBreakMode::WordWrap,
                                  TextAlignment alignment = TextAlignment::Left);

    // One line, as wide as it needs.
    static QSizeF sizeWithFont(const QString& text, const Font& font);
    // One line within the width.
    static QSizeF sizeWithFont(const QString& text, const Font& font, qreal width, LineBreakMode mode);
    // As many lines as fit in the size (always at least one).
    static QSizeF sizeWithFont(const QString& text, const Font& font, const QSizeF& constrainedSize,
                               LineBreakMode mode = LineBreakMode::WordWrap);
    // One line within the width, the font shrunk a point at a time down to minFontSize before
    // the line break mode cuts the text; *actualFontSize gets the size used.
    static QSizeF sizeWithFont(const QString& text, const Font& font, qreal minFontSize,
                               qreal* actualFontSize, qreal width, LineBreakMode mode);

    static QSizeF drawAtPoint(Graphics& g, const QString& text, const QPointF& point, const Font& font);
    static QSizeF drawAtPoint(Graphics& g, const QString& text, const QPointF& point, qreal width,
                              const Font& font, LineBreakMode mode);
    // One line, shrinking as sizeWithFont does; the adjustment places the smaller line against
    // the line the asked font would have drawn at the point.
    static QSizeF drawAtPoint(Graphics& g, const QString& text, const QPointF& point, qreal width,
                              const Font& font, qreal minFontSize, qreal* actualFontSize, LineBreakMode mode,
                              BaselineAdjustment adjustment);
    // The lines that fit in the rectangle, aligned within its width.
    static QSizeF drawInRect(Graphics& g, const QString& text, const QRectF& rect, const Font& font,
                             LineBreakMode mode = LineBreakMode::WordWrap,
                             TextAlignment alignment = TextAlignment::Left);

    // The same, into Graphics::current(); nothing is drawn without one, the size still comes back.
    static QSizeF drawAtPoint(const QString& text, const QPointF& point, const Font& font);
    static QSizeF drawAtPoint(const QString& text, const QPointF& point, qreal width, const Font& font,
                              LineBreakMode mode);
    static QSizeF drawAtPoint(const QString& text, const QPointF& point, qreal width, const Font& font,
                              qreal minFontSize, qreal* actualFontSize, LineBreakMode mode,
                              BaselineAdjustment adjustment);
    static QSizeF drawInRect(const QString& text, const QRectF& rect, const Font& font,
                             LineBreakMode mode = LineBreakMode::WordWrap,
                             TextAlignment alignment = TextAlignment::Left);

    // The text with its line breaks as U+2028, the one separator Qt's text layout breaks lines
    // at; index for index, so positions in the text stay valid.
    static QString withLineSeparators(const QString& text);
    // The text with a zero-width space after every kEndlessWord characters of a run without a
    // place to break: Qt looks for the end of the word on every line it lays out, so one word of
    // 65,536 characters took a second to lay out. With `toText`, each position of the answer and
    // its end map to their position in `text`. Runs up to kEndlessWord come back unchanged.
    static constexpr qsizetype kEndlessWord = 256;
    static QString withBreaksInEndlessWords(const QString& text, std::vector<int>* toText = nullptr);
    // Where a laid-out line's own characters end in its text: a hard break is not drawn, and the
    // blanks where a line wraps hang outside it; no-break spaces count.
    static int lineContentEnd(const QTextLine& line, const QString& text);

    // How far the ink of a laid-out line's last glyph reaches past its advance: Qt's line
    // breaking counts it, so a line needs its advance plus this to stay whole.
    static qreal lineOverhang(const QTextLine& line, int contentEnd);
    // What a laid-out line needs to stay whole: the advance of its own characters plus the ink
    // of its last glyph past it.
    static qreal lineNeededWidth(const QTextLine& line, const QString& text);
    // The width lines wrap at in a box: sizes come back in whole points, so a box framed a hair
    // under one (fractional frames) holds what was measured for it. Unbounded stays unbounded.
    static qreal wrapWidth(qreal boxWidth);
    // The whole width a measured text reports: its widest line's need rounded up, or the width
    // Qt's line breaking asks to keep the lines (fittingWidth) where that is more.
    static qreal measuredWidth(qreal neededWidth, qreal fittingWidth);
    // Where the glyphs of characters [start, end) of a laid-out line reach, in its layout's
    // coordinates: up and down their ink, across their advances (empty for blanks).
    static QRectF lineInk(const QTextLine& line, int start, int end);
    // The narrowest whole width, from `needed` up, at which the text of the layout breaks into
    // the same first `lines` lines as it did at `width`; `width` when none narrower does.
    static qreal fittingWidth(const QTextLayout& laid, int lines, qreal needed, qreal width);

    // Whether the text surely lays out as one line where lines wrap at `lineWidth`, told from
    // its advance without a layout: only a short text in one direction, with no break of its
    // own, well under the width. False when in doubt.
    static bool isSurelyOneLine(const QString& text, const Font& font, qreal lineWidth);

    // Where drawInRect would leave the text position, without drawing.
    static QPointF endPositionInRect(const QString& text, const QRectF& rect, const Font& font,
                                     LineBreakMode mode = LineBreakMode::WordWrap,
                                     TextAlignment alignment = TextAlignment::Left);
};

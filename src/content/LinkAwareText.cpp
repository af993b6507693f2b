#include "content/LinkAwareText.h"

#include "content/EmoticonSegment.h"
#include "content/Link.h"
#include "content/LinkTextColors.h"
#include "content/URLBox.h"
#include "foundation/Log.h"
#include "platform/graphics/CutTextRecord.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/TouchEvent.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

// One laid-out text: its lines and, per segment, where its run starts and ends (top left of the
// text is 0, 0). A run that lies past the last line kept has no place.
struct LinkAwareText::Layout {
    std::unique_ptr<QTextLayout> text;
    qreal width = 0;
    // The width the lines wrap at, and whether they wrap at all.
    qreal lineWidth = 0;
    bool wraps = false;
    // The widest line's ink, and the narrowest whole width that lays the text out in the same
    // lines (a second layout): worked out only once a width is asked for, since a row's height
    // needs only the lines.
    mutable qreal usedWidth = 0;
    mutable std::optional<qreal> fitWidth;
    int lines = 0;
    Color linkColor;
    std::vector<QPointF> starts;
    std::vector<QPointF> ends;
    std::vector<bool> placed;
};

LinkAwareText::LinkAwareText(SegmentList segments, const Font& font) : segments_(std::move(segments))
{
    setFont(font);
}

LinkAwareText::~LinkAwareText() = default;

void LinkAwareText::setFont(const Font& font)
{
    font_ = font;
    measureLines();
}

void LinkAwareText::setSegmentStyles(std::vector<SegmentStyle> styles)
{
    styles_ = std::move(styles);
    measureLines();
}

void LinkAwareText::setAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    layout_.reset();
}

void LinkAwareText::setWrap(Wrap wrap)
{
    wrap_ = wrap;
    layout_.reset();
}

void LinkAwareText::measureLines()
{
    // A blank's height is one line of the font: read from its metrics, with no text laid out for
    // each message made.
    lineHeight_ = int(font_.lineHeight());
    ascent_ = font_.ascender();
    for (const SegmentStyle& style : styles_) {
        if (!style.font)
            continue;
        lineHeight_ = std::max(lineHeight_, int(style.font->lineHeight()));
        ascent_ = std::max(ascent_, style.font->ascender());
    }
    layout_.reset();
}

const QString& LinkAwareText::displayText() const
{
    if (!displayTextBuilt_) {
        qsizetype length = 0;
        for (const auto& segment : segments_)
            length += segment ? segment->text().size() : 0;
        displayText_.reserve(length);
        for (const auto& segment : segments_)
            if (segment)
                displayText_ += segment->text();
        displayTextBuilt_ = true;
    }
    return displayText_;
}

std::unique_ptr<LinkAwareText::Layout> LinkAwareText::makeLayout(qreal width, const Color& linkColor) const
{
    ++layoutCount_;
    auto laid = std::make_unique<Layout>();
    laid->width = width;
    laid->linkColor = linkColor;
    // The laid-out text is the drawn text with a zero-width break after each emoticon: a row of
    // emoticons then wraps between pictures, and Qt does not look for the end of one endless
    // word on every line.
    // So is a zero-width break inside an endless word.
    QString text;
    text.reserve(displayText().size() + segments_.size());
    std::vector<int> starts(size_t(segments_.size()));
    std::vector<int> ends(size_t(segments_.size()));
    for (qsizetype s = 0; s < segments_.size(); ++s) {
        starts[size_t(s)] = int(text.size());
        if (segments_[s])
            text += StringDrawing::withBreaksInEndlessWords(StringDrawing::withLineSeparators(segments_[s]->text()));
        ends[size_t(s)] = int(text.size());
        if (segments_[s] && segments_[s]->kind() == Segment::Kind::Emoticon)
            text += QChar(0x200B);
    }
    laid->text = std::make_unique<QTextLayout>(text, font_.qfont());
    QTextOption option;
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(wrap_ == Wrap::Characters ? QTextOption::WrapAnywhere
                                                 : QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    // Told once: left to Qt, a text without a strong letter (a run of emoticons) is scanned
    // whole for its direction at every position asked.
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    laid->text->setTextOption(option);
    laid->text->setCacheEnabled(true);

    // Colours and fonts as format ranges, so each line is drawn once whatever it holds.
    QList<QTextLayout::FormatRange> formats;
    for (qsizetype s = 0; s < segments_.size(); ++s) {
        const std::shared_ptr<Segment>& segment = segments_[s];
        const int length = ends[size_t(s)] - starts[size_t(s)];
        const SegmentStyle* style = size_t(s) < styles_.size() ? &styles_[size_t(s)] : nullptr;
        const bool styled = style != nullptr && (style->font || !style->color.isNull());
        if (length > 0 && (segment->isHyperlink() || styled)) {
            QTextLayout::FormatRange range;
            range.start = starts[size_t(s)];
            range.length = length;
            if (segment->isHyperlink())
                range.format.setForeground(linkColor.toBrush());
            if (styled && style->font)
                range.format.setFont(style->font->qfont(), QTextCharFormat::FontPropertiesAll);
            if (styled && !style->color.isNull())
                range.format.setForeground(style->color.toBrush());
            formats.append(range);
        }
    }
    laid->text->setFormats(formats);

    const int lineHeight = std::max(1, lineHeight_);
    const int maxLines = std::max(1, kMaxHeight / lineHeight);
    // Wide enough for any line that only breaks where the text does.
    const qreal lineWidth = wrap_ == Wrap::LineBreaksOnly ? 1.0e6 : StringDrawing::wrapWidth(width);
    laid->text->beginLayout();
    while (laid->lines < maxLines && !text.isEmpty() && width > 0) {
        QTextLine line = laid->text->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        qreal x = 0;
        if (alignment_ != TextAlignment::Left) {
            const qreal used =
                line.cursorToX(StringDrawing::lineContentEnd(line, text)) - line.cursorToX(line.textStart());
            x = std::floor(
                std::max<qreal>(0, alignment_ == TextAlignment::Center ? (width - used) / 2 : width - used));
        }
        // Every line keeps the text's baseline, whatever fallback glyphs it holds.
        line.setPosition(QPointF(x, laid->lines * lineHeight + ascent_ - line.ascent()));
        ++laid->lines;
    }
    laid->text->endLayout();

    std::vector<int> lineEnds(size_t(laid->lines));
    for (int i = 0; i < laid->lines; ++i) {
        const QTextLine line = laid->text->lineAt(i);
        lineEnds[size_t(i)] = line.textStart() + line.textLength();
    }
    laid->lineWidth = lineWidth;
    laid->wraps = wrap_ != Wrap::LineBreaksOnly;

    // The runs, walking segments and lines together (a search per segment would make long texts
    // quadratic).
    laid->starts.resize(size_t(segments_.size()));
    laid->ends.resize(size_t(segments_.size()));
    laid->placed.resize(size_t(segments_.size()), false);
    int lineIndex = 0;
    for (qsizetype s = 0; s < segments_.size() && laid->lines > 0; ++s) {
        const int start = starts[size_t(s)];
        const int end = ends[size_t(s)];
        const int length = end - start;
        while (lineIndex < laid->lines && start >= lineEnds[size_t(lineIndex)] && start < text.size())
            ++lineIndex;
        if (lineIndex >= laid->lines)
            break;
        const QTextLine first = laid->text->lineAt(lineIndex);
        laid->starts[size_t(s)] = QPointF(std::floor(first.cursorToX(start)), lineIndex * lineHeight);
        int last = lineIndex;
        while (length > 0 && last + 1 < laid->lines && end - 1 >= lineEnds[size_t(last)])
            ++last;
        const QTextLine endLine = laid->text->lineAt(last);
        qreal x = width;
        if (length == 0 || end - 1 < lineEnds[size_t(last)])
            x = std::min(width,
                         endLine.cursorToX(std::min(end, StringDrawing::lineContentEnd(endLine, text))));
        laid->ends[size_t(s)] = QPointF(std::floor(x) + 1, last * lineHeight);
        laid->placed[size_t(s)] = true;
    }
    return laid;
}

qreal LinkAwareText::neededWidth(const Layout& laid)
{
    if (!laid.fitWidth) {
        const QString& text = laid.text->text();
        for (int i = 0; i < laid.lines; ++i)
            laid.usedWidth = std::max(laid.usedWidth, StringDrawing::lineNeededWidth(laid.text->lineAt(i), text));
        laid.fitWidth =
            laid.wraps ? StringDrawing::fittingWidth(*laid.text, laid.lines, laid.usedWidth, laid.lineWidth)
                       : 0;
    }
    return StringDrawing::measuredWidth(laid.usedWidth, *laid.fitWidth);
}

const LinkAwareText::Layout& LinkAwareText::layoutFor(qreal width, const Color& linkColor) const
{
    // A text laid out wider than the width it needs breaks its lines the same at any width in
    // between, so the balloon's own width reuses its measurement.
    // Centred and right-aligned lines move with the width.
    const qreal wrapWidth = StringDrawing::wrapWidth(width);
    // The same width again lays out the same lines, without a look at the width they need.
    const bool fits =
        layout_ && (width == layout_->width || (alignment_ == TextAlignment::Left &&
                                                wrapWidth <= StringDrawing::wrapWidth(layout_->width) &&
                                                wrapWidth >= neededWidth(*layout_)));
    if (!fits || layout_->linkColor != linkColor)
        layout_ = makeLayout(width, linkColor);
    return *layout_;
}

bool LinkAwareText::fitsOnOneLine(int width) const
{
    // Only what lays out in one font, with no picture; anything else is left to the layout.
    for (const SegmentStyle& style : styles_)
        if (style.font)
            return false;
    for (const auto& segment : segments_)
        if (!segment || segment->kind() == Segment::Kind::Emoticon)
            return false;
    const qreal lineWidth = wrap_ == Wrap::LineBreaksOnly ? 1.0e6 : StringDrawing::wrapWidth(width);
    return StringDrawing::isSurelyOneLine(displayText(), font_, lineWidth);
}

qreal LinkAwareText::height(int width) const
{
    if (width <= 0 || displayText().isEmpty())
        return 0;
    // A row's height is asked of every message that comes in, shown or not: a short line needs
    // no layout to be one line high.
    if ((!layout_ || layout_->width != width) && fitsOnOneLine(width))
        return lineHeight_;
    return layoutFor(width, layout_ ? layout_->linkColor : Link::linkColor()).lines * lineHeight_;
}

QSizeF LinkAwareText::size(int width) const
{
    if (width <= 0 || displayText().isEmpty())
        return QSizeF(0, 0);
    const Layout& laid = layoutFor(width, layout_ ? layout_->linkColor : Link::linkColor());
    const qreal w = std::min<qreal>(neededWidth(laid), width);
    return QSizeF(std::max<qreal>(0, w), laid.lines * lineHeight_);
}

Color LinkAwareText::colorForTextSegment(const Segment& segment, const View* host) const
{
    return colorFor(segment.isHyperlink(), host);
}

Color LinkAwareText::colorFor(bool hyperlink, const View* host) const
{
    const auto* colors = dynamic_cast<const LinkTextColors*>(host);
    Color chosen;
    if (!hyperlink) {
        if (colors != nullptr)
            chosen = highlighted_ ? colors->highlightedTextColor() : colors->textColor();
        if (chosen.isNull())
            chosen = highlighted_ ? Color::whiteColor() : Color::blackColor();
    } else {
        if (colors != nullptr)
            chosen = highlighted_ ? colors->highlightedLinkTextColor() : colors->linkTextColor();
        if (chosen.isNull())
            chosen = highlighted_ ? Link::highlightedLinkColor() : Link::linkColor();
    }
    return chosen;
}

void LinkAwareText::drawRect(Graphics& g, const QRectF& rect, View* host)
{
    if (displayText().isEmpty() || rect.width() <= 0)
        return;
    const Color textColor = colorFor(false, host);
    const Color linkColor = colorFor(true, host);
    const Layout& laid = layoutFor(rect.width(), linkColor);
    const QPointF origin = rect.topLeft();

    g.saveGState();
    g.clipToRect(rect);
    g.setFillColor(textColor);
    const int shownLines = std::min(laid.lines, int(std::ceil(rect.height() / std::max(1, lineHeight_))));
    if (CutTextRecord::isRecording())
        noteDrawing(g, laid, rect, shownLines);
    // Only the lines that show are drawn: a tall balloon is mostly outside the window.
    const int lineHeight = std::max(1, lineHeight_);
    const QRectF visible = g.clipBoundingBox();
    const int firstShown = visible.isEmpty() ? 0 : std::clamp(int(std::floor((visible.top() - origin.y()) / lineHeight)) - 1, 0, shownLines);
    const int endShown =
        visible.isEmpty() ? shownLines
                          : std::clamp(int(std::ceil((visible.bottom() - origin.y()) / lineHeight)) + 1, firstShown, shownLines);
    if (endShown > firstShown) {
        const QRectF area(origin.x() - lineHeight_, origin.y() + (firstShown - 1) * lineHeight_,
                          rect.width() + 2 * lineHeight_, (endShown - firstShown + 2) * lineHeight_);
        g.paintContent(area, [&](QPainter& p, const QBrush& brush) {
            p.setPen(QPen(brush, 0));
            for (int i = firstShown; i < endShown; ++i)
                laid.text->lineAt(i).draw(&p, origin);
        });
    }
    for (qsizetype s = 0; s < segments_.size(); ++s) {
        if (!laid.placed[size_t(s)])
            break;
        const qreal top = laid.starts[size_t(s)].y();
        if (top < firstShown * lineHeight || top >= endShown * lineHeight)
            continue;
        if (const auto* emoticon = dynamic_cast<const EmoticonSegment*>(segments_[s].get()))
            emoticon->drawBetweenPoints(g, origin + laid.starts[size_t(s)], origin + laid.ends[size_t(s)]);
    }
    g.restoreGState();

    std::vector<QRectF> rects;
    for (qsizetype s = 0; s < segments_.size(); ++s) {
        if (!laid.placed[size_t(s)])
            break;
        const std::shared_ptr<Segment>& segment = segments_[s];
        if (!segment || !segment->isHyperlink())
            continue;
        rects.clear();
        addRectanglesToArray(rects, rect, origin + laid.starts[size_t(s)], origin + laid.ends[size_t(s)]);
        const bool pressed = segment == highlightedSegment_;
        // Which link was pressed, never its address: the log is uploaded on request.
        if (pressed)
            Log::debug([&] {
                return QStringLiteral("pressed %1, %2 characters")
                    .arg(QString::fromLatin1(segment->className()))
                    .arg(segment->text().size());
            });
        for (const QRectF& r : rects) {
            urlBoxes_.push_back(std::make_shared<URLBox>(r, segment, host));
            if (pressed)
                Link::highlightedBackground().drawInRect(g, r.adjusted(-2, 0, 2, 0));
        }
    }
}

void LinkAwareText::noteDrawing(Graphics& g, const Layout& laid, const QRectF& rect, int shownLines) const
{
    // The laid-out text holds a zero-width break after each emoticon; the record speaks of the
    // drawn text, so each line's range is mapped back.
    const QString& shown = laid.text->text();
    std::vector<int> toDisplay(size_t(shown.size()) + 1, 0);
    int d = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        toDisplay[size_t(i)] = d;
        const QChar drawn = d < displayText().size() ? displayText()[d] : QChar();
        if (shown[i] != QChar(0x200B) || drawn == QChar(0x200B) || drawn == QLatin1Char('\r'))
            ++d;
    }
    toDisplay[size_t(shown.size())] = d;
    std::vector<CutTextRecord::Line> lines;
    for (int i = 0; i < shownLines; ++i) {
        const QTextLine line = laid.text->lineAt(i);
        const int end = StringDrawing::lineContentEnd(line, shown);
        lines.push_back(CutTextRecord::Line{
            toDisplay[size_t(line.textStart())], toDisplay[size_t(end)],
            StringDrawing::lineInk(line, line.textStart(), end).translated(rect.topLeft())});
    }
    CutTextRecord::noteDrawing(g, displayText(), lines,
                               QRectF(rect.topLeft(), QSizeF(StringDrawing::wrapWidth(rect.width()), rect.height())));
}

void LinkAwareText::addRectanglesToArray(std::vector<QRectF>& rects, const QRectF& bounds,
                                         const QPointF& start, const QPointF& end) const
{
    const qreal line = std::max(1, lineHeight_);
    const int a = int(std::floor((start.y() - bounds.y()) / line));
    const int b = int(std::floor((end.y() - bounds.y()) / line));
    if (b < a)
        return;
    if (a == b) {
        rects.emplace_back(start.x(), bounds.y() + line * a, end.x() - start.x(), line);
        return;
    }
    const qreal top = std::floor(bounds.y() + line * a);
    rects.emplace_back(start.x(), top, bounds.right() - start.x(), line);
    if (b - a > 1)
        rects.emplace_back(bounds.left(), top + line, bounds.width(), line * (b - a - 1));
    rects.emplace_back(bounds.left(), top + line * (b - a), end.x() - bounds.left(), line);
}

std::shared_ptr<URLBox> LinkAwareText::findBox(const QPointF& point) const
{
    for (const auto& box : urlBoxes_)
        if (box->rect().contains(point))
            return box;
    return nullptr;
}

bool LinkAwareText::handleTouchBegan(const QPointF& point, TouchEvent*)
{
    if (!touchEnabled_)
        return false;
    const std::shared_ptr<URLBox> box = findBox(point);
    if (!box)
        return false;
    highlightedSegment_ = box->segment();
    return true;
}

bool LinkAwareText::handleTouchEnded(const QPointF& point, TouchEvent* event)
{
    if (!touchEnabled_)
        return false;
    highlightedSegment_.reset();
    const std::shared_ptr<URLBox> box = findBox(point);
    if (!box)
        return false;
    box->promptOpenUrl();
    if (event != nullptr)
        event->markHandled();
    return true;
}

bool LinkAwareText::handleTouchCancelled(const QPointF&, TouchEvent*)
{
    if (!touchEnabled_ || !highlightedSegment_)
        return false;
    highlightedSegment_.reset();
    return true;
}

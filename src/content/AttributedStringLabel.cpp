/*
 * Gives a label text with attributes by laying it out through LinkAwareText. Setters update the
 * attributed text along with the base label, then drop both cached layouts, which are rebuilt when
 * next needed. Drawing asks textForWidth, which shortens each paragraph when the mode truncates
 * and otherwise hands back the plain layout; measuring uses the plain layout only. Setting an
 * attributed text leaves the base label's own text as it was, and a later setText replaces the
 * attributes with the label's.
 */
#include "content/AttributedStringLabel.h"

#include "content/LinkAwareText.h"
#include "content/TextSegment.h"

#include <algorithm>
#include <cmath>

namespace {

// Wider than any label; the link-aware text measures in whole points.
constexpr int kUnboundedWidth = 100000;
const QChar kEllipsis(0x2026);

bool isParagraphEnd(QChar c)
{
    // Besides newline and carriage return these are the Unicode line and paragraph separators. A
    // CR LF pair counts as two ends with an empty paragraph between them.
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029);
}

TextAlignment layoutAlignment(int coreTextAlignment)
{
    switch (coreTextAlignment) {
    case AttributedString::AlignmentRight:
        return TextAlignment::Right;
    case AttributedString::AlignmentCenter:
        return TextAlignment::Center;
    default:
        // Justified and natural lines start at the left, as left-to-right text does.
        return TextAlignment::Left;
    }
}

bool isTruncating(int lineBreakMode)
{
    return lineBreakMode == AttributedString::LineBreakTruncateHead ||
           lineBreakMode == AttributedString::LineBreakTruncateTail ||
           lineBreakMode == AttributedString::LineBreakTruncateMiddle;
}

AttributedString::ParagraphStyle styleOf(const AttributedString& text)
{
    // The style of the first character decides for the whole layout. An empty text gets the
    // defaults, natural alignment and word wrap.
    return text.paragraphStyleAt(0).value_or(AttributedString::ParagraphStyle());
}

// One segment per run, each with the run's font and colour.
std::unique_ptr<LinkAwareText> laidOut(const AttributedString& text, const Font& fallback,
                                       bool oneLinePerParagraph)
{
    // Both lists grow in the same loop, so the style at an index belongs to the segment at that
    // index.
    SegmentList segments;
    std::vector<LinkAwareText::SegmentStyle> styles;
    for (const AttributedString::Run& run : text.runs()) {
        segments.append(
            std::make_shared<TextSegment>(text.string().mid(run.range.location, run.range.length)));
        styles.push_back({run.font, run.color});
    }
    auto laid = std::make_unique<LinkAwareText>(segments, fallback);
    laid->setSegmentStyles(std::move(styles));
    const AttributedString::ParagraphStyle style = styleOf(text);
    laid->setAlignment(layoutAlignment(style.alignment));
    // Clipped and truncated text breaks only at its own line breaks. Word wrap sets nothing and
    // leaves the layout's own default.
    if (oneLinePerParagraph || style.lineBreakMode == AttributedString::LineBreakClip ||
        isTruncating(style.lineBreakMode))
        laid->setWrap(LinkAwareText::Wrap::LineBreaksOnly);
    else if (style.lineBreakMode == AttributedString::LineBreakCharWrap)
        laid->setWrap(LinkAwareText::Wrap::Characters);
    return laid;
}

// The width with no wrapping, whatever the text's own mode; truncation compares it with the space
// at hand.
qreal naturalWidth(const AttributedString& text, const Font& fallback)
{
    return laidOut(text, fallback, true)->size(kUnboundedWidth).width();
}

// An ellipsis with the attributes of the character at the index.
AttributedString ellipsisLike(const AttributedString& text, qsizetype index)
{
    AttributedString ellipsis{QString(kEllipsis)};
    // Attributes that are unset at the index stay unset, so the ellipsis falls back to the same
    // defaults as its neighbour.
    if (const auto font = text.fontAt(index))
        ellipsis.setFont(*font);
    if (const Color color = text.textColorAt(index); !color.isNull())
        ellipsis.setTextColor(color);
    if (const auto style = text.paragraphStyleAt(index))
        ellipsis.setTextAlignment(style->alignment, style->lineBreakMode);
    return ellipsis;
}

// Cuts never split a surrogate pair.
qsizetype safeCut(const QString& text, qsizetype at)
{
    // A cut between the two halves moves back by one, so the whole pair is left out and the result
    // never exceeds what was asked for.
    if (at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate())
        return at - 1;
    return at;
}

// The paragraph with `kept` of its characters and an ellipsis where the others were.
AttributedString shortened(const AttributedString& paragraph, qsizetype kept, int mode)
{
    // With "abcdefgh" and 3 kept, head mode gives an ellipsis and "fgh", middle mode "ab", an
    // ellipsis and "h", and tail mode "abc" and an ellipsis. The paragraph must not be empty,
    // because the ellipsis copies the attributes of one of its characters.
    const qsizetype n = paragraph.length();
    AttributedString out;
    if (mode == AttributedString::LineBreakTruncateHead) {
        qsizetype from = n - kept;
        // Here the cut moves forward instead, dropping the orphaned half from the kept tail.
        if (from > 0 && from < n && paragraph.string()[from].isLowSurrogate())
            ++from;
        // With nothing kept, from equals n, so the last character lends its attributes.
        out = ellipsisLike(paragraph, std::min(from, n - 1));
        out.append(paragraph.attributedSubstring(TextRange{from, n - from}));
    } else if (mode == AttributedString::LineBreakTruncateMiddle) {
        // An odd count gives its extra character to the head: 5 kept means 3 in front and 2
        // behind.
        const qsizetype head = safeCut(paragraph.string(), (kept + 1) / 2);
        qsizetype tailStart = n - kept / 2;
        if (tailStart < n && paragraph.string()[tailStart].isLowSurrogate())
            ++tailStart;
        out = paragraph.attributedSubstring(TextRange{0, head});
        out.append(ellipsisLike(paragraph, std::max<qsizetype>(0, head - 1)));
        out.append(paragraph.attributedSubstring(TextRange{tailStart, n - tailStart}));
    } else {
        const qsizetype head = safeCut(paragraph.string(), kept);
        out = paragraph.attributedSubstring(TextRange{0, head});
        out.append(ellipsisLike(paragraph, std::max<qsizetype>(0, head - 1)));
    }
    return out;
}

// The paragraph as long as fits the width: the most characters that fit beside the ellipsis.
AttributedString truncatedParagraph(const AttributedString& paragraph, qreal width, int mode,
                                    const Font& fallback)
{
    if (paragraph.length() == 0 || naturalWidth(paragraph, fallback) <= width)
        return paragraph;
    // Binary search, which takes it that more kept characters make a wider line. The upper bound
    // is one below the length because the whole paragraph was just found too wide. If not even one
    // character fits, fits stays 0 and the ellipsis stands alone, even where it is wider than the
    // space.
    qsizetype fits = 0;
    qsizetype lo = 1;
    qsizetype hi = paragraph.length() - 1;
    while (lo <= hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (naturalWidth(shortened(paragraph, mid, mode), fallback) <= width) {
            fits = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return shortened(paragraph, fits, mode);
}

} // namespace

AttributedStringLabel::AttributedStringLabel()
{
    resetAttributedText();
}

AttributedStringLabel::AttributedStringLabel(const QRectF& frame) : Label(frame)
{
    resetAttributedText();
}

AttributedStringLabel::~AttributedStringLabel() = default;

// Labels number centre 1 and right 2, the text engine the other way round, so a plain cast would
// swap them.
int AttributedStringLabel::coreTextAlignment(int labelAlignment)
{
    switch (labelAlignment) {
    case 0:
        return AttributedString::AlignmentLeft;
    case 1:
        return AttributedString::AlignmentCenter;
    case 2:
        return AttributedString::AlignmentRight;
    case 3:
        return AttributedString::AlignmentJustified;
    default:
        return AttributedString::AlignmentNatural;
    }
}

int AttributedStringLabel::coreTextLineBreakMode(int labelLineBreakMode)
{
    // Modes 1 to 5 have the same number on both sides; 0 and anything out of range become word
    // wrap.
    return labelLineBreakMode >= 1 && labelLineBreakMode <= 5 ? labelLineBreakMode
                                                              : int(AttributedString::LineBreakWordWrap);
}

void AttributedStringLabel::setText(const QString& text)
{
    // The base label must have the new text first, since the reset reads it back. Attributes set
    // on ranges are lost.
    Label::setText(text);
    resetAttributedText();
}

void AttributedStringLabel::setFont(const Font& font)
{
    // This covers the whole text, so fonts set on single ranges are replaced.
    if (attributedText_)
        attributedText_->setFont(font);
    Label::setFont(font);
    dropLayouts();
}

void AttributedStringLabel::setTextColor(const Color& color)
{
    if (attributedText_)
        attributedText_->setTextColor(color);
    Label::setTextColor(color);
    dropLayouts();
}

void AttributedStringLabel::setTextAlignment(TextAlignment alignment)
{
    // Alignment and break mode are stored as one style, so the break mode is read back from the
    // label; otherwise setting one would reset the other.
    if (attributedText_)
        attributedText_->setTextAlignment(coreTextAlignment(int(alignment)),
                                          coreTextLineBreakMode(int(lineBreakMode())));
    Label::setTextAlignment(alignment);
    dropLayouts();
}

void AttributedStringLabel::setLineBreakMode(LineBreakMode mode)
{
    // The base label still has the old mode at this point, so the new one comes from the argument.
    if (attributedText_)
        attributedText_->setTextAlignment(coreTextAlignment(int(textAlignment())),
                                          coreTextLineBreakMode(int(mode)));
    Label::setLineBreakMode(mode);
    dropLayouts();
}

void AttributedStringLabel::resetAttributedText()
{
    auto text = std::make_unique<AttributedString>(Label::text());
    text->setFont(font());
    text->setTextColor(textColor());
    text->setTextAlignment(coreTextAlignment(int(textAlignment())),
                           coreTextLineBreakMode(int(lineBreakMode())));
    attributedText_ = std::move(text);
    dropLayouts();
}

AttributedString AttributedStringLabel::attributedText()
{
    if (!attributedText_)
        resetAttributedText();
    // Callers get a copy; their changes show only after setAttributedText.
    return *attributedText_;
}

void AttributedStringLabel::setAttributedText(const AttributedString& text)
{
    attributedText_ = std::make_unique<AttributedString>(text);
    dropLayouts();
}

void AttributedStringLabel::dropLayouts()
{
    // Any change to the text or its attributes has to pass through here, or the label keeps
    // drawing the old layout. References from framesetter and textForWidth end here as well.
    framesetter_.reset();
    truncated_.reset();
    truncatedWidth_ = -1;
    setNeedsDisplay();
}

LinkAwareText& AttributedStringLabel::framesetter() const
{
    if (!framesetter_)
        framesetter_ = laidOut(attributedText_ ? *attributedText_ : AttributedString(), font(), false);
    return *framesetter_;
}

LinkAwareText& AttributedStringLabel::textForWidth(qreal width)
{
    // Without truncation one layout serves all widths, as the width is applied when drawing or
    // measuring.
    if (!attributedText_ || !isTruncating(styleOf(*attributedText_).lineBreakMode))
        return framesetter();
    // Only the latest width is cached, so a resize shortens the paragraphs anew.
    if (truncated_ && truncatedWidth_ == width)
        return *truncated_;
    const AttributedString& whole = *attributedText_;
    const int mode = styleOf(whole).lineBreakMode;
    AttributedString shown;
    qsizetype start = 0;
    // Runs one step past the last character so that the final paragraph is handled too. "ab\ncd"
    // gives the ranges {0,2} and {3,2}, with the break at 2 copied between them.
    for (qsizetype i = 0; i <= whole.length(); ++i) {
        if (i < whole.length() && !isParagraphEnd(whole.string()[i]))
            continue;
        shown.append(
            truncatedParagraph(whole.attributedSubstring(TextRange{start, i - start}), width, mode, font()));
        if (i < whole.length())
            shown.append(whole.attributedSubstring(TextRange{i, 1}));
        start = i + 1;
    }
    // The paragraphs already fit, so each stays on one line.
    truncated_ = laidOut(shown, font(), true);
    truncatedWidth_ = width;
    return *truncated_;
}

void AttributedStringLabel::drawTextInRect(Graphics& g, const QRectF& rect)
{
    if (!attributedText_) {
        Label::drawTextInRect(g, rect);
        return;
    }
    // The whole text from the top of the bounds, as a frame of the bounds lays it out.
    LinkAwareText& text = textForWidth(bounds().width());
    text.clearURLBoxes();
    text.drawRect(g, bounds(), this);
}

QSizeF AttributedStringLabel::sizeThatFits(const QSizeF& size) const
{
    const int width =
        size.width() > 0 && size.width() < kUnboundedWidth ? int(size.width()) : kUnboundedWidth;
    // Measures the full text even in truncating modes. For an offer 200 wide and a layout of 120
    // by 40 the answer is 121 by 41; an offer no wider than the layout keeps its width.
    const QSizeF suggested = framesetter().size(width);
    const qreal w = size.width() > suggested.width() ? suggested.width() + 1 : size.width();
    return QSizeF(w, suggested.height() + 1);
}

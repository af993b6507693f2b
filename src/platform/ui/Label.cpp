/*
 * Keeps a text and its look, and draws it from a cached layout. Setters that alter the shape of
 * the text drop that layout through relayout(), while colour, shadow, highlight and enabled
 * setters only ask for a redraw, because those are applied at draw time. Drawing goes from
 * drawRect to drawTextInRect, which calls layOutIn when the cache is empty or was made for another
 * size, then paints at the box's corner plus laidAt_. The measuring methods do not touch the
 * cache.
 */
#include "platform/ui/Label.h"

#include "platform/graphics/CutTextRecord.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/StringDrawing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// A property that shapes the text: false when it is unchanged (a screen's layout pass sets the
// same font at each turn, which must not lay the text out again).
template <typename T> bool differs(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

Label::Label()
{
    setBackgroundColor(Color::whiteColor());
    setUserInteractionEnabled(false);
}

Label::Label(const QRectF& frame) : View(frame)
{
    setBackgroundColor(Color::whiteColor());
    setUserInteractionEnabled(false);
}

// For what is read afresh at each drawing: the cached layout in laid_ stays usable.
void Label::changed()
{
    setNeedsDisplay();
}

// A null Prepared is the mark drawTextInRect looks for; laidSize_ can stay as it was, since the
// null check alone forces a new layout.
void Label::relayout()
{
    laid_ = StringDrawing::Prepared();
    setNeedsDisplay();
}

void Label::setText(const QString& text)
{
    if (differs(text_, text))
        relayout();
}

void Label::setFont(const Font& font)
{
    if (differs(font_, font))
        relayout();
}

void Label::setTextColor(const Color& color)
{
    if (differs(textColor_, color))
        changed();
}

void Label::setHighlightedTextColor(const Color& color)
{
    if (differs(highlightedTextColor_, color))
        changed();
}

void Label::setHighlighted(bool highlighted)
{
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    changed();
}

void Label::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    changed();
}

void Label::setShadowColor(const Color& color)
{
    if (differs(shadowColor_, color))
        changed();
}

void Label::setShadowOffset(const QSizeF& offset)
{
    if (differs(shadowOffset_, offset))
        changed();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    if (differs(alignment_, alignment))
        relayout();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    if (differs(lineBreakMode_, mode))
        relayout();
}

void Label::setNumberOfLines(int lines)
{
    // Clamped before the comparison: -2 becomes 0, so on a label already at 0 it changes nothing
    // and the layout is kept.
    if (differs(numberOfLines_, std::max(0, lines)))
        relayout();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    if (differs(adjustsFontSize_, adjusts))
        relayout();
}

void Label::setMinimumFontSize(qreal size)
{
    if (differs(minimumFontSize_, std::max<qreal>(0, size)))
        relayout();
}

void Label::setBaselineAdjustment(BaselineAdjustment adjustment)
{
    if (differs(baselineAdjustment_, adjustment))
        relayout();
}

QSizeF Label::textSize(qreal width) const
{
    if (text_.isEmpty())
        return QSizeF(0, 0);
    if (numberOfLines_ == 1)
        return StringDrawing::sizeWithFont(text_, font_, width, lineBreakMode_);
    const qreal maxHeight = numberOfLines_ > 0 ? font_.lineHeight() * numberOfLines_
                                               : std::numeric_limits<qreal>::max() / 4;
    return StringDrawing::sizeWithFont(text_, font_, QSizeF(width, maxHeight), lineBreakMode_);
}

QRectF Label::textRectForBounds(const QRectF& bounds, int numberOfLines) const
{
    QSizeF size;
    if (text_.isEmpty()) {
        size = QSizeF(0, 0);
    } else if (numberOfLines == 1) {
        size = StringDrawing::sizeWithFont(text_, font_, bounds.width(), lineBreakMode_);
    } else {
        // The bounds cap the height too: with bounds 50 high and a line height of 20, 2 lines give
        // 40, 3 lines give 50 and not 60, and 0 lines give 50.
        const qreal maxHeight =
            numberOfLines > 0 ? std::min(bounds.height(), font_.lineHeight() * numberOfLines) : bounds.height();
        size = StringDrawing::sizeWithFont(text_, font_, QSizeF(bounds.width(), maxHeight), lineBreakMode_);
    }
    size.setWidth(std::min(size.width(), bounds.width()));
    return QRectF(bounds.topLeft(), size);
}

QSizeF Label::sizeThatFits(const QSizeF& size) const
{
    // One line is measured at its natural width whatever width is offered; several lines wrap at
    // the offered width, and a width of 0 or less counts as unlimited.
    const qreal width = numberOfLines_ == 1 ? std::numeric_limits<qreal>::max() / 4
                                            : (size.width() > 0 ? size.width() : std::numeric_limits<qreal>::max() / 4);
    const QSizeF s = textSize(width);
    if (text_.isEmpty())
        return QSizeF(0, 0);
    return s;
}

void Label::drawRect(Graphics& g, const QRectF&)
{
    drawTextInRect(g, bounds());
}

StringDrawing::Prepared Label::layOutIn(const QSizeF& box)
{
    const QRectF rect(QPointF(0, 0), box);
    if (numberOfLines_ != 1) {
        const QRectF textRect = textRectForBounds(rect, numberOfLines_);
        // Only the height of the text rectangle is used: text 40 high in a box 100 high starts at
        // 30. The full width goes to the layout together with the alignment, so x stays 0 here.
        laidAt_ = QPointF(0, std::floor((rect.height() - textRect.height()) / 2));
        return StringDrawing::prepareInRect(text_, QSizeF(rect.width(), textRect.height()), font_, lineBreakMode_,
                                            alignment_);
    }
    // One line, centred vertically; shrunk when asked to.
    const bool shrinks = adjustsFontSize_ && minimumFontSize_ > 0;
    qreal actual = font_.pointSize();
    const QSizeF size =
        shrinks ? StringDrawing::sizeWithFont(text_, font_, minimumFontSize_, &actual, rect.width(), lineBreakMode_)
                : StringDrawing::sizeWithFont(text_, font_, rect.width(), lineBreakMode_);
    const qreal w = std::min(size.width(), rect.width());
    qreal x = 0;
    // A text 75 wide in a box 200 wide starts at 62 when centred, the floor of 62.5, and at 125
    // when right-aligned.
    if (alignment_ == TextAlignment::Center)
        x = std::floor((rect.width() - w) / 2);
    else if (alignment_ == TextAlignment::Right)
        x = rect.width() - w;
    laidAt_ = QPointF(x, std::floor((rect.height() - font_.lineHeight()) / 2));
    if (shrinks)
        return StringDrawing::prepareAtPoint(text_, w, font_, minimumFontSize_, &actual, lineBreakMode_,
                                             baselineAdjustment_);
    return StringDrawing::prepareAtPoint(text_, w, font_.withSize(actual), lineBreakMode_);
}

void Label::drawTextInRect(Graphics& g, const QRectF& rect)
{
    if (text_.isEmpty())
        return;
    // Disabled wins over highlighted, and a highlight without a colour of its own keeps the normal
    // text colour.
    Color color = highlighted_ && !highlightedTextColor_.isNull() ? highlightedTextColor_ : textColor_;
    if (!enabled_)
        color = Color::fromWhite(0.56);
    // Lives to the end of the function, so it spans both the layout and the drawing below.
    std::optional<CutTextRecord::Whole> whole;
    if (showsTextWhole_)
        whole.emplace();
    g.saveGState();
    g.setFillColor(color);
    if (!shadowColor_.isNull() && !highlighted_)
        g.setShadow(shadowOffset_, 0, shadowColor_);
    // Only the size is compared: a box that moves without resizing reuses the layout, as the
    // corner is added when drawing.
    if (laid_.isNull() || laidSize_ != rect.size()) {
        laid_ = layOutIn(rect.size());
        laidSize_ = rect.size();
    }
    laid_.draw(g, rect.topLeft() + laidAt_);
    g.restoreGState();
}

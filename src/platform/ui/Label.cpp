#include "platform/ui/Label.h"

#include "platform/graphics/CutTextRecord.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/StringDrawing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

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

void Label::changed()
{
    setNeedsDisplay();
}

void Label::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    changed();
}

void Label::setFont(const Font& font)
{
    font_ = font;
    changed();
}

void Label::setTextColor(const Color& color)
{
    textColor_ = color;
    changed();
}

void Label::setHighlightedTextColor(const Color& color)
{
    highlightedTextColor_ = color;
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
    shadowColor_ = color;
    changed();
}

void Label::setShadowOffset(const QSizeF& offset)
{
    shadowOffset_ = offset;
    changed();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    changed();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    lineBreakMode_ = mode;
    changed();
}

void Label::setNumberOfLines(int lines)
{
    numberOfLines_ = std::max(0, lines);
    changed();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    adjustsFontSize_ = adjusts;
    changed();
}

void Label::setMinimumFontSize(qreal size)
{
    minimumFontSize_ = std::max<qreal>(0, size);
    changed();
}

void Label::setBaselineAdjustment(BaselineAdjustment adjustment)
{
    baselineAdjustment_ = adjustment;
    changed();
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
        const qreal maxHeight =
            numberOfLines > 0 ? std::min(bounds.height(), font_.lineHeight() * numberOfLines) : bounds.height();
        size = StringDrawing::sizeWithFont(text_, font_, QSizeF(bounds.width(), maxHeight), lineBreakMode_);
    }
    size.setWidth(std::min(size.width(), bounds.width()));
    return QRectF(bounds.topLeft(), size);
}

QSizeF Label::sizeThatFits(const QSizeF& size) const
{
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

void Label::drawTextInRect(Graphics& g, const QRectF& rect)
{
    if (text_.isEmpty())
        return;
    Color color = highlighted_ && !highlightedTextColor_.isNull() ? highlightedTextColor_ : textColor_;
    if (!enabled_)
        color = Color::fromWhite(0.56);
    std::optional<CutTextRecord::Whole> whole;
    if (showsTextWhole_)
        whole.emplace();
    g.saveGState();
    g.setFillColor(color);
    if (!shadowColor_.isNull() && !highlighted_)
        g.setShadow(shadowOffset_, 0, shadowColor_);
    if (numberOfLines_ == 1) {
        // One line, centred vertically; shrunk when asked to.
        qreal actual = font_.pointSize();
        QSizeF size;
        if (adjustsFontSize_ && minimumFontSize_ > 0)
            size = StringDrawing::sizeWithFont(text_, font_, minimumFontSize_, &actual, rect.width(), lineBreakMode_);
        else
            size = StringDrawing::sizeWithFont(text_, font_, rect.width(), lineBreakMode_);
        const Font used = font_.withSize(actual);
        const qreal lineHeight = font_.lineHeight();
        const qreal y = rect.y() + std::floor((rect.height() - lineHeight) / 2);
        qreal x = rect.x();
        const qreal w = std::min(size.width(), rect.width());
        if (alignment_ == TextAlignment::Center)
            x += std::floor((rect.width() - w) / 2);
        else if (alignment_ == TextAlignment::Right)
            x += rect.width() - w;
        if (adjustsFontSize_ && minimumFontSize_ > 0)
            StringDrawing::drawAtPoint(g, text_, QPointF(x, y), w, font_, minimumFontSize_, &actual, lineBreakMode_,
                                       baselineAdjustment_);
        else
            StringDrawing::drawAtPoint(g, text_, QPointF(x, y), w, used, lineBreakMode_);
    } else {
        const QRectF textRect = textRectForBounds(rect, numberOfLines_);
        const qreal y = rect.y() + std::floor((rect.height() - textRect.height()) / 2);
        StringDrawing::drawInRect(g, text_, QRectF(rect.x(), y, rect.width(), textRect.height()), font_,
                                  lineBreakMode_, alignment_);
    }
    g.restoreGState();
}

#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsTypes.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/View.h"

#include <QSizeF>
#include <QString>

// A read-only text: lines (0 for as many as fit), a highlighted colour, a text shadow, and
// shrinking a single line to fit down to a minimum font size. It starts white and opaque with
// black system text of 17 points, one line, cut at the tail, and takes no touches.
class Label : public View {
public:
    Label();
    explicit Label(const QRectF& frame);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    QString accessibilityLabel() const override { return text_; }
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    const Color& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(const Color& color);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    const Color& shadowColor() const { return shadowColor_; }
    void setShadowColor(const Color& color);
    QSizeF shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(const QSizeF& offset);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    qreal minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(qreal size);
    BaselineAdjustment baselineAdjustment() const { return baselineAdjustment_; }
    void setBaselineAdjustment(BaselineAdjustment adjustment);
    // A name or a heading that a reader needs in full: the screen-text check counts its ellipsis
    // and a font shrunk to fit as cut. It draws as before.
    bool showsTextWhole() const { return showsTextWhole_; }
    void setShowsTextWhole(bool whole) { showsTextWhole_ = whole; }

    // Where the text goes in the bounds for the given number of lines (0: any).
    virtual QRectF textRectForBounds(const QRectF& bounds, int numberOfLines) const;
    virtual void drawTextInRect(Graphics& g, const QRectF& rect);

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    void changed();
    // The text is laid out again when next drawn.
    void relayout();
    // The text laid out in a box of the size, and where it goes from the box's corner (laidAt_).
    StringDrawing::Prepared layOutIn(const QSizeF& box);
    QSizeF textSize(qreal width) const;

    QString text_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::blackColor();
    Color highlightedTextColor_;
    Color shadowColor_;
    QSizeF shadowOffset_{0, -1};
    TextAlignment alignment_ = TextAlignment::Left;
    LineBreakMode lineBreakMode_ = LineBreakMode::TailTruncation;
    BaselineAdjustment baselineAdjustment_ = BaselineAdjustment::AlignBaselines;
    int numberOfLines_ = 1;
    qreal minimumFontSize_ = 0;
    bool adjustsFontSize_ = false;
    bool showsTextWhole_ = false;
    bool highlighted_ = false;
    bool enabled_ = true;
    // The text as the last drawing laid it out, for a box of laidSize_ (from its corner).
    StringDrawing::Prepared laid_;
    QSizeF laidSize_;
    QPointF laidAt_;
};

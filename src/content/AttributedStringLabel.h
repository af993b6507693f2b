#pragma once

#include "content/AttributedString.h"
#include "platform/ui/Label.h"

#include <QSizeF>

#include <memory>

class LinkAwareText;

// A label that draws an attributed text: runs of their own fonts and colours, laid out from the
// top of the bounds by the link-aware text's layout, aligned and broken by the paragraph style
// of the text's start. Setting the label's text rebuilds the attributed text from the label's
// font, colour, alignment and line break mode; setting those changes the whole attributed text.
// The text setters hide the label's own; call them on the attributed label.
class AttributedStringLabel : public Label {
public:
    AttributedStringLabel();
    explicit AttributedStringLabel(const QRectF& frame);
    ~AttributedStringLabel() override;

    void setText(const QString& text);
    void setFont(const Font& font);
    void setTextColor(const Color& color);
    void setTextAlignment(TextAlignment alignment);
    void setLineBreakMode(LineBreakMode mode);

    // A new attributed text of the label's text over its whole length: the label's font and
    // colour and a paragraph style of its alignment and line break mode.
    void resetAttributedText();
    // A copy, built first when there is none.
    AttributedString attributedText();
    void setAttributedText(const AttributedString& text);
    bool hasAttributedText() const { return attributedText_ != nullptr; }
    // The laid-out whole text, made on first use.
    LinkAwareText& framesetter() const;
    // The text as drawn into the width: truncating styles shorten each paragraph to it.
    LinkAwareText& textForWidth(qreal width);

    // The label's values in the text engine's numbers: alignment left 0 stays 0, centre 1 is 2,
    // right 2 is 1, justified 3 stays 3, anything else is natural (4); line break modes 1 to 5
    // keep their numbers, anything else is word wrap (0).
    static int coreTextAlignment(int labelAlignment);
    static int coreTextLineBreakMode(int labelLineBreakMode);

    void drawTextInRect(Graphics& g, const QRectF& rect) override;
    // The whole text's size at the width, one point larger each way (narrower widths are kept).
    QSizeF sizeThatFits(const QSizeF& size) const override;

private:
    void dropLayouts();

    std::unique_ptr<AttributedString> attributedText_;
    mutable std::unique_ptr<LinkAwareText> framesetter_;
    std::unique_ptr<LinkAwareText> truncated_;
    qreal truncatedWidth_ = -1;
};

#pragma once

#include "content/LinkTextColors.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/View.h"

#include <memory>

class LinkAwareText;

// A link-aware text as a view of its own: the text inside content insets over an optional
// background picture (mirrored and faded when asked). Its text and highlighted colours are the
// text's plain colours; links keep theirs. A single touch on a link highlights it and, ending
// there, runs it; other touches go on up the responder chain. While the edit menu shows, a
// touch that ends only takes the highlight away.
class LinkAwareLabel : public View, public LinkTextColors {
public:
    LinkAwareLabel();
    explicit LinkAwareLabel(const QRectF& frame);
    ~LinkAwareLabel() override;

    const std::shared_ptr<LinkAwareText>& text() const { return text_; }
    // Gives the text the label's highlighted state.
    void setText(std::shared_ptr<LinkAwareText> text);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    void setTextColor(const Color& color);
    void setHighlightedTextColor(const Color& color);
    EdgeInsets contentInsets() const { return contentInsets_; }
    void setContentInsets(const EdgeInsets& insets);
    const Image& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(const Image& image);
    bool backgroundImageHorizontalFlip() const { return backgroundImageHorizontalFlip_; }
    void setBackgroundImageHorizontalFlip(bool flip);
    qreal backgroundImageAlpha() const { return backgroundImageAlpha_; }
    void setBackgroundImageAlpha(qreal alpha);

    // LinkTextColors
    Color textColor() const override { return textColor_; }
    Color highlightedTextColor() const override { return highlightedTextColor_; }

    // The text's size at the width with the insets around it; a width of 0 answers width 0.
    QSizeF sizeThatFits(const QSizeF& size) const override;
    // The text's own size at the bounds width (insets left out), unless the label has no width.
    // Hides View::sizeToFit, which would add the insets.
    void sizeToFit();

    void drawRect(Graphics& g, const QRectF& rect) override;
    void touchesBegan(const TouchSet& touches, TouchEvent* event) override;
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override;
    void touchesCancelled(const TouchSet& touches, TouchEvent* event) override;

private:
    QRectF textRect() const;

    std::shared_ptr<LinkAwareText> text_;
    bool highlighted_ = false;
    Color textColor_;
    Color highlightedTextColor_;
    EdgeInsets contentInsets_;
    Image backgroundImage_;
    bool backgroundImageHorizontalFlip_ = false;
    qreal backgroundImageAlpha_ = 1.0;
};

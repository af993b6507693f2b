/*
 * Shows a link-aware text as a view. Drawing goes down to the text, which asks back for the plain
 * colours and leaves the touch boxes of its links in the label's coordinates. Touches are then
 * offered to the text, whose answer decides on a redraw, so a link can be pressed only once it has
 * been drawn. The setters store their value and ask for a redraw.
 */
#include "content/LinkAwareLabel.h"

#include "content/LinkAwareText.h"
#include "platform/graphics/Graphics.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSet.h"

#include <cmath>

namespace {

bool menuVisible()
{
    return MenuController::sharedMenuController().isMenuVisible();
}

} // namespace

LinkAwareLabel::LinkAwareLabel()
{
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
}

LinkAwareLabel::LinkAwareLabel(const QRectF& frame) : View(frame)
{
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
}

LinkAwareLabel::~LinkAwareLabel() = default;

void LinkAwareLabel::setText(std::shared_ptr<LinkAwareText> text)
{
    text_ = std::move(text);
    if (text_)
        text_->setHighlighted(highlighted_);
    setNeedsDisplay();
}

void LinkAwareLabel::setHighlighted(bool highlighted)
{
    highlighted_ = highlighted;
    if (text_)
        text_->setHighlighted(highlighted);
    setNeedsDisplay();
}

void LinkAwareLabel::setTextColor(const Color& color)
{
    // The text asks for this colour at each drawing, so a redraw is enough; a null colour falls
    // back to black.
    textColor_ = color;
    setNeedsDisplay();
}

void LinkAwareLabel::setHighlightedTextColor(const Color& color)
{
    highlightedTextColor_ = color;
    setNeedsDisplay();
}

void LinkAwareLabel::setContentInsets(const EdgeInsets& insets)
{
    contentInsets_ = insets;
    setNeedsDisplay();
}

void LinkAwareLabel::setBackgroundImage(const Image& image)
{
    backgroundImage_ = image;
    setNeedsDisplay();
}

void LinkAwareLabel::setBackgroundImageHorizontalFlip(bool flip)
{
    backgroundImageHorizontalFlip_ = flip;
    setNeedsDisplay();
}

void LinkAwareLabel::setBackgroundImageAlpha(qreal alpha)
{
    backgroundImageAlpha_ = alpha;
    setNeedsDisplay();
}

QSizeF LinkAwareLabel::sizeThatFits(const QSizeF& size) const
{
    if (size.width() == 0)
        return QSizeF(0, size.height());
    // The width is the text's own, cut to whole points, and the insets come on top: asked for 200
    // with insets of 10 left and right, a text 150 wide answers 170.
    const QSizeF textSize = text_ ? text_->size(int(size.width())) : QSizeF(0, 0);
    return QSizeF(textSize.width() + contentInsets_.left + contentInsets_.right,
                  textSize.height() + contentInsets_.top + contentInsets_.bottom);
}

void LinkAwareLabel::sizeToFit()
{
    if (bounds().width() == 0 || !text_)
        return;
    const QRectF f = frame();
    setFrame(QRectF(f.topLeft(), text_->size(int(bounds().width()))));
    setNeedsDisplay();
}

QRectF LinkAwareLabel::textRect() const
{
    return bounds().adjusted(contentInsets_.left, contentInsets_.top, -contentInsets_.right,
                             -contentInsets_.bottom);
}

void LinkAwareLabel::drawRect(Graphics& g, const QRectF&)
{
    if (!backgroundImage_.isNull() && backgroundImageAlpha_ != 0) {
        g.saveGState();
        if (backgroundImageHorizontalFlip_) {
            // Mirrors about the label's middle: at width 100, x = 10 lands on 90. The scale alone
            // would put the picture left of the bounds.
            g.translate(bounds().width(), 0);
            g.scale(-1, 1);
        }
        backgroundImage_.drawInRect(g, bounds(), BlendMode::Normal, backgroundImageAlpha_);
        // Restored before the text is drawn, or a flip would mirror the text too.
        g.restoreGState();
    }
    if (!text_)
        return;
    // Boxes of earlier drawings would catch taps where the links no longer are.
    text_->clearURLBoxes();
    text_->drawRect(g, textRect(), this);
}

void LinkAwareLabel::touchesBegan(const TouchSet& touches, TouchEvent* event)
{
    // The menu is checked before the text is asked, since asking already marks the link as
    // pressed.
    if (touches.count() == 1 && text_ && !menuVisible() &&
        text_->handleTouchBegan(touches.anyTouch()->locationInView(this), event)) {
        setNeedsDisplay();
        return;
    }
    View::touchesBegan(touches, event);
}

void LinkAwareLabel::touchesEnded(const TouchSet& touches, TouchEvent* event)
{
    if (touches.count() != 1 || !text_) {
        View::touchesEnded(touches, event);
        return;
    }
    const QPointF point = touches.anyTouch()->locationInView(this);
    // Kept from handleTouchEnded, which would run the link under the point.
    if (menuVisible()) {
        if (text_->handleTouchCancelled(point, event))
            setNeedsDisplay();
        return;
    }
    if (text_->handleTouchEnded(point, event)) {
        setNeedsDisplay();
        return;
    }
    View::touchesEnded(touches, event);
}

void LinkAwareLabel::touchesCancelled(const TouchSet& touches, TouchEvent* event)
{
    // Redraws only if a link was pressed; the base class gets the cancel either way.
    if (touches.count() == 1 && text_ &&
        text_->handleTouchCancelled(touches.anyTouch()->locationInView(this), event))
        setNeedsDisplay();
    View::touchesCancelled(touches, event);
}

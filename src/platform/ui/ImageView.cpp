/*
 * Keeps a normal and a highlighted image and picks between them only when drawing. The setters
 * therefore just store their value and ask for a redraw when what is shown may have changed. The
 * constructors all start the view non-opaque and without touches.
 */
#include "platform/ui/ImageView.h"

ImageView::ImageView()
{
    setUserInteractionEnabled(false);
    setOpaque(false);
}

ImageView::ImageView(const QRectF& frame) : View(frame)
{
    setUserInteractionEnabled(false);
    setOpaque(false);
}

ImageView::ImageView(const Image& image) : View(QRectF(QPointF(0, 0), image.isNull() ? QSizeF() : image.size()))
{
    image_ = image;
    setUserInteractionEnabled(false);
    setOpaque(false);
}

void ImageView::setImage(const Image& image)
{
    if (image.isSameObject(image_))
        return;
    image_ = image;
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(const Image& image)
{
    highlightedImage_ = image;
    if (highlighted_)
        setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted)
{
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    // Without a highlighted image both states draw image_, so the flag changes and nothing needs
    // redrawing.
    if (!highlightedImage_.isNull())
        setNeedsDisplay();
}

QSizeF ImageView::sizeThatFits(const QSizeF&) const
{
    return image_.isNull() ? QSizeF(0, 0) : image_.size();
}

void ImageView::drawRect(Graphics& g, const QRectF&)
{
    const Image& shown = highlighted_ && !highlightedImage_.isNull() ? highlightedImage_ : image_;
    drawImageForContentMode(g, shown);
}

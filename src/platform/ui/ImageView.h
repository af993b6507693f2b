#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

// Shows an image by its content mode (scale to fill unless set), or its highlighted image while
// highlighted. It takes no touches unless told to; sizeToFit gives it the image's size.
class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const QRectF& frame);
    explicit ImageView(const Image& image);

    const Image& image() const { return image_; }
    void setImage(const Image& image);
    const Image& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(const Image& image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    Image image_;
    Image highlightedImage_;
    bool highlighted_ = false;
};

#pragma once

#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"

#include <QImage>
#include <QSizeF>

#include <memory>

// An offscreen bitmap of a size in points at a scale, with a drawing context over it. An
// opaque context starts black and gives images without alpha; others start transparent. A
// context of no area (or too large to allocate) draws nowhere and gives a null image.
class ImageContext {
public:
    ImageContext(const QSizeF& size, bool opaque = false, qreal scale = 0);
    ~ImageContext();
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;

    bool isValid() const { return valid_; }
    Graphics& graphics() { return *graphics_; }
    QSizeF size() const { return size_; }
    qreal scale() const { return scale_; }
    // What has been drawn so far; drawing may go on.
    Image image() const;

private:
    QImage pixels_;
    std::unique_ptr<Graphics> graphics_;
    QSizeF size_;
    qreal scale_ = 1.0;
    bool valid_ = false;
};

#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/Button.h"

#include <QSizeF>

// A button whose whole content (background, image and title) casts a shadow of a colour, an
// offset and a blur. A blur of 0 counts as 1; without a colour the shadow is the standard black
// at a third.
class ShadowButton : public Button {
public:
    explicit ShadowButton(ButtonType type = ButtonType::Custom);
    ShadowButton(ButtonType type, const QRectF& frame);

    const Color& shadowColor() const { return shadowColor_; }
    void setShadowColor(const Color& color);
    QSizeF shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(const QSizeF& offset);
    float shadowBlur() const { return shadowBlur_; }
    void setShadowBlur(float blur);

private:
    void applyShadow();

    Color shadowColor_;
    QSizeF shadowOffset_{0, 0};
    float shadowBlur_ = 0;
};

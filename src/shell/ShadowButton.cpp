/*
 * Keeps the shadow's colour, offset and blur and copies them to the button's layer. The
 * constructors and each setter end in applyShadow, which writes the whole set again, so the
 * setters may be called in any order.
 */
#include "shell/ShadowButton.h"

ShadowButton::ShadowButton(ButtonType type) : Button(type)
{
    applyShadow();
}

ShadowButton::ShadowButton(ButtonType type, const QRectF& frame) : Button(type, frame)
{
    applyShadow();
}

void ShadowButton::setShadowColor(const Color& color)
{
    shadowColor_ = color;
    applyShadow();
}

void ShadowButton::setShadowOffset(const QSizeF& offset)
{
    shadowOffset_ = offset;
    applyShadow();
}

void ShadowButton::setShadowBlur(float blur)
{
    shadowBlur_ = blur;
    applyShadow();
}

// The layer's shadow covers the title and image too, and may fall outside the button's frame.
void ShadowButton::applyShadow()
{
    // The default is put in here and not stored, so shadowColor() still answers a null colour.
    layer().setShadowColor(shadowColor_.isNull() ? Color::fromWhite(0.0, 1.0 / 3.0) : shadowColor_);
    layer().setShadowOffset(shadowOffset_);
    layer().setShadowRadius(shadowBlur_ == 0 ? 1.0 : qreal(shadowBlur_));
    // Full opacity leaves the shadow's strength to the colour's alpha.
    layer().setShadowOpacity(1.0);
}

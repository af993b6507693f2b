/*
 * Applies the theme's label colours and shadow at construction, then again on every highlight
 * change, after the base class.
 */
#include "shell/PelluneLabel.h"

#include "shell/BackgroundsAndColors.h"

PelluneLabel::PelluneLabel(const QRectF& frame) : Label(frame)
{
    BackgroundsAndColors::setLabelTextColorAndShadow(*this, false);
}

void PelluneLabel::setHighlighted(bool highlighted)
{
    Label::setHighlighted(highlighted);
    BackgroundsAndColors::setLabelTextColorAndShadow(*this, highlighted);
}

/*
 * Keeps a panel's colour and corner radius: each setter stores its value and marks the view for
 * redrawing, and drawRect fills the bounds from both.
 */
#include "shell/RoundedBackgroundView.h"

#include "shell/GUI.h"

RoundedBackgroundView::RoundedBackgroundView() : RoundedBackgroundView(QRectF()) {}

RoundedBackgroundView::RoundedBackgroundView(const QRectF& frame) : View(frame)
{
    setBackgroundColor(Color::clearColor());
    // The corners show what is behind: a snapshot must keep them transparent.
    setOpaque(false);
}

void RoundedBackgroundView::setFillColor(const Color& color)
{
    fillColor_ = color;
    setNeedsDisplay();
}

void RoundedBackgroundView::setRadius(float radius)
{
    radius_ = radius;
    setNeedsDisplay();
}

void RoundedBackgroundView::drawRect(Graphics& g, const QRectF&)
{
    // A null colour skips the fill, leaving only the clear background.
    if (!fillColor_.isNull())
        GUI::fill(g, bounds(), radius_, fillColor_);
}

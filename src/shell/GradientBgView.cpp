/*
 * Fills a view with its stored gradient and bevel line, and requests a redraw when the bevel
 * colour or the frame changes, since both alter the painted result.
 */
#include "shell/GradientBgView.h"

#include "shell/ThemePainting.h"

GradientBgView::GradientBgView(const QRectF& frame, const Gradient& gradient) : View(frame), gradient_(gradient) {}

void GradientBgView::setTopBevelColor(const Color& color)
{
    topBevelColor_ = color;
    setNeedsDisplay();
}

void GradientBgView::setFrame(const QRectF& frame)
{
    View::setFrame(frame);
    setNeedsDisplay();
}

void GradientBgView::drawRect(Graphics& g, const QRectF& rect)
{
    ThemePainting::paintGradient(g, QRectF(rect.x(), 0, rect.width(), rect.height()), gradient_, topBevelColor_);
}

/*
 * Hands its drawing to the cell it belongs to, which it holds by reference and which must outlive
 * it.
 */
#include "chat/PullupBgView.h"

#include "chat/PullupViewCell.h"

PullupBgView::PullupBgView(PullupViewCell& cell) : cell_(cell)
{
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
}

void PullupBgView::drawRect(Graphics& g, const QRectF& rect)
{
    cell_.drawBgRect(g, rect);
}

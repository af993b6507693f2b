/*
 * Fills the whole bounds with two adjoining rectangles, whatever rectangle it is asked to draw.
 */
#include "shell/StripeView.h"

#include "platform/graphics/Graphics.h"

#include <algorithm>

void StripeView::drawRect(Graphics& g, const QRectF&)
{
    const QRectF b = bounds();
    // A width of 10 splits into 8 and 2; at a width of 1 the split is 0 and the stripe takes it
    // all.
    const qreal split = std::max(0.0, b.width() - 2);
    g.setFillColor(baseColor);
    g.fillRect(QRectF(b.x(), b.y(), split, b.height()));
    g.setFillColor(stripeColor);
    g.fillRect(QRectF(b.x() + split, b.y(), b.width() - split, b.height()));
}

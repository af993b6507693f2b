/*
 * Draws the dots centred in the bounds and turns a finished tap into a step of one page. Taps and
 * callers both go through setCurrentPage, so the clamp there keeps the page in range and decides
 * whether a tap moved anything.
 */
#include "platform/ui/PageControl.h"

#include "platform/graphics/Graphics.h"
#include "platform/ui/Touch.h"

#include <algorithm>

PageControl::PageControl()
{
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
}

PageControl::PageControl(const QRectF& frame) : Control(frame)
{
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
}

void PageControl::setNumberOfPages(int pages)
{
    numberOfPages_ = std::max(0, pages);
    // The inner max keeps the upper limit at 0 when there are no pages, since std::clamp needs low
    // <= high. Going from 5 pages to 3 while on page 4 leaves page 2.
    currentPage_ = std::clamp(currentPage_, 0, std::max(0, numberOfPages_ - 1));
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int page)
{
    currentPage_ = std::clamp(page, 0, std::max(0, numberOfPages_ - 1));
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides)
{
    hidesForSinglePage_ = hides;
    setNeedsDisplay();
}

QSizeF PageControl::sizeForNumberOfPages(int pages) const
{
    const int n = std::max(0, pages);
    // Gaps lie only between dots: 3 pages take 3 * 7 + 2 * 9 = 39.
    return QSizeF(n == 0 ? 0 : n * kDotSize + (n - 1) * kDotSpacing, 36);
}

void PageControl::endTrackingWithTouch(const Touch* touch, TouchEvent* event)
{
    const QPointF point = touch->locationInView(this);
    if (!bounds().contains(point))
        return;
    const int before = currentPage_;
    // On the first or last page the clamp can leave the page as it was, and then no event is sent.
    setCurrentPage(point.x() < bounds().center().x() ? currentPage_ - 1 : currentPage_ + 1);
    if (currentPage_ != before)
        sendActionsForControlEvents(ControlEventValueChanged, event);
}

void PageControl::drawRect(Graphics& g, const QRectF&)
{
    if (numberOfPages_ == 0 || (numberOfPages_ == 1 && hidesForSinglePage_))
        return;
    const QSizeF row = sizeForNumberOfPages(numberOfPages_);
    qreal x = bounds().center().x() - row.width() / 2;
    const qreal y = bounds().center().y() - kDotSize / 2;
    for (int page = 0; page < numberOfPages_; ++page) {
        g.setFillColor(Color::fromWhite(1, page == currentPage_ ? 1.0 : 0.3));
        g.fillEllipseInRect(QRectF(x, y, kDotSize, kDotSize));
        x += kDotSize + kDotSpacing;
    }
}

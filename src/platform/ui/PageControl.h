#pragma once

#include "platform/ui/Control.h"

// A row of dots, one per page, the current one bright. A tap on its left half goes a page back,
// on its right half a page on: the page changes before the tap's actions run, with a value
// changed event when it moved. With one page or none it shows nothing when told to hide then.
class PageControl : public Control {
public:
    static constexpr qreal kDotSize = 7;
    static constexpr qreal kDotSpacing = 9;

    PageControl();
    explicit PageControl(const QRectF& frame);

    int numberOfPages() const { return numberOfPages_; }
    // The current page stays inside the new count.
    void setNumberOfPages(int pages);
    int currentPage() const { return currentPage_; }
    // Kept between 0 and the last page.
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);
    QSizeF sizeForNumberOfPages(int pages) const;

    void endTrackingWithTouch(const Touch* touch, TouchEvent* event) override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    int numberOfPages_ = 0;
    int currentPage_ = 0;
    bool hidesForSinglePage_ = false;
};

#pragma once

#include "platform/ui/Control.h"

// A count in a red disc with a white ring, for a navigation bar; 0 shows nothing.
class BadgeButton : public Control {
public:
    BadgeButton();

    int count() const { return count_; }
    // Redraws only when the count changes.
    void updateBadgeCount(int count);
    // Centred on the bar, its lower part hanging below the bar's bottom edge.
    void positionOnNavbar(const View& navigationBar);

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    int count_ = 0;
};

#pragma once

#include "platform/ui/Label.h"

// The label of the transcript's date, time and event rows: its text on a translucent white pill
// that reaches `radius` past the text on each side, unless the pill is hidden.
class BubbleLabel : public Label {
public:
    using Label::Label;

    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    bool hideBubble() const { return hideBubble_; }
    void setHideBubble(bool hide);
    // Where the pill goes for the text in the rectangle.
    QRectF pillRect(const QRectF& rect) const;

    void drawTextInRect(Graphics& g, const QRectF& rect) override;

private:
    qreal radius_ = 0;
    bool hideBubble_ = false;
};

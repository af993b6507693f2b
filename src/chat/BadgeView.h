#pragma once

#include "platform/ui/View.h"

// The unread count of a chat row: a small pill with the number, centred in the view.
class BadgeView : public View {
public:
    static constexpr qreal kSize = 22;

    explicit BadgeView(const QRectF& frame = QRectF());

    int badgeCount() const { return badgeCount_; }
    void setBadgeCount(int count);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool paintsBlueNumberWhenHighlighted() const { return paintBlueNumberWhenHighlighted_; }
    void setPaintBlueNumberWhenHighlighted(bool paint) { paintBlueNumberWhenHighlighted_ = paint; }

    // The number it shows.
    QString accessibilityValue() const override { return badgeCount_ > 0 ? QString::number(badgeCount_) : QString(); }
    // 22 by 22, wider when the count's pill is: three digits do not fit in 22 points.
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    int badgeCount_ = 0;
    bool highlighted_ = false;
    bool paintBlueNumberWhenHighlighted_ = true;
};

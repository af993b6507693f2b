#pragma once

#include "platform/core/Lifetime.h"
#include "platform/graphics/Color.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/View.h"

#include <memory>

class Timer;

// The spinning wheel: twelve spokes whose brightness turns once a second while it animates. Its
// size follows its style (37 points for the large one, 20 otherwise). Hidden while stopped
// unless told otherwise.
class ActivityIndicator : public View {
public:
    explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
    ~ActivityIndicator() override;

    ActivityIndicatorStyle style() const { return style_; }
    void setStyle(ActivityIndicatorStyle style);
    const Color& color() const { return color_; }
    void setColor(const Color& color);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    qreal side() const;

    ActivityIndicatorStyle style_;
    Color color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    int step_ = 0;
    std::shared_ptr<Timer> timer_;
    Lifetime lifetime_;
};

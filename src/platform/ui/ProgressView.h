#pragma once

#include "platform/ui/ControlTypes.h"
#include "platform/ui/View.h"

// A bar filled from the left to its progress (0..1); the bar style is the thinner grey one of
// toolbars. It is 9 points high whatever frame it is given.
class ProgressView : public View {
public:
    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default);

    ProgressViewStyle progressViewStyle() const { return style_; }
    void setProgressViewStyle(ProgressViewStyle style);
    float progress() const { return progress_; }
    void setProgress(float progress);

    void setFrame(const QRectF& frame) override;
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    ProgressViewStyle style_;
    float progress_ = 0;
};

#pragma once

#include "platform/ui/View.h"

class PullupViewCell;

// The background of the pull-up cell, drawn by the cell.
class PullupBgView : public View {
public:
    explicit PullupBgView(PullupViewCell& cell);
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    PullupViewCell& cell_;
};

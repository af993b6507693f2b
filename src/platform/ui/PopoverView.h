#pragma once

#include "platform/ui/ControllerTypes.h"
#include "platform/ui/View.h"

#include <memory>

// The frame of a popover: a dark rounded panel with an arrow on one side pointing at what the
// popover came from, around the content area its controller's view goes in.
class PopoverView : public View {
public:
    static constexpr qreal kBorder = 8;
    static constexpr qreal kArrowHeight = 13;
    static constexpr qreal kArrowBase = 26;
    static constexpr qreal kCornerRadius = 10;

    PopoverView();

    View* contentArea() const { return content_.get(); }
    // The arrow's side (none: 0) and its tip's place along that side, from the top or left edge
    // of the view.
    PopoverArrowDirection arrowDirection() const { return arrow_; }
    void setArrow(PopoverArrowDirection direction, qreal offset);
    // The panel without the arrow, in bounds coordinates.
    QRectF panelRect() const;

    void layoutSubviews() override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    std::shared_ptr<View> content_;
    PopoverArrowDirection arrow_ = PopoverArrowDirection(0);
    qreal arrowOffset_ = 0;
};

#pragma once

#include "platform/ui/ControllerTypes.h"
#include "platform/ui/View.h"

#include <QRectF>

#include <memory>

class BarButtonItem;

// What a popover points at: a bar button item's view where it stands, else a rectangle in a
// view's bounds coordinates.
struct PopoverAnchor {
    std::weak_ptr<View> view;
    QRectF rect;
    std::weak_ptr<BarButtonItem> item;
};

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
    // Where the arrow's tip is, in bounds coordinates (the middle without an arrow).
    QPointF arrowTip() const;
    // The panel without the arrow, in bounds coordinates.
    QRectF panelRect() const;
    // Where its popover points.
    const PopoverAnchor& anchor() const { return anchor_; }
    void setAnchor(const PopoverAnchor& anchor) { anchor_ = anchor; }

    void layoutSubviews() override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    std::shared_ptr<View> content_;
    PopoverArrowDirection arrow_ = PopoverArrowDirection(0);
    qreal arrowOffset_ = 0;
    PopoverAnchor anchor_;
};

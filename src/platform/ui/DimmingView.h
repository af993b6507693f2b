#pragma once

#include "platform/ui/LayoutView.h"

#include <functional>
#include <memory>
#include <vector>

// Lies over the window under a popover, sheet or alert and keeps touches from what is behind
// it, telling its owner of a touch that began on it (a tap outside a popover). Views in its
// pass-through list take their touches as if it were not there (the bar a popover came from).
// The rest of a multiple click that began before it came up is not a touch on it.
class DimmingView : public LayoutView {
public:
    explicit DimmingView(const QRectF& frame);

    void setTouchHandler(std::function<void()> handler) { touchHandler_ = std::move(handler); }
    void setPassthroughViews(std::vector<std::weak_ptr<View>> views) { passthrough_ = std::move(views); }

    View* hitTest(const QPointF& point, TouchEvent* event) override;
    void touchesBegan(const TouchSet& touches, TouchEvent* event) override;
    void touchesMoved(const TouchSet& touches, TouchEvent* event) override {}
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override {}
    void touchesCancelled(const TouchSet& touches, TouchEvent* event) override {}
    void scrollWheel(const QPointF& delta) override {}

private:
    std::function<void()> touchHandler_;
    std::vector<std::weak_ptr<View>> passthrough_;
    bool sawFirstClick_ = false;
};

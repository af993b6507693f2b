#include "platform/ui/DimmingView.h"

#include "platform/ui/Touch.h"
#include "platform/ui/TouchSet.h"
#include "platform/ui/Window.h"

DimmingView::DimmingView(const QRectF& frame) : LayoutView(frame)
{
    setOpaque(false);
    setBackgroundColor(Color::clearColor());
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
}

View* DimmingView::hitTest(const QPointF& point, TouchEvent* event)
{
    View* hit = View::hitTest(point, event);
    if (hit != this)
        return hit;
    const QPointF inWindow = convertPointToView(point, nullptr);
    for (const std::weak_ptr<View>& weak : passthrough_) {
        const std::shared_ptr<View> view = weak.lock();
        if (!view || view->window() != window() || view->isHidden())
            continue;
        if (view->pointInside(view->convertPointFromView(inWindow, nullptr), event))
            return nullptr;
    }
    return this;
}

void DimmingView::touchesBegan(const TouchSet& touches, TouchEvent*)
{
    // The second click of a double click whose first click brought this up is part of that
    // gesture, not a click outside: a double-clicked link keeps the menu it opened.
    const Touch* touch = touches.anyTouch();
    if (touch == nullptr || touch->tapCount() <= 1)
        sawFirstClick_ = true;
    if (sawFirstClick_ && touchHandler_) {
        const std::function<void()> handler = touchHandler_;
        handler();
    }
}

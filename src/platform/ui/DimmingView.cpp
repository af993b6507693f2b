#include "platform/ui/DimmingView.h"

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

void DimmingView::touchesBegan(const TouchSet&, TouchEvent*)
{
    if (touchHandler_) {
        const std::function<void()> handler = touchHandler_;
        handler();
    }
}

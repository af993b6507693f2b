/*
 * Gives a touch's current and previous points in the coordinates of a view. The view and window
 * are held weakly, so either can be null by the time it is asked for.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

View* Touch::view() const
{
    return view_.lock().get();
}

Window* Touch::window() const
{
    return static_cast<Window*>(window_.lock().get());
}

QPointF Touch::locationInView(const View* view) const
{
    const Window* w = window();
    // With nothing to convert between, the stored point is returned unchanged.
    if (view == nullptr || w == nullptr)
        return location_;
    return view->convertPointFromView(location_, w);
}

QPointF Touch::previousLocationInView(const View* view) const
{
    const Window* w = window();
    if (view == nullptr || w == nullptr)
        return previous_;
    return view->convertPointFromView(previous_, w);
}

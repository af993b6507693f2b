/*
 * Turns a hit on the view itself into no hit.
 */
#include "platform/ui/PassThroughView.h"

View* PassThroughView::hitTest(const QPointF& point, TouchEvent* event)
{
    View* hit = View::hitTest(point, event);
    return hit == this ? nullptr : hit;
}

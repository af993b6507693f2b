#pragma once

#include "platform/ui/View.h"

// A view that takes no touches of its own: a touch that none of its subviews takes goes to
// what lies behind it. The window's overlay level is one.
class PassThroughView : public View {
public:
    using View::View;

    View* hitTest(const QPointF& point, TouchEvent* event) override;
};

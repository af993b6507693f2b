#pragma once

#include "platform/ui/PassThroughView.h"

class Window;

// One level of a window's overlay, covering the window: modal sheets lie under popovers,
// popovers under the edit menu, and the menu under alerts, whatever order they came in.
class OverlayTier : public PassThroughView {
public:
    enum class Rank { Modal = 0, Popover = 1, Menu = 2, Alert = 3 };

    // The window's tier of that rank, made on first use.
    static View* in(Window* window, Rank rank);

    Rank rank() const { return rank_; }

private:
    OverlayTier(const QRectF& frame, Rank rank);

    Rank rank_;
};

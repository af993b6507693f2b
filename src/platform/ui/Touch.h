#pragma once

#include "platform/ui/ViewTypes.h"

#include <QPointF>

#include <memory>

class View;
class Window;

// One finger on the screen; here, the mouse with its left button down. The same object goes
// through every phase of one press, from began to ended or cancelled. Its view is the one the
// press began in, even when the mouse has left it since.
class Touch : public std::enable_shared_from_this<Touch> {
public:
    TouchPhase phase() const { return phase_; }
    // Seconds on a monotonic clock, from the input event.
    double timestamp() const { return timestamp_; }
    // Taps in quick succession at the same place: 1 for a single press, 2 for a double click.
    int tapCount() const { return tapCount_; }
    // Nil once the view is gone.
    View* view() const;
    Window* window() const;
    // Where the touch is (was, before its last move) in the view's bounds coordinates; in the
    // window's coordinates for a null view.
    QPointF locationInView(const View* view) const;
    QPointF previousLocationInView(const View* view) const;

private:
    friend class Window;

    TouchPhase phase_ = TouchPhase::Began;
    double timestamp_ = 0;
    int tapCount_ = 1;
    std::weak_ptr<View> view_;
    std::weak_ptr<View> window_;
    QPointF location_; // window coordinates
    QPointF previous_;
};

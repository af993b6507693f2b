#pragma once

#include "platform/ui/TouchSet.h"

#include <QEvent>

#include <functional>

class View;
class Window;

// The touch event of a window: one object for the window's whole life, as on the tablet, holding
// the touches of the press in progress. A handler that used a touch can mark the event handled,
// so views further along the responder chain leave it alone. The application object keeps that
// mark (it forgets it with the next user input); until it installs its hooks, the mark is kept
// here with the same rule.
class TouchEvent : public QEvent {
public:
    using MarkHook = std::function<void(const QEvent*)>;
    using HandledHook = std::function<bool(const QEvent*)>;

    TouchEvent();
    ~TouchEvent() override;

    static QEvent::Type eventType();

    double timestamp() const { return timestamp_; }
    const TouchSet& allTouches() const { return touches_; }
    TouchSet touchesForView(const View* view) const;
    TouchSet touchesForWindow(const Window* window) const;

    void markHandled();
    bool isAlreadyHandled() const;
    static void setHandledHooks(MarkHook mark, HandledHook isHandled);

private:
    friend class Window;

    void setTouches(TouchSet touches, double timestamp);
    // A new user input arrived: the mark kept here no longer holds.
    static void newInput();

    TouchSet touches_;
    double timestamp_ = 0;
};

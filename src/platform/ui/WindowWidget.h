#pragma once

#include "platform/ui/ViewWidget.h"

#include <QElapsedTimer>
#include <QTimer>

class KeyGate;
class QInputEvent;
class Window;

// The desktop window of a Window: it takes the mouse for the views and follows resizes. It paints
// at most once a frame of its screen: what changes sooner waits for the next frame, never longer.
class WindowWidget : public ViewWidget {
public:
    explicit WindowWidget(Window* window);
    // The window is going away: input is no longer passed on.
    void detachWindow();
    KeyGate* keyGate() const { return gate_; }
    // The shortest time between two paints of the window, in ms.
    int frameInterval() const;
    // Something changed that is painted with the next frame.
    bool holdsFrame() const { return frameTimer_.isActive(); }

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double timestampOf(const QInputEvent* event);
    // Whether an update asked for now waits for the next frame.
    bool holdsUpdate();
    void paintHeldUpdate();

    Window* window_;
    KeyGate* gate_;
    double lastTimestamp_ = 0;
    QElapsedTimer sinceFrame_;
    QTimer frameTimer_;
};

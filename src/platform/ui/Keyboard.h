#pragma once

#include "platform/core/Notice.h"

#include <QRectF>

// What a keyboard notice carries: the keyboard's frame in window coordinates before and after
// the change, and the animation's duration in seconds.
struct KeyboardChange {
    QRectF frameBegin;
    QRectF frameEnd;
    double animationDuration = 0;
};

// The on-screen keyboard's notices.
inline constexpr Notice<KeyboardChange> KeyboardWillShowNotification("UIKeyboardWillShowNotification");
inline constexpr Notice<KeyboardChange> KeyboardDidShowNotification("UIKeyboardDidShowNotification");
inline constexpr Notice<KeyboardChange> KeyboardWillHideNotification("UIKeyboardWillHideNotification");
inline constexpr Notice<KeyboardChange> KeyboardDidHideNotification("UIKeyboardDidHideNotification");

// A desktop has no on-screen keyboard: nothing posts these notices, the keyboard is never shown
// and covers nothing, so no layout should make room for one. Tests that exercise the screens'
// keyboard handling simulate it here.
class Keyboard {
public:
    static constexpr double kAnimationDuration = 0.25;

    static bool isShown();
    // Where the keyboard covers the window; empty while it is not shown.
    static QRectF frame();

    // Posts the will-show and did-show notices for a keyboard over the frame.
    static void simulateShow(const QRectF& frameInWindow);
    // Posts the will-hide and did-hide notices, when it is shown.
    static void simulateHide();
};

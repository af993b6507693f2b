#pragma once

#include <QLatin1String>
#include <QRectF>

// The on-screen keyboard's notices. The user info holds the keyboard's frame in window
// coordinates (QRectF) before and after the change and the animation's duration (double,
// seconds).
inline constexpr QLatin1String KeyboardWillShowNotification("UIKeyboardWillShowNotification");
inline constexpr QLatin1String KeyboardDidShowNotification("UIKeyboardDidShowNotification");
inline constexpr QLatin1String KeyboardWillHideNotification("UIKeyboardWillHideNotification");
inline constexpr QLatin1String KeyboardDidHideNotification("UIKeyboardDidHideNotification");
inline constexpr QLatin1String KeyboardFrameBeginUserInfoKey("UIKeyboardFrameBeginUserInfoKey");
inline constexpr QLatin1String KeyboardFrameEndUserInfoKey("UIKeyboardFrameEndUserInfoKey");
inline constexpr QLatin1String KeyboardAnimationDurationUserInfoKey("UIKeyboardAnimationDurationUserInfoKey");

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

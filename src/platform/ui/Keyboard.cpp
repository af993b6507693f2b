/*
 * Simulates an on-screen keyboard by keeping one frame for the whole program and posting will and
 * did notifications around each change. An empty frame means hidden.
 */
#include "platform/ui/Keyboard.h"

namespace {

QRectF& shownFrame()
{
    static QRectF frame;
    return frame;
}

KeyboardChange changeFor(const QRectF& begin, const QRectF& end)
{
    return KeyboardChange{begin, end, Keyboard::kAnimationDuration};
}

} // namespace

bool Keyboard::isShown()
{
    return !shownFrame().isEmpty();
}

QRectF Keyboard::frame()
{
    return shownFrame();
}

void Keyboard::simulateShow(const QRectF& frameInWindow)
{
    // A hidden keyboard rises from one height below its place: a frame 300 high with its top at
    // 500 begins at 800.
    const QRectF begin =
        shownFrame().isEmpty() ? frameInWindow.translated(0, frameInWindow.height()) : shownFrame();
    // Screens lay themselves out for the keyboard as it comes: it counts from the will-show on.
    shownFrame() = frameInWindow;
    KeyboardWillShowNotification.post({}, changeFor(begin, frameInWindow));
    KeyboardDidShowNotification.post({}, changeFor(begin, frameInWindow));
}

void Keyboard::simulateHide()
{
    if (shownFrame().isEmpty())
        return;
    const QRectF begin = shownFrame();
    const QRectF end = begin.translated(0, begin.height());
    KeyboardWillHideNotification.post({}, changeFor(begin, end));
    // Cleared between the two posts, so will-hide observers still find the keyboard shown and
    // did-hide observers do not.
    shownFrame() = QRectF();
    KeyboardDidHideNotification.post({}, changeFor(begin, end));
}

#include "platform/ui/Keyboard.h"

#include "platform/core/NotificationCenter.h"

namespace {

QRectF& shownFrame()
{
    static QRectF frame;
    return frame;
}

UserInfo infoFor(const QRectF& begin, const QRectF& end)
{
    UserInfo info;
    info.insert(KeyboardFrameBeginUserInfoKey, begin);
    info.insert(KeyboardFrameEndUserInfoKey, end);
    info.insert(KeyboardAnimationDurationUserInfoKey, Keyboard::kAnimationDuration);
    return info;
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
    const QRectF begin =
        shownFrame().isEmpty() ? frameInWindow.translated(0, frameInWindow.height()) : shownFrame();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Screens lay themselves out for the keyboard as it comes: it counts from the will-show on.
    shownFrame() = frameInWindow;
    center.post(KeyboardWillShowNotification, {}, infoFor(begin, frameInWindow));
    center.post(KeyboardDidShowNotification, {}, infoFor(begin, frameInWindow));
}

void Keyboard::simulateHide()
{
    if (shownFrame().isEmpty())
        return;
    const QRectF begin = shownFrame();
    const QRectF end = begin.translated(0, begin.height());
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(KeyboardWillHideNotification, {}, infoFor(begin, end));
    shownFrame() = QRectF();
    center.post(KeyboardDidHideNotification, {}, infoFor(begin, end));
}

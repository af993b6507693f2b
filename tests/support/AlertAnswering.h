#pragma once

// Finds the alert or action sheet on screen and answers it the way a user would: a real mouse
// click on the button with the title (for a sheet's cancel button, which the tablet does not
// draw, a click outside the sheet). Header-only, so only test programs that link the interface
// layer depend on it.

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <QPoint>
#include <QString>
#include <QTest>
#include <QWidget>

#include <vector>

namespace ptest {

namespace detail {

template <class T> T* findShowing(View* root)
{
    if (root == nullptr || root->isHidden())
        return nullptr;
    if (auto* found = dynamic_cast<T*>(root); found != nullptr && found->isVisible())
        return found;
    for (auto it = root->subviews().rbegin(); it != root->subviews().rend(); ++it)
        if (T* found = findShowing<T>(it->get()))
            return found;
    return nullptr;
}

template <class T> T* findShowingInWindows()
{
    for (Window* window : Window::windows())
        if (T* found = findShowing<T>(window->overlayLevel()))
            return found;
    return nullptr;
}

inline Button* buttonTitled(View* root, const QString& title)
{
    if (root == nullptr || root->isHidden())
        return nullptr;
    if (auto* button = dynamic_cast<Button*>(root);
        button != nullptr && button->titleForState(ControlStateNormal) == title)
        return button;
    for (const View::Ptr& sub : root->subviews())
        if (Button* found = buttonTitled(sub.get(), title))
            return found;
    return nullptr;
}

inline void clickInWindow(Window* window, const QPointF& point)
{
    QTest::mouseClick(window->widget(), Qt::LeftButton, {}, point.toPoint());
}

inline bool clickButton(View* root, const QString& title)
{
    if (root->window() != nullptr)
        root->window()->layoutIfNeeded();
    Button* button = buttonTitled(root, title);
    if (button == nullptr || button->window() == nullptr)
        return false;
    clickInWindow(button->window(), button->convertPointToView(button->bounds().center(), nullptr));
    return true;
}

} // namespace detail

// The alert showing now (the first of the queue), if any.
inline AlertView* showingAlert()
{
    return detail::findShowingInWindows<AlertView>();
}

inline ActionSheet* showingActionSheet()
{
    return detail::findShowingInWindows<ActionSheet>();
}

// Clicks the showing alert's button with that title; false when there is no such alert or button.
inline bool answerAlert(const QString& buttonTitle)
{
    AlertView* alert = showingAlert();
    return alert != nullptr && detail::clickButton(alert, buttonTitle);
}

// Clicks the showing sheet's button with that title; its cancel button's title clicks outside.
inline bool answerActionSheet(const QString& buttonTitle)
{
    ActionSheet* sheet = showingActionSheet();
    if (sheet == nullptr)
        return false;
    if (detail::clickButton(sheet, buttonTitle))
        return true;
    if (sheet->cancelButtonIndex() < 0 ||
        sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()) != buttonTitle)
        return false;
    PopoverController* popover = sheet->popoverController();
    Window* window = sheet->window();
    if (popover == nullptr || popover->popoverView() == nullptr || window == nullptr)
        return false;
    window->layoutIfNeeded();
    const QRectF panel = popover->popoverView()->convertRectToView(popover->popoverView()->bounds(), nullptr);
    const QRectF b = window->bounds();
    // A point that the popover's catcher takes: outside the panel and not on a pass-through bar.
    const std::vector<QPointF> candidates{{b.left() + 3, b.bottom() - 3},   {b.right() - 3, b.bottom() - 3},
                                          {b.center().x(), b.bottom() - 3}, {b.left() + 3, b.center().y()},
                                          {b.right() - 3, b.center().y()},  {b.left() + 3, b.top() + 3},
                                          {b.right() - 3, b.top() + 3}};
    for (const QPointF& p : candidates) {
        if (panel.contains(p))
            continue;
        View* hit = window->hitTest(p, nullptr);
        if (hit != nullptr && hit->isDescendantOfView(window->overlayLevel())) {
            detail::clickInWindow(window, p);
            return true;
        }
    }
    return false;
}

} // namespace ptest

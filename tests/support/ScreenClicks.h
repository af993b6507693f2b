#pragma once

// Real mouse clicks into a shown window for the screen tests, each followed by what it set off.
// Header-only, so only test programs that link the interface layer depend on it.

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QPointF>
#include <QTest>
#include <QWidget>

#include <optional>

namespace ptest {

// What an event set off: the calls it made due at once, the layout they asked for, and the calls
// that layout made due.
inline void settle(Window* window)
{
    runDueCalls();
    if (window != nullptr)
        window->layoutIfNeeded();
    runDueCalls();
}

// A point of the view (its centre unless given) in its window.
inline QPoint pointInWindow(const View& view, std::optional<QPointF> at = std::nullopt)
{
    return view.convertPointToView(at.value_or(view.bounds().center()), nullptr).toPoint();
}

// Whether a click waits for what it set off; a test that looks at the moment between the click
// and its consequences (a spinner, a tap that waits for a second one) asks for Nothing.
enum class AfterClick { Settle, Nothing };

// A left click at a point of the window, then settle().
inline void clickAt(Window& window, const QPointF& point, AfterClick after = AfterClick::Settle)
{
    QTest::mouseClick(window.widget(), Qt::LeftButton, {}, point.toPoint());
    if (after == AfterClick::Settle)
        settle(&window);
}

// A left click on the view (its centre unless given), laid out first; a test failure when the
// view is on no window, or on another one than expected.
inline void clickOn(const View* view, std::optional<QPointF> at = std::nullopt,
                    const Window* expected = nullptr, AfterClick after = AfterClick::Settle)
{
    ASSERT_NE(view, nullptr);
    Window* window = view->window();
    ASSERT_NE(window, nullptr) << "not on screen";
    if (expected != nullptr) {
        ASSERT_EQ(window, expected) << "not on screen";
    }
    window->layoutIfNeeded();
    clickAt(*window, pointInWindow(*view, at), after);
}

} // namespace ptest

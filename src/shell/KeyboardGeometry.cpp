/*
 * Remembers the keyboard's height for each orientation and derives from it how much of a view
 * stays visible and how far a scroll view must be inset. notifyOnKBWillShow fills the shared
 * heights; the lookups read them and use fixed defaults until a height is recorded.
 * visibleBottomPositionForViewWithKBUp turns the height into a distance within a view, on which
 * the bounds and inset functions build. Orientation comes from the key window, not from the
 * controller passed in.
 */
#include "shell/KeyboardGeometry.h"

#include "foundation/Log.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace {

// Zero means that no height has been recorded for that orientation.
struct KeyboardHeights {
    qreal portrait = 0;
    qreal landscape = 0;
};

KeyboardHeights& keyboardHeights()
{
    static KeyboardHeights heights;
    return heights;
}

// The orientation of the application's root screen; a window alone answers by its shape.
InterfaceOrientation applicationOrientation()
{
    Window* window = Window::keyWindow();
    if (window == nullptr)
        return InterfaceOrientation::LandscapeLeft;
    if (ViewController* root = window->rootViewController())
        return root->interfaceOrientation();
    return window->interfaceOrientation();
}

} // namespace

void KeyboardGeometry::notifyOnKBWillShow(const KeyboardChange& change)
{
    // The orientation at the time of the call picks the slot, so the height recorded for the other
    // one is kept.
    const qreal height = change.frameEnd.height();
    if (interfaceOrientationIsPortrait(applicationOrientation()))
        keyboardHeights().portrait = height;
    else
        keyboardHeights().landscape = height;
}

qreal KeyboardGeometry::keyboardHeightForController(const ViewController*)
{
    if (interfaceOrientationIsPortrait(applicationOrientation())) {
        const qreal h = keyboardHeights().portrait;
        return h != 0 ? h : kDefaultKeyboardHeightPortrait;
    }
    const qreal h = keyboardHeights().landscape;
    return h != 0 ? h : kDefaultKeyboardHeightLandscape;
}

qreal KeyboardGeometry::keyboardTopYInWindow(const ViewController*)
{
    if (interfaceOrientationIsPortrait(applicationOrientation())) {
        const qreal h = keyboardHeights().portrait;
        // Counted from a fixed height of 1024, not from the window: a recorded 264 gives 760.
        return h != 0 ? 1024 - h : 760;
    }
    const qreal h = keyboardHeights().landscape;
    return h != 0 ? 768 - h : 416;
}

qreal KeyboardGeometry::visibleBottomPositionForViewWithKBUp(const View& view,
                                                             const ViewController* controller)
{
    Window* window = view.window() != nullptr ? view.window() : Window::keyWindow();
    // The view's top in window coordinates makes the result a distance from that top: with top 64,
    // a window 1024 high and a keyboard of 264, it is 760 - 64 = 696.
    const qreal top = view.convertPointToView(QPointF(0, 0), window).y();
    const qreal screenHeight =
        window != nullptr ? window->bounds().height() : Window::defaultScreenBounds().height();
    const qreal keyboard = Keyboard::isShown() ? keyboardHeightForController(controller) : 0;
    const qreal bottom = screenHeight - keyboard;
    Log::debug([&] {
        return QStringLiteral("top: %1, bottom: %2")
            .arg(QString::number(top, 'f', 6), QString::number(bottom, 'f', 6));
    });
    return bottom - top;
}

QRectF KeyboardGeometry::visibleViewBoundsForView(const View& view, const ViewController* controller,
                                                  bool keyboardUp)
{
    QRectF bounds = view.bounds();
    if (keyboardUp)
        bounds.setHeight(visibleBottomPositionForViewWithKBUp(view, controller));
    return bounds;
}

void KeyboardGeometry::repositionScrollViewInsetsWithKeyboardUp(bool keyboardUp, ScrollView& scrollView,
                                                                const ViewController* controller)
{
    // Only the bottom inset changes. A scroll view's point (0, 0) moves with its content, so
    // subtracting the offset cancels the scrolling: a view 960 high at 64, scrolled by 100, gets
    // 796 - 100 = 696 visible above the same keyboard, hence an inset of 264.
    EdgeInsets insets = scrollView.contentInset();
    if (keyboardUp)
        insets.bottom =
            scrollView.bounds().height() -
            (visibleBottomPositionForViewWithKBUp(scrollView, controller) - scrollView.contentOffset().y());
    else
        insets.bottom = 0;
    // Never a negative inset: a view that ends above the keyboard has nothing to make room for.
    insets.bottom = std::max<double>(0, insets.bottom);
    scrollView.setContentInset(insets);
    scrollView.setScrollIndicatorInsets(insets);
    scrollView.flashScrollIndicators();
}

void KeyboardGeometry::checkTableViewControllerOffsetForTransluscentTopBar(TableViewController& controller,
                                                                           const EdgeInsets& defaultInset)
{
    NavigationController* nav = controller.navigationController();
    if (nav == nullptr || nav->navigationBar()->barStyle() != BarStyle::BlackTranslucent)
        return;
    const qreal h = nav->navigationBar()->frame().height();
    TableView* table = controller.tableView();
    // The negative origin starts the content below the bar that covers the table's top.
    table->setBounds(QRectF(0, -h, table->bounds().width(), table->bounds().height()));
    EdgeInsets insets = defaultInset;
    // Added to the default inset rather than the current one, so repeated calls do not pile up: a
    // bar of 44 and a default of 10 give 54 each time.
    insets.top += h;
    table->setContentInset(insets);
}

bool KeyboardGeometry::isSuperScrollViewDecelerating(const View& view)
{
    // Starts at the parent, so the view's own scrolling is not considered, and the nearest
    // enclosing scroll view decides alone.
    for (View* v = view.superview(); v != nullptr; v = v->superview())
        if (auto* scroll = dynamic_cast<ScrollView*>(v))
            return scroll->isDecelerating();
    return false;
}

bool KeyboardGeometry::isMenuVisible()
{
    return MenuController::sharedMenuController().isMenuVisible();
}

void KeyboardGeometry::resetKeyboardHeights()
{
    // Back to zero, so the lookups return the defaults until the next notification.
    keyboardHeights() = KeyboardHeights();
}

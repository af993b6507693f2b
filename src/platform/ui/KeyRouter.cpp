#include "platform/ui/KeyRouter.h"

#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/OverlayTier.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The order a reader meets sibling views: top to bottom, then left to right.
bool readsBefore(const View* a, const View* b)
{
    const QRectF fa = a->frame();
    const QRectF fb = b->frame();
    if (std::abs(fa.top() - fb.top()) > 4)
        return fa.top() < fb.top();
    return fa.left() < fb.left();
}

// The stops under a view in the order Tab visits them: siblings as a reader meets them, each
// after what it holds (a list after the fields of its rows). A control's own parts are no stops,
// nor is anything in the rows of a list that takes no focus (the transcript).
void collectStops(View* view, std::vector<View*>& stops)
{
    if (view->isHidden() || view->alpha() < 0.01 || !view->isUserInteractionEnabled())
        return;
    const auto* list = dynamic_cast<const TableView*>(view);
    if (dynamic_cast<const Control*>(view) == nullptr &&
        (list == nullptr || list->canBecomeFirstResponder())) {
        std::vector<View*> inside;
        inside.reserve(view->subviews().size());
        for (const std::shared_ptr<View>& sub : view->subviews())
            inside.push_back(sub.get());
        std::stable_sort(inside.begin(), inside.end(), readsBefore);
        for (View* sub : inside)
            collectStops(sub, stops);
    }
    if (view->takesTabFocus())
        stops.push_back(view);
}

// Whether what lies at the middle of the stop is the stop or inside it: a list under the results
// of a search, or under the veil of one, is not what the user sees.
bool isUncovered(Window& window, View* stop)
{
    const QPointF middle = stop->convertPointToView(stop->bounds().center(), nullptr);
    const View* hit = window.hitTest(middle, nullptr);
    return hit == nullptr || KeyRouter::isInside(hit, stop);
}

// The stops of the screen in front that the user sees.
std::vector<View*> frontStops(Window& window)
{
    std::vector<View*> stops;
    if (View* host = KeyRouter::front(window)) {
        collectStops(host, stops);
    } else {
        std::vector<View*> screens;
        for (const std::shared_ptr<View>& sub : window.subviews())
            if (sub.get() != window.overlayLevel())
                screens.push_back(sub.get());
        std::stable_sort(screens.begin(), screens.end(), readsBefore);
        for (View* screen : screens)
            collectStops(screen, stops);
    }
    stops.erase(
        std::remove_if(stops.begin(), stops.end(), [&](View* stop) { return !isUncovered(window, stop); }),
        stops.end());
    return stops;
}

// The view that stands for the first responder: a controller's view.
View* firstResponderView()
{
    Responder* first = Responder::firstResponder();
    if (auto* controller = dynamic_cast<ViewController*>(first);
        controller != nullptr && controller->isViewLoaded())
        return controller->view().get();
    return dynamic_cast<View*>(first);
}

bool takeFocus(View* stop)
{
    if (!stop->isFirstResponder() && !stop->becomeFirstResponder())
        return false;
    if (auto* list = dynamic_cast<TableView*>(stop))
        list->showKeyboardSelection();
    return true;
}

// The shown, enabled button under a view whose shortcut the key is.
Button* shortcutButton(View* view, const KeyPress& key)
{
    if (view->isHidden() || view->alpha() < 0.01 || !view->isUserInteractionEnabled())
        return nullptr;
    if (auto* button = dynamic_cast<Button*>(view))
        return button->isEnabled() && button->isShortcut(key) ? button : nullptr;
    for (const std::shared_ptr<View>& sub : view->subviews())
        if (Button* found = shortcutButton(sub.get(), key))
            return found;
    return nullptr;
}

bool isListKey(const KeyPress& key)
{
    return key.is(Qt::Key_Up) || key.is(Qt::Key_Down) || key.is(Qt::Key_Home) || key.is(Qt::Key_End);
}

} // namespace

View* KeyRouter::front(const Window& window)
{
    const View* overlay = window.overlayLevel();
    if (overlay == nullptr)
        return nullptr;
    const auto& tiers = overlay->subviews();
    for (auto tier = tiers.rbegin(); tier != tiers.rend(); ++tier) {
        const auto* rank = dynamic_cast<const OverlayTier*>(tier->get());
        // The edit menu comes and goes with the pointer; it takes no keys.
        if (rank == nullptr || rank->rank() == OverlayTier::Rank::Menu)
            continue;
        const auto& shown = rank->subviews();
        for (auto host = shown.rbegin(); host != shown.rend(); ++host)
            if (!(*host)->isHidden())
                return host->get();
    }
    return nullptr;
}

Responder* KeyRouter::entryOf(ViewController* controller)
{
    while (auto* nav = dynamic_cast<NavigationController*>(controller)) {
        if (nav->topViewController() == nullptr)
            break;
        controller = nav->topViewController();
    }
    if (controller == nullptr)
        return nullptr;
    return controller->isViewLoaded() ? static_cast<Responder*>(controller->view().get()) : controller;
}

bool KeyRouter::isInside(const View* view, const View* host)
{
    for (const View* v = view; v != nullptr; v = v->superview())
        if (v == host)
            return true;
    return false;
}

bool KeyRouter::route(Window& window, const KeyPress& key)
{
    View* host = front(window);
    // A controller that is first responder (a list that takes Delete) stands where its view is.
    Responder* first = Responder::firstResponder();
    View* at = dynamic_cast<View*>(first);
    if (auto* controller = dynamic_cast<ViewController*>(first);
        controller != nullptr && controller->isViewLoaded())
        at = controller->view().get();
    const bool firstInside = at != nullptr && at->window() == &window &&
                             (host == nullptr ? !isInside(at, window.overlayLevel()) : isInside(at, host));
    Responder* start = firstInside ? first : nullptr;
    // An arrow with nothing in front focused goes to the first list there, which shows where it
    // is first.
    if (start == nullptr && isListKey(key))
        if (TableView* list = firstList(window)) {
            const bool shown = list->indexPathForSelectedRow().has_value();
            if (takeFocus(list)) {
                if (!shown && (key.is(Qt::Key_Up) || key.is(Qt::Key_Down)))
                    return true;
                start = list;
            }
        }
    if (start == nullptr && host != nullptr)
        start = host->keyEntry();
    if (start != nullptr && start->keyPressed(key))
        return true;
    if (host == nullptr && window.shortcut(key))
        return true;
    return pressShortcut(window, key);
}

bool KeyRouter::pressShortcut(Window& window, const KeyPress& key)
{
    Button* button = nullptr;
    if (View* host = front(window)) {
        button = shortcutButton(host, key);
    } else {
        for (const std::shared_ptr<View>& sub : window.subviews())
            if (sub.get() != window.overlayLevel() && button == nullptr)
                button = shortcutButton(sub.get(), key);
    }
    if (button == nullptr)
        return false;
    const View::Ptr keep = button->shared_from_this();
    button->sendActionsForControlEvents(ControlEventTouchUpInside);
    return true;
}

bool KeyRouter::moveFocus(Window& window, bool forward)
{
    const std::vector<View*> stops = frontStops(window);
    if (stops.empty())
        return false;
    // Where the focus is now: the stop that is first responder or holds it (a list whose row
    // took a click).
    int current = -1;
    for (const View* v = firstResponderView(); v != nullptr && current < 0; v = v->superview()) {
        const auto at = std::find(stops.begin(), stops.end(), v);
        if (at != stops.end())
            current = int(at - stops.begin());
    }
    const int count = int(stops.size());
    const int step = forward ? 1 : -1;
    int index = current < 0 ? (forward ? 0 : count - 1) : current + step;
    for (int tried = 0; tried < count; ++tried, index += step) {
        View* next = stops[size_t(((index % count) + count) % count)];
        if (takeFocus(next))
            return true;
    }
    return false;
}

TableView* KeyRouter::firstList(Window& window)
{
    for (View* stop : frontStops(window))
        if (auto* list = dynamic_cast<TableView*>(stop))
            return list;
    return nullptr;
}

#include "platform/ui/KeyRouter.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/OverlayTier.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

void collectFields(View* view, std::vector<TextField*>& fields)
{
    if (view->isHidden() || view->alpha() < 0.01 || !view->isUserInteractionEnabled())
        return;
    if (auto* field = dynamic_cast<TextField*>(view); field != nullptr && field->canBecomeFirstResponder())
        fields.push_back(field);
    for (const std::shared_ptr<View>& sub : view->subviews())
        collectFields(sub.get(), fields);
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
    if (start == nullptr && host != nullptr)
        start = host->keyEntry();
    if (start != nullptr && start->keyPressed(key))
        return true;
    return host == nullptr && window.shortcut(key);
}

bool KeyRouter::moveFocus(Window& window, bool forward)
{
    View* host = front(window);
    std::vector<TextField*> fields;
    if (host != nullptr) {
        collectFields(host, fields);
    } else {
        for (const std::shared_ptr<View>& sub : window.subviews())
            if (sub.get() != window.overlayLevel())
                collectFields(sub.get(), fields);
    }
    if (fields.empty())
        return false;
    // The order a reader meets them: top to bottom, then left to right.
    std::vector<std::pair<QPointF, TextField*>> placed;
    for (TextField* field : fields)
        placed.emplace_back(field->convertPointToView(QPointF(0, 0), nullptr), field);
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
        if (std::abs(a.first.y() - b.first.y()) > 4)
            return a.first.y() < b.first.y();
        return a.first.x() < b.first.x();
    });
    const auto current = std::find_if(placed.begin(), placed.end(),
                                      [](const auto& p) { return p.second->isFirstResponder(); });
    const int count = int(placed.size());
    int index = 0;
    if (current == placed.end())
        index = forward ? 0 : count - 1;
    else
        index = (int(current - placed.begin()) + (forward ? 1 : -1) + count) % count;
    for (int tried = 0; tried < count; ++tried) {
        TextField* next = placed[size_t((index + (forward ? tried : -tried) + count * count) % count)].second;
        if (next->isFirstResponder() || next->becomeFirstResponder())
            return true;
    }
    return false;
}

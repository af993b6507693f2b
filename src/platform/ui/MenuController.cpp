/*
 * Runs the shared edit menu: it collects the commands that apply, shows them in a MenuView over
 * the target's window and runs the one tapped. setMenuVisible() leads to show() or hide(), and
 * update() rebuilds shown_ from the standard actions some responder can perform, followed by the
 * custom items. The view gets only titles and hands back an index into shown_, so the two lists
 * must keep the same order. The target view is held weakly, so the menu does not keep it alive.
 */
#include "platform/ui/MenuController.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/MenuView.h"
#include "platform/ui/OverlayTier.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

struct Standard {
    EditAction action;
    const char* title;
};

// The order here is the order in the menu.
constexpr Standard kStandard[] = {
    {EditAction::Cut, "Cut"},
    {EditAction::Copy, "Copy"},
    {EditAction::Paste, "Paste"},
    {EditAction::Select, "Select"},
    {EditAction::SelectAll, "Select All"},
    {EditAction::Delete, "Delete"},
};

// The responder along the chain from the first responder that can perform the command.
Responder* performerOf(EditAction action)
{
    for (Responder* r = Responder::firstResponder(); r != nullptr; r = r->nextResponder())
        if (r->canPerformEditAction(action))
            return r;
    return nullptr;
}

} // namespace

MenuController& MenuController::sharedMenuController()
{
    static MenuController* menu = new MenuController();
    return *menu;
}

void MenuController::setTargetRect(const QRectF& rect, View* view)
{
    targetRect_ = rect;
    targetView_ = view != nullptr ? view->weak_from_this() : std::weak_ptr<View>();
    if (visible_)
        update();
}

void MenuController::setMenuItems(std::vector<MenuItem> items)
{
    items_ = std::move(items);
    if (visible_)
        update();
}

QRectF MenuController::menuFrame() const
{
    if (!visible_ || !view_)
        return QRectF();
    return view_->convertRectToView(view_->bounds(), nullptr);
}

std::vector<QString> MenuController::shownTitles() const
{
    std::vector<QString> titles;
    if (!visible_)
        return titles;
    for (const MenuItem& item : shown_)
        titles.push_back(item.title);
    return titles;
}

void MenuController::setMenuVisible(bool visible, bool)
{
    // Cancelled even when the state already matches: asking for the menu after a touch elsewhere
    // has scheduled its hiding keeps it open.
    RunLoop::cancel(lifetime_, QStringLiteral("hide"));
    if (visible == visible_)
        return;
    if (visible)
        show();
    else
        hide();
}

void MenuController::update()
{
    shown_.clear();
    for (const Standard& s : kStandard) {
        if (Responder* performer = performerOf(s.action)) {
            const EditAction action = s.action;
            // The captured pointer is only compared until it is met in the current chain, so a
            // responder that has left the chain is not called.
            shown_.push_back({QString::fromLatin1(s.title), [performer, action] {
                                  // The chain may have changed since the menu showed.
                                  for (Responder* r = Responder::firstResponder(); r != nullptr;
                                       r = r->nextResponder())
                                      if (r == performer) {
                                          performer->performEditAction(action);
                                          return;
                                      }
                              }});
        }
    }
    for (const MenuItem& item : items_)
        shown_.push_back(item);
    if (!visible_ || !view_)
        return;
    std::vector<QString> titles;
    for (const MenuItem& item : shown_)
        titles.push_back(item.title);
    view_->setCommands(titles, [this](int index) { commandTapped(index); });
    const std::shared_ptr<View> target = targetView_.lock();
    if (target && target->window() != nullptr)
        view_->placeAt(target->convertRectToView(targetRect_, nullptr), target->window()->bounds());
}

void MenuController::show()
{
    const std::shared_ptr<View> target = targetView_.lock();
    Window* window = target ? target->window() : nullptr;
    if (window == nullptr)
        return;
    MenuControllerWillShowMenuNotification.post(this);
    // Set before update(), which returns without filling the view when there is no visible menu.
    visible_ = true;
    view_ = std::make_shared<MenuView>();
    view_->setTouchElsewhere([this] { touchedElsewhere(); });
    OverlayTier::in(window, OverlayTier::Rank::Menu)->addSubview(view_);
    update();
    // Going through hide() gives observers that got the will-show notice the will-hide and
    // did-hide notices; did-show is not posted.
    if (shown_.empty()) {
        hide();
        return;
    }
    MenuControllerDidShowMenuNotification.post(this);
}

void MenuController::hide()
{
    if (!visible_)
        return;
    MenuControllerWillHideMenuNotification.post(this);
    visible_ = false;
    // Moving out of view_ empties the member at once, while the local pointer keeps the view alive
    // until it is removed.
    if (const std::shared_ptr<MenuView> view = std::move(view_)) {
        view->setTouchElsewhere({});
        view->removeFromSuperview();
    }
    MenuControllerDidHideMenuNotification.post(this);
}

void MenuController::commandTapped(int index)
{
    if (index < 0 || index >= int(shown_.size()))
        return;
    // A copy, because the command may call setMenuItems() or setTargetRect(), and update() then
    // clears shown_.
    const std::function<void()> action = shown_[size_t(index)].action;
    if (action)
        guarded("edit menu", action);
    setMenuVisible(false, true);
}

// Uses the same key as the cancel in setMenuVisible(), which is how a new request can stop this
// hide.
void MenuController::touchedElsewhere()
{
    // The touch sees the menu as it was; it goes once the touch is handled.
    RunLoop::performLater(lifetime_, QStringLiteral("hide"), 0, [this] { hide(); });
}

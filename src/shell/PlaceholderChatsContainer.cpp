/*
 * Shows at most one chat below a toolbar, or a note when there is none. A chat or popover button
 * may arrive before the view exists: both are kept in members, and loadView puts them in place.
 * Replacing a chat takes the old one through disappearance and release before the new one is
 * adopted, placed and told it has appeared.
 */
#include "shell/PlaceholderChatsContainer.h"

#include "foundation/Log.h"
#include "foundation/Util.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/ChatControllerInterface.h"
#include "shell/UICache.h"

PlaceholderChatsContainer::PlaceholderChatsContainer()
{
    setTitle(Util::localizedString(QStringLiteral("label.chats"), QStringLiteral("Chats")));
    PelluneColorThemeChangedNotification.observe(lifetime(), {}, [this] { applyTheme(); });
}

PlaceholderChatsContainer::~PlaceholderChatsContainer()
{
    // The chat is shared and may outlive this container, so its tie to the parent is undone here.
    if (visible_)
        releaseChild(&visible_->viewController());
}

void PlaceholderChatsContainer::loadView()
{
    auto root = std::make_shared<View>(Window::defaultScreenBounds());
    root->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    toolbar_ = std::make_shared<Toolbar>(QRectF(0, 0, root->bounds().width(), Toolbar::kHeight));
    toolbar_->setAutoresizingMask(FlexibleWidth | FlexibleBottomMargin);
    root->addSubview(toolbar_);
    emptyNote_ =
        std::make_shared<Label>(QRectF(0, root->bounds().height() / 2 - 15, root->bounds().width(), 30));
    emptyNote_->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin | FlexibleBottomMargin);
    emptyNote_->setText(
        Util::localizedString(QStringLiteral("label.no.chat"), QStringLiteral("No chat open")));
    emptyNote_->setFont(UICache::systemFontOfSize(17));
    emptyNote_->setTextAlignment(TextAlignment::Center);
    emptyNote_->setBackgroundColor(Color::clearColor());
    root->addSubview(emptyNote_);
    // The view must be set before the calls below: applyTheme returns early while no view is
    // loaded, and placeChat reads the view's bounds.
    setView(root);
    applyTheme();
    updateToolbar();
    placeChat();
}

void PlaceholderChatsContainer::applyTheme()
{
    if (!isViewLoaded())
        return;
    const auto theme = BackgroundsAndColors::instance();
    view()->setBackgroundColor(theme->groupTableBackgroundColor);
    emptyNote_->setTextColor(theme->tableTextColor);
    if (!theme->barTintColor.isNull())
        toolbar_->setTintColor(theme->barTintColor);
}

void PlaceholderChatsContainer::showPopoverButtonItem(const std::shared_ptr<BarButtonItem>& item)
{
    popoverItem_ = item;
    updateToolbar();
}

void PlaceholderChatsContainer::removePopoverButtonItem()
{
    if (!popoverItem_)
        return;
    popoverItem_.reset();
    updateToolbar();
}

void PlaceholderChatsContainer::updateToolbar()
{
    // Before loadView there is no toolbar; popoverItem_ keeps the button until loadView calls this
    // again.
    if (!toolbar_)
        return;
    Toolbar::Items items;
    if (popoverItem_)
        items.push_back(popoverItem_);
    items.push_back(BarButtonItem::flexibleSpace());
    toolbar_->setItems(items);
}

void PlaceholderChatsContainer::showChatController(const std::shared_ptr<ChatControllerInterface>& controller,
                                                   ViewController*)
{
    // Showing the current chat again, or null when none is open, changes nothing and sends no
    // appearance calls.
    if (controller == visible_)
        return;
    // Read once before the swap, so the begin and end calls stay paired for both the old and the
    // new chat.
    const bool showing = isShowing();
    if (visible_) {
        ViewController& old = visible_->viewController();
        if (showing)
            old.beginAppearanceTransition(false, false);
        if (old.isViewLoaded())
            old.view()->removeFromSuperview();
        // `old` refers to an object held through visible_, so visible_ is replaced only after the
        // last use of it.
        releaseChild(&old);
        if (showing)
            old.endAppearanceTransition();
    }
    visible_ = controller;
    if (visible_)
        adoptChild(this, &visible_->viewController());
    // The new chat is already adopted; loadView will place it when the view is made.
    if (!isViewLoaded())
        return;
    if (showing && visible_)
        visible_->viewController().beginAppearanceTransition(true, false);
    placeChat();
    if (showing && visible_)
        visible_->viewController().endAppearanceTransition();
}

void PlaceholderChatsContainer::placeChat()
{
    emptyNote_->setHidden(visible_ != nullptr);
    if (!visible_)
        return;
    const std::shared_ptr<View>& chat = visible_->viewController().view();
    const QRectF b = view()->bounds();
    chat->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // The chat fills the area under the toolbar; a view shorter than the toolbar gives height 0
    // rather than a negative one.
    chat->setFrame(QRectF(0, Toolbar::kHeight, b.width(), std::max<qreal>(0, b.height() - Toolbar::kHeight)));
    view()->insertSubviewBelow(chat, toolbar_.get());
}

// Only the current chat is reported, and an empty list when none is open.
std::vector<ViewController*> PlaceholderChatsContainer::shownChildViewControllers() const
{
    if (!visible_)
        return {};
    return {&visible_->viewController()};
}

void PlaceholderChatsContainer::launchPopoverFromAccountsBarButtonItem(BarButtonItem*)
{
    Log::info(QStringLiteral("no account online; the accounts popover comes with the chat screens"));
}

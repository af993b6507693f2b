/*
 * Runs the main pane: one chat in a panel on the left, the chat list under its own toolbar on the
 * right. A change of chat goes through showChatWindow, which swaps the panel's content, the
 * heading and the chat's toolbar, and current_ records what is shown. Toolbar actions, typed keys
 * and wallpaper changes act on that chat. The columns are placed again from the pane's width at
 * each layout pass. Sheets and popovers stay in members, so that a second press finds the one
 * already open and the notice that another is opening can close it.
 */
#include "chat/ChatsContainerController.h"

#include "chat/BorderView.h"
#include "chat/BubbleTableView.h"
#include "chat/ChatController.h"
#include "chat/ChatHeadingView.h"
#include "chat/ChatListColumn.h"
#include "chat/AlphaInput.h"
#include "chat/ChatView.h"
#include "chat/MultiChatController.h"
#include "chat/NewChatController.h"
#include "contacts/BuddyInfoController.h"
#include "contacts/BuddyListController.h"

#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/Account.h"
#include "model/ChatStream.h"
#include "model/GroupChat.h"
#include "model/GroupChatAccount.h"
#include "model/User.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/media/ImagePickerController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/KeyRouter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/SplitCornersView.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "rooms/GroupChatInfoController.h"
#include "screenkit/Navigator.h"
#include "settings/ChatWallpaperChoice.h"
#include "settings/SettingsController.h"
#include "shell/ActionSheetLauncher.h"
#include "shell/Alerts.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/ContactScreensPort.h"
#include "shell/EditScreenCloser.h"
#include "shell/ImageHelpers.h"
#include "shell/KeyboardGeometry.h"
#include "shell/PelluneNavigationController.h"
#include "shell/PopoverControllerPelluneCategory.h"
#include "shell/PopoveredNav.h"
#include "shell/ScreenParts.h"
#include "shell/UICache.h"

#include <QEvent>
#include <QWidget>

namespace {

// The picture is fitted into a square of kButtonImageSide with its proportions kept. A null
// picture is handed back unscaled.
Image barImage(const char* name)
{
    const QSizeF side(ChatsContainerController::kButtonImageSide, ChatsContainerController::kButtonImageSide);
    const Image image = Image::named(QLatin1String(name));
    return image.isNull() ? image : ImageHelpers::imageSizedWhileKeepingAspectRatio(image, side);
}

// Null counts as closed, so a member that was never filled can be passed as it is.
bool isOpen(const ActionSheet* sheet)
{
    return sheet != nullptr && sheet->isVisible();
}

bool isOpen(const PopoverController* popover)
{
    return popover != nullptr && popover->isPopoverVisible();
}

// Compares which object it is, not its contents. The candidate is wrapped as a NotificationObject
// so that both sides are identities of the same kind.
template <class T> bool isObject(const Notification& notification, const std::shared_ptr<T>& candidate)
{
    return notification.object().identity() == NotificationObject(candidate.get()).identity();
}

// Leaves a line in the log for an action that had nothing to act on; the callers then drop the
// request.
void comesLater(const QString& what)
{
    Log::info(what);
}

} // namespace

// Tells the pane when the top-level window it sits in becomes active or is restored: the chat on
// screen is then being read.
class ChatsContainerController::WindowWatch : public QObject {
public:
    // The watch is a child of the window, so Qt deletes it along with the window if the pane has
    // not done so before.
    WindowWatch(QWidget* window, ChatsContainerController& pane) : QObject(window), pane_(pane.lifetime())
    {
        // The pane must already be owned by a shared_ptr here. In its constructor weak_from_this
        // would be empty, and no activation would ever be passed on.
        const std::weak_ptr<ViewController> weak = pane.weak_from_this();
        notify_ = [weak] {
            if (auto shown = std::static_pointer_cast<ChatsContainerController>(weak.lock()))
                shown->onWindowActivated();
        };
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event arrives in the middle of the window's change of state, so the pane is told
        // from the run loop, after the event has been handled.
        if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange)
            RunLoop::performLater(pane_, QStringLiteral("windowActivated"), 0, notify_);
        // The base class answers false, so the window still gets the event itself.
        return QObject::eventFilter(watched, event);
    }

private:
    Owner pane_;
    std::function<void()> notify_;
};

// Makes the parts that last as long as the pane and subscribes to the notices. The view must not
// be asked for in here: loadView needs weak_from_this, which is empty until the pane has been
// constructed and is owned.
ChatsContainerController::ChatsContainerController(std::shared_ptr<Navigator> navigator)
    : navigator_(std::move(navigator))
{
    InstanceCount::created("ChatsContainerController");
    toolbar_ = std::make_shared<Toolbar>(QRectF());
    chatPanelView_ = std::make_shared<BorderView>(nullptr, true);
    chatPanelView_->setShowSideBorder(true);

    // The button actions and notice handlers below capture a plain this; the owner passed with
    // them ties them to the pane's lifetime.
    const Owner owner(lifetime());
    accountsItem_ = std::make_shared<BarButtonItem>(
        barImage("tab_accounts.png"), BarButtonItemStyle::Plain,
        [this](BarButtonItem* sender) { popoverAccounts(sender); }, owner);
    settingsItem_ = std::make_shared<BarButtonItem>(
        barImage("tab_settings.png"), BarButtonItemStyle::Plain,
        [this](BarButtonItem* sender) { popoverSettings(sender); }, owner);
    composeItem_ = std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Compose, [this](BarButtonItem* sender) { composeNewChat(sender); }, owner);
    manageChatItem_ = std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Action, [this](BarButtonItem* sender) { manageChat(sender); }, owner);
    attachItem_ = std::make_shared<BarButtonItem>(
        Image::named(QStringLiteral("tb_attach.png")), BarButtonItemStyle::Plain,
        [this](BarButtonItem* sender) { attachToChat(sender); }, owner);
    // Made as the tablet makes them, placed on no toolbar.
    sendPhotoItem_ = std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Camera, [this](BarButtonItem* sender) { sendPhoto(sender); }, owner);
    voiceNoteItem_ = std::make_shared<BarButtonItem>(
        Image::named(QStringLiteral("btn_mic.png")), BarButtonItemStyle::Plain,
        [this](BarButtonItem* sender) { sendVoiceNote(sender); }, owner);

    accountsItem_->setToolTip(localized("tooltip.accounts", "Accounts"));
    settingsItem_->setToolTip(localized("tooltip.settings", "Settings"));
    composeItem_->setToolTip(localized("tooltip.compose", "New Chat"));
    manageChatItem_->setToolTip(localized("tooltip.manage.chat", "End or Email This Chat"));
    attachItem_->setToolTip(localized("tooltip.attach", "Send a Photo or Voice Note"));
    // The keys a desktop user looks for; the tooltips name them.
    accountsItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    settingsItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    composeItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    manageChatItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    attachItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));

    noChatsLabel_ = std::make_shared<Label>(QRectF());
    // Starts invisible; onNumberOfChatsChanged decides when it is seen.
    noChatsLabel_->setAlpha(0);
    noChatsLabel_->setFont(UICache::boldSystemFontOfSize(18));
    noChatsLabel_->setTextColor(UICache::colorWithRed(0.298f, 0.337f, 0.424f, 1));
    noChatsLabel_->setTextAlignment(TextAlignment::Center);
    noChatsLabel_->setShadowColor(Color::whiteColor());
    noChatsLabel_->setShadowOffset(QSizeF(0, 1));
    noChatsLabel_->setBackgroundColor(Color::clearColor());
    noChatsLabel_->setText(localized("label.no.active.chats", "No Active Chats"));

    // The leading flexible space pushes these three to the right end. The attach and manage
    // buttons go on the chat's toolbar instead, in updateChatToolbar, as they need a chat to act
    // on.
    toolbar_->setItems({BarButtonItem::flexibleSpace(), composeItem_, BarButtonItem::fixedSpace(20),
                        settingsItem_, BarButtonItem::fixedSpace(20), accountsItem_});

    const std::pair<Notice<KeyboardChange>, PopoveredNav::KeyboardNotice> notices[] = {
        {KeyboardWillHideNotification, PopoveredNav::KeyboardNotice::WillHide},
        {KeyboardWillShowNotification, PopoveredNav::KeyboardNotice::WillShow},
        {KeyboardDidHideNotification, PopoveredNav::KeyboardNotice::DidHide},
        {KeyboardDidShowNotification, PopoveredNav::KeyboardNotice::DidShow},
    };
    for (const auto& [keyboardNotice, notice] : notices) {
        // The kind travels as an int, captured by value because it is local to the loop;
        // onKeyboardNotice turns it back into the enum.
        const int which = int(notice);
        keyboardNotice.observe(
            owner, {}, [this, which](const KeyboardChange& change) { onKeyboardNotice(change, which); });
    }
    NumberOfChatsChangeNotification.observe(owner, {}, [this] { onNumberOfChatsChanged(); });
    PellunePopoverLaunchingNotification.observe(owner, {},
                                                [this](const Notification& n) { onPopoverLaunching(n); });
    ChatWallpaperChangedNotification.observe(owner, {}, [this] { onWallpaperChanged(); });
    // A solid wallpaper without a colour of its own shows the theme's, and so do its balloons.
    PelluneColorThemeChangedNotification.observe(owner, {}, [this] {
        onWallpaperChanged();
        if (current_ && current_->chatView())
            current_->chatView()->bubble()->reloadData();
    });
}

// Nothing is animated in here, as the pane is gone before an animation could end.
ChatsContainerController::~ChatsContainerController()
{
    for (ActionSheet* sheet :
         {composeActionSheet_.get(), manageActionSheet_.get(), sendPhotoActionSheet_.get()}) {
        // Its choices act on this pane: it goes with it.
        if (sheet != nullptr && sheet->isVisible())
            sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    }
    for (PopoverController* popover :
         {acctsPopover_.get(), settingsPopover_.get(), buddyInfoPopover_.get(), voiceNotePopover_.get()}) {
        if (isOpen(popover))
            popover->dismissPopover(false);
    }
    if (current_)
        releaseChild(current_.get());
    // The window can outlive the pane and, as the watch's parent, would keep the watch and its
    // event filter. Deleting it here ends both.
    delete windowWatch_.data();
    InstanceCount::destroyed("ChatsContainerController");
}

// ---- the view

void ChatsContainerController::loadView()
{
    UIViewPelluneController::loadView();
    // The columns are placed again at every size, so the chat pane keeps its room first.
    const std::shared_ptr<View> plain = view();
    // The plain view of the base class serves as the pattern: its frame, resizing mask and
    // background pass to a LayoutView, which takes its place because it can call back at each
    // layout pass.
    auto pane = std::make_shared<LayoutView>(plain->frame());
    pane->setAutoresizingMask(plain->autoresizingMask());
    pane->setBackgroundColor(plain->backgroundColor());
    // The handler must hold the pane weakly. A shared pointer would close a circle from pane to
    // view to handler and back, and the pane would never be destroyed.
    std::weak_ptr<ViewController> weak = weak_from_this();
    pane->setLayoutHandler([weak] {
        if (const auto self = std::static_pointer_cast<ChatsContainerController>(weak.lock()))
            self->layoutColumns();
    });
    setView(pane);
    // A list given before the view was loaded gets its place here, since setChatListController
    // just keeps it until then. Without a list an empty textured view holds the column.
    if (!chatListView_) {
        chatListView_ = chatList_ ? chatList_->view() : std::make_shared<View>(QRectF());
        if (!chatList_)
            chatListView_->setBackgroundColor(SystemColors::scrollViewTexturedBackgroundColor());
    }
}

void ChatsContainerController::viewDidLoad()
{
    View& pane = *view();
    const QRectF b = pane.bounds();
    toolbar_->sizeToFit();
    // These frames are starting values for the full list width. The layoutColumns call further
    // down sets them again for the width the pane really has.
    toolbar_->setFrame(QRectF(b.right() - kChatListWidth, 0, kChatListWidth, toolbar_->frame().height()));
    toolbar_->setAutoresizingMask(FlexibleLeftMargin | FlexibleBottomMargin);
    const qreal toolbarBottom = toolbar_->frame().bottom();
    chatListView_->setFrame(
        QRectF(b.right() - kChatListWidth, toolbarBottom, kChatListWidth, b.height() - toolbarBottom));
    chatListView_->setAutoresizingMask(FlexibleLeftMargin | FlexibleHeight);
    chatPanelView_->setFrame(QRectF(0, 0, b.right() - kChatListWidth, b.height()));
    chatPanelView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    pane.addSubview(toolbar_);
    pane.addSubview(chatListView_);
    pane.addSubview(chatPanelView_);

    noChatsLabel_->setFrame(QRectF(b.right() - kChatListWidth, toolbarBottom, kChatListWidth, 51));
    noChatsLabel_->setAutoresizingMask(FlexibleLeftMargin | FlexibleBottomMargin);
    pane.addSubview(noChatsLabel_);
    pane.bringSubviewToFront(noChatsLabel_.get());
    pane.setBackgroundColor(SystemColors::scrollViewTexturedBackgroundColor());

    // Both ends of the line between the panel and the column look round.
    constexpr qreal r = 5;
    const qreal panelRight = chatPanelView_->frame().right();
    // Emptied first, so that after a second load layoutColumns does not go on moving pieces that
    // belong to the earlier view.
    cornerViews_.clear();
    for (const auto position : {SplitCornersView::Position::Top, SplitCornersView::Position::Bottom}) {
        auto corner = std::make_shared<SplitCornersView>(QRectF(0, 0, 10, 10));
        corner->setCornerBackgroundColor(Color::blackColor());
        corner->setCornerRadius(r);
        corner->setCornersPosition(position);
        const bool top = position == SplitCornersView::Position::Top;
        corner->setAutoresizingMask(FlexibleLeftMargin | (top ? FlexibleBottomMargin : FlexibleTopMargin));
        // With r = 5 each piece is 11 wide and 5 high and starts 5 left of the panel's edge. The
        // divider, 1 wide at that edge, so runs through its middle, with 5 on either side.
        corner->setFrame(QRectF(panelRight - r, top ? 0 : b.height() - r, 2 * r + 1, r));
        cornerViews_.push_back(corner);
    }
    divider_ = std::make_shared<View>(QRectF(panelRight, 0, 1, b.height()));
    divider_->setBackgroundColor(Color::blackColor());
    divider_->setAutoresizingMask(FlexibleLeftMargin | FlexibleHeight);

    pane.addSubview(chatPanelView_);
    // Added after the panel, so that the corners and then the divider lie over its edge.
    for (const auto& corner : cornerViews_)
        pane.addSubview(corner);
    pane.addSubview(divider_);
    // Has to come after divider_ is made, because layoutColumns does nothing while one of its
    // parts is missing.
    layoutColumns();
    chatPanelView_->forceInitialize();
    // When showChatWindow itself caused this load, current_ is still the old value, null at first.
    // The blank view then goes into the panel, and the outer call replaces it with the chat it was
    // given.
    if (!current_)
        showChatWindow(nullptr, nullptr);
    // Sets the label once by hand, as a count notice may have come earlier or may not come for a
    // while.
    onNumberOfChatsChanged();
}

// The chat keeps 510 while the list gives way, down to kNarrowChatListWidth; below that the chat
// gets narrower. A pane of 800 leaves 290 for the list, used if it lies between the two limits. A
// pane of 500 leaves -10, so the narrow width is taken.
qreal ChatsContainerController::chatListWidth(qreal paneWidth)
{
    // A narrow window takes its room from the list before the chat.
    return std::min(kChatListWidth, std::max(kNarrowChatListWidth, paneWidth - 510));
}

void ChatsContainerController::layoutColumns()
{
    // The layout handler is in place from loadView on, but the divider is made in viewDidLoad. A
    // pass between the two has nothing complete to place and is skipped.
    if (!toolbar_ || !chatListView_ || !chatPanelView_ || !divider_)
        return;
    const QRectF b = view()->bounds();
    const qreal w = chatListWidth(b.width());
    const qreal left = b.right() - w;
    toolbar_->setFrame(QRectF(left, 0, w, toolbar_->frame().height()));
    const qreal toolbarBottom = toolbar_->frame().bottom();
    // A pane lower than the toolbar would give a negative height: 30 less a toolbar of 44 is -14,
    // which becomes 0.
    chatListView_->setFrame(QRectF(left, toolbarBottom, w, std::max<qreal>(0, b.height() - toolbarBottom)));
    chatPanelView_->setFrame(QRectF(0, 0, left, b.height()));
    noChatsLabel_->setFrame(QRectF(left, toolbarBottom, w, noChatsLabel_->frame().height()));
    for (const auto& corner : cornerViews_) {
        QRectF f = corner->frame();
        // The height of a corner piece equals the radius given in viewDidLoad, so this repeats the
        // offset used there. With the list starting at 700, the piece starts at 695.
        f.moveLeft(left - f.height());
        corner->setFrame(f);
    }
    divider_->setFrame(QRectF(left, 0, 1, b.height()));
    // The heading takes what the chat's toolbar has left at this width, so its buttons stay on it.
    if (heading_) {
        // The panel was just resized, so it is laid out now; otherwise the heading would be
        // measured against the toolbar's old width.
        chatPanelView_->layoutIfNeeded();
        const QSizeF size = heading_->sizeThatFits(chatToolbar()->bounds().size());
        // An unchanged size is left alone, so that a pass which alters nothing does not ask for
        // another one.
        if (size != heading_->frame().size()) {
            heading_->setFrame(QRectF(heading_->frame().topLeft(), size));
            chatToolbar()->setNeedsLayout();
        }
    }
}

Toolbar* ChatsContainerController::chatToolbar() const
{
    return chatPanelView_->navView();
}

View* ChatsContainerController::multiChatViewIncludingBars()
{
    // Called for its effect: chatListView_ is null until loadView has run.
    view();
    return chatListView_.get();
}

std::vector<ViewController*> ChatsContainerController::shownChildViewControllers() const
{
    // The pointers are borrowed and good for as long as chatList_ and current_ hold their
    // controllers. The account list is left out, since it is shown in a popover and not in the
    // pane.
    std::vector<ViewController*> shown;
    if (chatList_)
        shown.push_back(chatList_.get());
    if (current_)
        shown.push_back(current_.get());
    return shown;
}

void ChatsContainerController::setChatListController(const std::shared_ptr<ViewController>& list)
{
    // Setting the same list again must not release and adopt it once more, nor swap its view with
    // itself.
    if (list == chatList_)
        return;
    if (chatList_)
        releaseChild(chatList_.get());
    chatList_ = list;
    if (chatList_)
        adoptChild(this, chatList_.get());
    if (!isViewLoaded())
        return;
    // The list's view takes the column's place.
    const std::shared_ptr<View> old = chatListView_;
    // The old view is kept until the new one has taken over its frame and its place in the
    // stacking order. Inserted directly above the old one, the new view stays below the label for
    // no chats, which would be covered if it were added on top.
    chatListView_ = chatList_ ? chatList_->view() : std::make_shared<View>(QRectF());
    chatListView_->setFrame(old->frame());
    chatListView_->setAutoresizingMask(FlexibleLeftMargin | FlexibleHeight);
    view()->insertSubviewAbove(chatListView_, old.get());
    old->removeFromSuperview();
}

void ChatsContainerController::setAccountListController(const std::shared_ptr<ViewController>& list)
{
    // Nothing on screen changes here. The next popoverAccounts compares this list with the root of
    // its navigation and makes a new navigation if they differ.
    accountList_ = list;
}

// ---- the window shown

void ChatsContainerController::showChatController(const std::shared_ptr<ChatControllerInterface>& controller,
                                                  ViewController* from)
{
    // Null passes on to showChatWindow and blanks the panel. A controller that is not a
    // ChatController is logged, and the chat on screen stays.
    const auto window = std::dynamic_pointer_cast<ChatController>(controller);
    if (controller && !window) {
        Log::error([&] {
            return QStringLiteral("not a chat window, not shown: %1")
                .arg(controller->chatStream()->chatKey());
        });
        return;
    }
    showChatWindow(window, from);
}

std::shared_ptr<ChatControllerInterface> ChatsContainerController::visibleChatController() const
{
    return current_;
}

void ChatsContainerController::showChatWindow(const std::shared_ptr<ChatController>& controller,
                                              ViewController* from)
{
    view();
    // The wrapped view is tested as well as the controller. At the first call with null both
    // controllers are equal, yet the panel is still empty and needs its blank view.
    if (chatPanelView_->wrappedView() && controller == current_)
        return;
    // The panel fades from how it looks now to the new window.
    chatPanelView_->layer().addFadeTransition(kFadeSeconds, AnimationCurve::Linear,
                                              QStringLiteral("transition"));
    // current_ changes before the old window hears that it is going, so whatever it calls from
    // there on already finds the new window in place.
    const std::shared_ptr<ChatController> old = std::exchange(current_, controller);
    if (old) {
        // The old window is told that it disappears just while the pane itself is showing. Begin
        // and end follow directly on each other because the change is not animated for the window;
        // the fade belongs to the panel.
        if (isShowing()) {
            old->beginAppearanceTransition(false, false);
            old->endAppearanceTransition();
        }
        releaseChild(old.get());
    }
    // The heading was made for the old chat's stream and cannot be reused. While it is null, a
    // layout pass in between leaves the heading alone.
    heading_.reset();
    headingItem_.reset();
    if (current_) {
        heading_ = std::make_shared<ChatHeadingView>(current_->chatStream());
        // Measured against the toolbar's present size; layoutColumns measures it again when the
        // width changes.
        const QSizeF size = heading_->sizeThatFits(chatToolbar()->bounds().size());
        heading_->setFrame(QRectF(QPointF(0, 0), size));
        // An action holding its own heading by a shared pointer would keep that heading alive for
        // good. If the heading has gone, showBuddyInfo gets null and returns.
        const std::weak_ptr<ChatHeadingView> heading = heading_;
        heading_->addAction(ControlEventTouchUpInside,
                            std::function<void()>([this, heading] { showBuddyInfo(heading.lock().get()); }),
                            Owner(lifetime()));
        headingItem_ = std::make_shared<BarButtonItem>(heading_);
        // The parent is set before the window's view is asked for, which may load it.
        adoptChild(this, current_.get());
        const std::shared_ptr<View>& chatView = current_->view();
        chatPanelView_->setWrappedView(chatView);
        chatView->setClipsToBounds(true);
        // Laid out before the appearance calls, so that the window has its size in the panel when
        // it is told that it appears.
        chatPanelView_->layoutIfNeeded();
        if (isShowing()) {
            current_->beginAppearanceTransition(true, false);
            current_->endAppearanceTransition();
        }
    } else {
        auto blank = std::make_shared<View>(QRectF());
        blank->setBackgroundColor(SystemColors::scrollViewTexturedBackgroundColor());
        chatPanelView_->setWrappedView(blank);
        // The layout gives the blank view its size before the chat background is added to it.
        chatPanelView_->layoutIfNeeded();
        ChatController::addBackgroundView(*blank);
    }
    // Comes after current_ and headingItem_ are both set, as the toolbar is built from them.
    updateChatToolbar();
    // Keys typed on at once (after the Return or click that chose the chat, or a Ctrl+Tab) are
    // for the chat shown now: they wait until its input has them, Return included.
    holdKeysForShownChat();
    // A chat chosen in the buddy-list popover of portrait closes that popover.
    if (from != nullptr)
        PopoverControllerPelluneCategory::closePopoverForContentViewController(*from);
    // The pane may have come into a window since the last look. If the watch is already on that
    // window, the call does nothing.
    watchWindow();
}

// The items are built afresh from popoverItem_, current_ and headingItem_, so callers change those
// first. Without a chat just the popover button, if there is one, and a flexible space remain.
void ChatsContainerController::updateChatToolbar()
{
    Toolbar::Items items;
    if (popoverItem_)
        items.push_back(popoverItem_);
    if (current_) {
        items.push_back(headingItem_);
        items.push_back(BarButtonItem::flexibleSpace());
        items.push_back(attachItem_);
        items.push_back(BarButtonItem::fixedSpace(20));
        items.push_back(manageChatItem_);
    } else {
        items.push_back(BarButtonItem::flexibleSpace());
    }
    chatToolbar()->setItems(items);
}

bool ChatsContainerController::isVisibleViewController(const ViewController* controller)
{
    // An unloaded view cannot be on screen, and asking for it would load it, so the question is
    // settled before view() is called.
    if (controller == nullptr || !controller->isViewLoaded() || !isViewLoaded())
        return false;
    // view() is not const because it can load the view; the check above has made sure that it is
    // loaded already.
    View* shown = const_cast<ViewController*>(controller)->view().get();
    // The pane's own controller counts as visible too. What counts is the place in the view tree,
    // so a view covered by another one is still answered with true.
    return shown == view().get() || shown->isDescendantOfView(view().get());
}

void ChatsContainerController::showPopoverButtonItem(const std::shared_ptr<BarButtonItem>& item)
{
    // Kept before the view is loaded, because loading can build the chat's toolbar, which then
    // already has the button.
    popoverItem_ = item;
    view();
    updateChatToolbar();
}

void ChatsContainerController::removePopoverButtonItem()
{
    if (!popoverItem_)
        return;
    popoverItem_.reset();
    updateChatToolbar();
}

// ---- the window the pane sits in

void ChatsContainerController::watchWindow()
{
    Window* window = isViewLoaded() ? view()->window() : nullptr;
    QWidget* top = window != nullptr ? window->widget() : nullptr;
    // Nothing is done without a window or when the watch already has this window as parent. In a
    // pane moved to another window the parents differ, so the old watch is deleted and a new one
    // made.
    if (top == nullptr || (windowWatch_ && windowWatch_->parent() == top))
        return;
    delete windowWatch_.data();
    windowWatch_ = new WindowWatch(top, *this);
}

void ChatsContainerController::installShortcuts()
{
    Window* window = isViewLoaded() ? view()->window() : nullptr;
    if (window == nullptr)
        return;
    // The window can outlive the pane, so its handler holds the pane weakly and answers that the
    // key was not used once the pane is gone.
    const std::weak_ptr<ViewController> weak = weak_from_this();
    window->setShortcutHandler([weak](const KeyPress& key) {
        const auto self = std::static_pointer_cast<ChatsContainerController>(weak.lock());
        return self != nullptr && self->shortcut(key);
    });
}

// Tries typed text, then the scrolling keys, the switch between chats and last the buddy search.
// The answer says whether the key was used; false leaves it to others.
bool ChatsContainerController::shortcut(const KeyPress& key)
{
    // Typing that no field took goes to the chat shown, as it does once its input was clicked:
    // the first character opens the input whatever state it is in.
    const bool typed = !key.text.isEmpty() && key.text.at(0).isPrint() &&
                       (key.modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier;
    // Shift with A gives a printable text and no other modifier, so it counts as typed. Ctrl+F is
    // ruled out by Control, and a carriage return by not being printable.
    if (typed && current_ && current_->isVisibleChat()) {
        if (ChatView* view = current_->chatView()) {
            // Enabled before the input is fetched and typed into, since a disabled input is not
            // ready for text.
            if (!view->isTextInputEnabled())
                view->enableTextInput();
            AlphaInput* input = view->input();
            // With no input the key is not lost: it falls through to the tests below.
            if (input != nullptr) {
                // After a draft kept from before, not in front of it; the keys behind this one
                // (Return too) reach the input itself.
                input->typeIn(key.text);
                return true;
            }
        }
    }
    // The page keys scroll the chat shown while nothing has the keys.
    if ((key.is(Qt::Key_PageUp) || key.is(Qt::Key_PageDown) || key.is(Qt::Key_Home, Qt::ControlModifier) ||
         key.is(Qt::Key_End, Qt::ControlModifier)) &&
        current_ && current_->isVisibleChat())
        return current_->keyPressed(key);
    // 1 stands for the next chat, -1 for the one before, 0 for a key that does not switch. Shift
    // with Tab can arrive from Qt as Key_Backtab or as Key_Tab with Shift, so both are accepted.
    int step = 0;
    if (key.is(Qt::Key_Tab, Qt::ControlModifier) || key.is(Qt::Key_PageDown, Qt::ControlModifier))
        step = 1;
    else if (key.is(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier) ||
             key.is(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier) ||
             key.is(Qt::Key_PageUp, Qt::ControlModifier))
        step = -1;
    if (step != 0) {
        // The step is left to the chat list, which holds the chats. A list of another type cannot
        // switch, and the key then counts as unused.
        auto* list = dynamic_cast<MultiChatController*>(chatList_.get());
        if (list == nullptr)
            return false;
        // What is typed on at once waits for the chat switched to (showChatWindow).
        return list->switchChat(step);
    }
    if (key.is(Qt::Key_F, Qt::ControlModifier)) {
        // The port may not be installed, and its list may be missing or of another type. In each
        // case buddies is null and the key is reported as unused.
        ContactScreensPort* contacts = ContactScreensPort::current();
        const auto buddies =
            contacts != nullptr
                ? std::dynamic_pointer_cast<BuddyListController>(contacts->buddyListController())
                : nullptr;
        return buddies != nullptr && buddies->focusSearchField();
    }
    return false;
}

bool ChatsContainerController::keysReachShownChat() const
{
    // Keys for a sheet, popover or alert in front are theirs at once.
    Window* window = current_ && current_->isViewLoaded() ? current_->view()->window() : nullptr;
    // True ends the wait. It is also the answer when there is nothing to wait for, with no chat or
    // a chat whose view is in no window; otherwise the keys would be held without end.
    return !current_ || window == nullptr || KeyRouter::front(*window) != nullptr ||
           current_->isReadyForKeys();
}

void ChatsContainerController::holdKeysForShownChat()
{
    Window* window = isViewLoaded() ? view()->window() : nullptr;
    if (window == nullptr || !current_)
        return;
    // The test reads current_ whenever it is asked, so a wait begun for one chat carries over to
    // the next if the chat is switched meanwhile. A pane that is gone answers true, so the window
    // lets the keys go.
    const std::weak_ptr<ViewController> weak = weak_from_this();
    window->holdKeys([weak] {
        const auto self = std::static_pointer_cast<ChatsContainerController>(weak.lock());
        return self == nullptr || self->keysReachShownChat();
    });
}

void ChatsContainerController::onWindowActivated()
{
    // The events behind this come when the window loses activation or is minimised too, so
    // isVisibleChat decides whether the messages count as read.
    if (current_ && current_->isVisibleChat())
        current_->chatStream()->markRead();
}

// ---- the column toolbar

std::shared_ptr<ActionSheet> ChatsContainerController::newSheet()
{
    // There is no title and no delegate, since the buttons carry their own actions. The cast gives
    // the null a type, which settles the constructor that is meant.
    return std::make_shared<ActionSheet>(QString(), static_cast<ActionSheetDelegate*>(nullptr));
}

void ChatsContainerController::showSheet(ActionSheet& sheet, BarButtonItem* sender)
{
    ActionSheetLauncher::showActionSheet(sheet, sender);
    // Comes second because the sheet's popover is asked for after the sheet has been launched. A
    // null one is accepted.
    letToolbarsThrough(sheet.popoverController());
}

void ChatsContainerController::letToolbarsThrough(PopoverController* popover)
{
    // A click on either toolbar reaches its button, which then closes what is open.
    if (popover == nullptr)
        return;
    // The popover takes shared pointers, while chatToolbar() hands out a plain one, so the chat's
    // toolbar is asked for its own owner.
    std::vector<std::shared_ptr<View>> bars{toolbar_};
    if (Toolbar* chat = chatToolbar())
        bars.push_back(chat->shared_from_this());
    popover->setPassthroughViews(bars);
}

void ChatsContainerController::composeNewChat(BarButtonItem* sender)
{
    if (isOpen(composeActionSheet_.get())) {
        composeActionSheet_->dismissWithClickedButtonIndex(composeActionSheet_->cancelButtonIndex(), true);
        return;
    }
    // Made anew at each press, because the SMS and chat room choices depend on which accounts are
    // online at that moment.
    composeActionSheet_ = newSheet();
    composeActionSheet_->addButton(localized("label.newchat", "New Chat"), [this] { launchNewChat(); });
    if (user().isOnlineForSMSEnabledAccount())
        composeActionSheet_->addButton(localized("label.newSMSout", "Send SMS Out"), [this] { launchNewSMS(); });
    if (user().isOnlineForChatroomEnabledAccount())
        composeActionSheet_->addButton(localized("label.join.chatroom", "Go To Chat Room"),
                                       [this] { launchJoinChatRoom(); });
    showSheet(*composeActionSheet_, sender);
}

std::shared_ptr<ViewController> ChatsContainerController::accountListController() const
{
    // A list given to the pane goes before the one from the contact screens. The answer is null
    // when there is neither, and popoverAccounts then shows nothing.
    if (accountList_)
        return accountList_;
    ContactScreensPort* contacts = ContactScreensPort::current();
    return contacts != nullptr ? contacts->accountListController() : nullptr;
}

void ChatsContainerController::popoverAccounts(BarButtonItem* sender)
{
    if (isOpen(acctsPopover_.get())) {
        acctsPopover_->dismissPopover(true);
        return;
    }
    const std::shared_ptr<ViewController> list = accountListController();
    if (!list) {
        comesLater(QStringLiteral("accounts popover: no account list yet"));
        return;
    }
    // The navigation is kept while its root is still this list, so that the screen it was on is
    // not lost. For another list, or an emptied navigation, a new one is made.
    if (!acctsNav_ || acctsNav_->viewControllers().empty() || acctsNav_->viewControllers().front() != list)
        acctsNav_ = EditScreenCloser::navigationControllerPelluneStyle(list);
    // One popover object serves again and again; when it exists it is just given the navigation
    // once more, which may have been replaced above.
    if (!acctsPopover_)
        acctsPopover_ =
            PopoverControllerPelluneCategory::initWithNavigationControllerAndResizeContentView(acctsNav_);
    else
        acctsPopover_->setContentViewController(acctsNav_);
    PopoverControllerPelluneCategory::presentPopoverFromBarButtonItemAndUpdateContentSize(
        *acctsPopover_, sender != nullptr ? sender : accountsItem_.get());
    letToolbarsThrough(acctsPopover_.get());
}

void ChatsContainerController::launchPopoverFromAccountsBarButtonItem(BarButtonItem* item)
{
    // The popover points at a toolbar button, and the toolbar is put into the pane when the view
    // loads.
    view();
    popoverAccounts(item != nullptr ? item : accountsItem_.get());
}

void ChatsContainerController::launchPopoverFromSettingsBarButtonItem(PopoverController* popover)
{
    if (popover != nullptr)
        PopoverControllerPelluneCategory::presentPopoverFromBarButtonItemAndUpdateContentSize(
            *popover, settingsItem_.get());
}

void ChatsContainerController::popoverSettings(BarButtonItem*)
{
    // An open popover stays as it is. Going on would replace settingsPopover_ while the old one is
    // still on screen.
    if (isOpen(settingsPopover_.get()))
        return;
    // A new settings screen each time, so it shows the values of now.
    settingsPopover_ = SettingsController::settingsPopover(navigator_);
    PopoverControllerPelluneCategory::presentPopoverFromBarButtonItemAndUpdateContentSize(
        *settingsPopover_, settingsItem_.get());
    letToolbarsThrough(settingsPopover_.get());
}

// ---- the chat toolbar

void ChatsContainerController::manageChat(BarButtonItem* sender)
{
    if (isOpen(manageActionSheet_.get())) {
        manageActionSheet_->dismissWithClickedButtonIndex(manageActionSheet_->cancelButtonIndex(), true);
        return;
    }
    manageActionSheet_ = newSheet();
    // addButton answers the index of the button it added, and that index marks End Chat as the
    // destructive choice. Taking it from the call keeps the mark right if buttons are put in
    // before it.
    manageActionSheet_->setDestructiveButtonIndex(
        manageActionSheet_->addButton(localized("button.end.chat", "End Chat"), [this] { endChat(); }));
    manageActionSheet_->addButton(localized("button.email.chat.log", "Email Chat Log"),
                                  [this] { emailChat(nullptr); });
    // Cancel has a title but no action, so choosing it just closes the sheet. Its index is also
    // what the second press above and the destructor dismiss the sheet with.
    manageActionSheet_->setCancelButtonIndex(
        manageActionSheet_->addButtonWithTitle(localized("button.cancel", "Cancel")));
    showSheet(*manageActionSheet_, sender);
}

void ChatsContainerController::attachToChat(BarButtonItem* sender)
{
    if (isOpen(sendPhotoActionSheet_.get())) {
        sendPhotoActionSheet_->dismissWithClickedButtonIndex(sendPhotoActionSheet_->cancelButtonIndex(),
                                                             true);
        return;
    }
    // Made anew at each press, so that camera and photo library are offered according to what is
    // available at that moment.
    sendPhotoActionSheet_ = newSheet();
    if (ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera))
        sendPhotoActionSheet_->addButton(localized("button.camera", "Camera"), [this] {
            // current_ is read when the choice is made and not when the sheet opens, since the
            // chat may have been switched or closed in between. The same holds for the choices
            // below.
            if (current_)
                current_->sendPhotoWithPickerType(1, attachItem_.get());
        });
    if (ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary))
        sendPhotoActionSheet_->addButton(localized("button.photo.albums", "Choose Picture"), [this] {
            if (current_)
                current_->sendPhotoWithPickerType(0, attachItem_.get());
        });
    sendPhotoActionSheet_->addButton(localized("button.voice.note", "Voice Note"),
                                     [this] { sendVoiceNote(attachItem_.get()); });
    sendPhotoActionSheet_->addButton(localized("button.location", "Location"), [this] {
        if (current_)
            current_->sendLocation(attachItem_.get());
    });
    sendPhotoActionSheet_->setCancelButtonIndex(
        sendPhotoActionSheet_->addButtonWithTitle(localized("button.cancel", "Cancel")));
    showSheet(*sendPhotoActionSheet_, sender);
}

void ChatsContainerController::sendVoiceNote(BarButtonItem* sender)
{
    // Reached from the attach sheet as well as from the microphone button, and both share this one
    // popover; whichever comes second closes it.
    if (isOpen(voiceNotePopover_.get())) {
        voiceNotePopover_->dismissPopover(true);
        return;
    }
    if (current_) {
        // The chat window makes the popover, and the pane keeps it so that a second call or
        // onPopoverLaunching can close it. letToolbarsThrough accepts null if none came back.
        voiceNotePopover_ = current_->sendVoiceNote(sender);
        letToolbarsThrough(voiceNotePopover_.get());
    }
}

void ChatsContainerController::sendPhoto(BarButtonItem* sender)
{
    // This member holds either the attach sheet or the chat window's own photo sheet, so a press
    // here closes whichever of the two is open.
    if (isOpen(sendPhotoActionSheet_.get())) {
        sendPhotoActionSheet_->dismissWithClickedButtonIndex(sendPhotoActionSheet_->cancelButtonIndex(),
                                                             true);
        return;
    }
    if (!current_)
        return;
    // The chat window hands back a plain pointer. The pane takes a share in the sheet, so that it
    // can still close it later; when no sheet came back the member is cleared.
    ActionSheet* sheet = current_->sendPhoto(sender);
    sendPhotoActionSheet_ =
        sheet != nullptr ? std::static_pointer_cast<ActionSheet>(sheet->shared_from_this()) : nullptr;
}

void ChatsContainerController::launchNewChat()
{
    // Both kinds of new chat use one form; false asks for an ordinary chat and true, in
    // launchNewSMS, for an SMS.
    if (navigator_ != nullptr)
        navigator_->openNewChatForm(false, *this);
}

void ChatsContainerController::launchNewSMS()
{
    if (navigator_ != nullptr)
        navigator_->openNewChatForm(true, *this);
}

void ChatsContainerController::launchJoinChatRoom()
{
    // Joining a room is done by the list column, with the compose button as the place it starts
    // from. A list that is not a ChatListColumn leaves just a log line.
    if (auto* column = dynamic_cast<ChatListColumn*>(chatList_.get()))
        column->newChatRoom(composeItem_.get());
    else
        comesLater(QStringLiteral("join chat room: no chat list yet"));
}

void ChatsContainerController::endChat()
{
    if (!current_ || navigator_ == nullptr)
        return;
    // Leaving a room asks the server; a refusal is shown and the chat stays.
    try {
        // The panel is not changed here on success either; another chat or the blank view comes in
        // through showChatWindow.
        navigator_->endChat(current_->chatStream());
    } catch (...) {
        Alerts::showError(std::current_exception());
    }
}

void ChatsContainerController::emailChat(BarButtonItem*)
{
    // Whatever sheet or popover is open closes first.
    PellunePopoverLaunchingNotification.post();
    if (current_)
        current_->emailChat(static_cast<BarButtonItem*>(nullptr));
}

// ---- details

void ChatsContainerController::showBuddyInfo(ChatHeadingView* heading)
{
    if (!current_ || heading == nullptr)
        return;
    // The room is tested first because a GroupChatAccount is an Account as well and would
    // otherwise get the details of a buddy. The cast accepts a null peer, so that check can wait
    // until after it.
    const std::shared_ptr<Account> peer = current_->chatStream()->peerAccount();
    if (const auto room = std::dynamic_pointer_cast<GroupChatAccount>(peer)) {
        if (const std::shared_ptr<GroupChat> groupChat = room->groupChat())
            doShowBuddyInfoPopover(GroupChatInfoController::initWithGroupChat(groupChat, navigator_),
                                   heading->bounds().adjusted(5, 5, -5, -5), heading,
                                   PopoverArrowDirectionUp);
        // Also left when the room has no group chat yet: nothing opens, and the buddy details
        // below are not tried.
        return;
    }
    if (peer == nullptr)
        return;
    // The popover points at the heading's bounds drawn in by 5 on each side, so a heading of 200
    // by 40 gives an area of 190 by 30 starting at 5, 5. The rect is in the heading's own
    // coordinates, which is why the heading goes along as the view.
    doShowBuddyInfoPopover(BuddyInfoController::initWithAccount(peer, navigator_),
                           heading->bounds().adjusted(5, 5, -5, -5), heading, PopoverArrowDirectionUp);
}

bool ChatsContainerController::showBuddyInfoController(const std::shared_ptr<ViewController>& controller,
                                                       View* fromView)
{
    if (fromView != nullptr)
        doShowBuddyInfoPopover(controller, fromView->bounds().adjusted(10, 10, -10, -10), fromView,
                               PopoverArrowDirectionAny);
    return true;
}

void ChatsContainerController::doShowBuddyInfoPopover(const std::shared_ptr<ViewController>& controller,
                                                      const QRectF& rect, View* view,
                                                      PopoverArrowDirections directions)
{
    // A second tap closes the details.
    if (isOpen(buddyInfoPopover_.get())) {
        // The return goes with it: the controller made for this call is let go unused, even if it
        // is for another buddy than the one shown.
        buddyInfoPopover_->dismissPopover(true);
        return;
    }
    if (!controller || view == nullptr)
        return;
    // The navigation is used again. It goes back to its root without animation before the new
    // controller becomes the whole stack, so no screen pushed for the last buddy is left behind.
    if (buddyInfoNav_) {
        buddyInfoNav_->popToRootViewController(false);
        buddyInfoNav_->setViewControllers({controller});
    } else {
        buddyInfoNav_ = EditScreenCloser::navigationControllerPelluneStyle(controller);
    }
    if (buddyInfoPopover_)
        buddyInfoPopover_->setContentViewController(buddyInfoNav_);
    else
        buddyInfoPopover_ =
            PopoverControllerPelluneCategory::initWithNavigationControllerAndResizeContentView(buddyInfoNav_);
    // Presented after the content is in place, because the popover's size is updated from it.
    PopoverControllerPelluneCategory::presentPopoverFromRectAndUpdateContentSize(*buddyInfoPopover_, rect,
                                                                                 view, directions);
    letToolbarsThrough(buddyInfoPopover_.get());
}

// ---- notices

void ChatsContainerController::onPopoverLaunching(const Notification& notification)
{
    // The first one open that is not the one opening closes; one is open at most.
    if (isOpen(composeActionSheet_.get()) && !isObject(notification, composeActionSheet_)) {
        composeActionSheet_->dismissWithClickedButtonIndex(composeActionSheet_->cancelButtonIndex(), true);
        return;
    }
    // The list holds copies of the shared pointers, so a popover stays alive through its own
    // dismissal even if its member is changed meanwhile.
    for (const std::shared_ptr<PopoverController>& popover :
         {acctsPopover_, settingsPopover_, voiceNotePopover_, buddyInfoPopover_}) {
        // The notice carries the one that is opening, which must not close itself. A notice posted
        // without an object, as emailChat does, matches none of them, so the open one closes.
        if (isOpen(popover.get()) && !isObject(notification, popover)) {
            popover->dismissPopover(true);
            return;
        }
    }
    for (const std::shared_ptr<ActionSheet>& sheet : {sendPhotoActionSheet_, manageActionSheet_}) {
        if (isOpen(sheet.get()) && !isObject(notification, sheet)) {
            sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), true);
            return;
        }
    }
}

void ChatsContainerController::onKeyboardNotice(const KeyboardChange& change, int notice)
{
    const auto kind = PopoveredNav::KeyboardNotice(notice);
    // The geometry learns of the keyboard before the chat and the list are told, so that what they
    // ask of it while handling the notice is up to date.
    if (kind == PopoveredNav::KeyboardNotice::WillShow)
        KeyboardGeometry::notifyOnKBWillShow(change);
    PopoveredNav::tell(current_.get(), kind);
    PopoveredNav::tell(chatList_.get(), kind);
    if (kind == PopoveredNav::KeyboardNotice::DidShow) {
        // Put off to the run loop, so that the list has finished with the notice before it
        // scrolls. The column is looked up again at that point, as the list may have been replaced
        // by then.
        performLater(QStringLiteral("scrollToSelected"), 0, [this] {
            if (auto* column = dynamic_cast<ChatListColumn*>(chatList_.get()))
                column->scrollToSelected();
        });
    }
}

void ChatsContainerController::onNumberOfChatsChanged()
{
    // Open invitations count too. With 0 and the screens loaded the label gets 0.5; with 3, or
    // with 0 before loading is over or without screen parts, it gets 0. The label exists from the
    // constructor on, so this may run before the view is loaded.
    const int count = user().viewableChatsPlusOpenInvitationsCount();
    Log::debug([&] { return QStringLiteral("got count update: %1").arg(count); });
    const ScreenParts* parts = screenParts(navigator_);
    noChatsLabel_->setAlpha(count == 0 && parts != nullptr && parts->isLoaded() ? 0.5 : 0);
}

void ChatsContainerController::onWallpaperChanged()
{
    if (current_)
        current_->refreshBackground();
}

// ---- rotation

void ChatsContainerController::willRotateToInterfaceOrientation(InterfaceOrientation, double)
{
    // The panel's shadow is off while the pane turns. didRotateFromInterfaceOrientation puts it
    // back, so the two calls must come as a pair.
    chatPanelView_->layer().setShadowOpacity(0);
}

void ChatsContainerController::didRotateFromInterfaceOrientation(InterfaceOrientation)
{
    if (auto* column = dynamic_cast<ChatListColumn*>(chatList_.get()))
        column->invalidateData();
    chatPanelView_->layer().setShadowOpacity(1);
}

void ChatsContainerController::viewDidAppear(bool)
{
    // The view can be loaded before it sits in a window, and both calls do nothing without one.
    // Running them at each appearance also covers a pane that has moved to another window.
    watchWindow();
    installShortcuts();
}

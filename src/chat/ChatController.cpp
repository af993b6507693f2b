/*
 * Runs one chat window: it builds the transcript, input, wallpaper and drawer, and ties them to
 * the window's appearing, hiding, turning and memory warnings. Hiding lets go of the transcript's
 * rows and the chat's messages, and appearing builds them again, so chat_ outlives the views and
 * most methods test chatView_ first. Work that must wait for a later turn is queued under a name
 * on lifetime(), and other methods cancel or look for it by that name. Taps pass through the
 * double-tap manager, which opens or folds the input.
 */
#include "chat/ChatController.h"

#include "chat/AlphaInput.h"
#include "chat/BubbleTableView.h"
#include "chat/ChatMenuView.h"
#include "chat/ChatView.h"
#include "chat/ChatWindows.h"
#include "chat/CopyDelegateView.h"
#include "chat/EmailChatLogController.h"
#include "content/Splice.h"

#include "foundation/DateUtil.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "foundation/Util.h"
#include "media/LocationViewController.h"
#include "media/SendPhotoController.h"
#include "media/VoiceNoteController.h"
#include "model/InstantMessage.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/location/LocationService.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchEvent.h"
#include "platform/ui/TouchSet.h"
#include "platform/ui/Window.h"
#include "screenkit/Navigator.h"
#include "screenkit/RemoteImageView.h"
#include "settings/ChatWallpaperChoice.h"
#include "shell/ActionSheetLauncher.h"
#include "shell/Alerts.h"
#include "shell/DoubleTapManager.h"
#include "shell/KeyboardGeometry.h"
#include "shell/LastChatKey.h"
#include "shell/OKCancelActionDelegate.h"
#include "shell/PopoverControllerPelluneCategory.h"
#include "shell/ProfileArchives.h"
#include "shell/RoundedBackgroundView.h"
#include "shell/ScreenParts.h"
#include "shell/UICache.h"
#include "store/SQL.h"

#include <QDateTime>
#include <QWidget>

#include <cmath>
#include <typeinfo>

namespace {

const QString kHintsKey = QStringLiteral("chatHintsShownCount");

// Read from the store on first use: 0 until then.
int& hintCount()
{
    // Static, so all chat windows share the count and a hint shown in one of them counts for the
    // others.
    static int count = 0;
    return count;
}

double nowSince2001()
{
    return toReferenceInterval(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

// Layout changes that must not slide: the window is appearing or turning.
void withoutAnimations(const std::function<void()>& change)
{
    // The earlier setting is put back rather than simply switched on, so a call made while
    // animations are already off leaves them off.
    const bool enabled = View::areAnimationsEnabled();
    View::setAnimationsEnabled(false);
    change();
    View::setAnimationsEnabled(enabled);
}

} // namespace

ChatController::ChatController(std::shared_ptr<ChatStream> chat, std::shared_ptr<Navigator> navigator,
                               std::shared_ptr<ChatWindows> windows)
    : navigator_(std::move(navigator)), windows_(std::move(windows)), chat_(std::move(chat))
{
    InstanceCount::created("ChatController");
}

ChatController::~ChatController()
{
    NotificationCenter::defaultCenter().removeObserver(Owner(lifetime()));
    // The field and the chat view hold a bare pointer to this controller, and another owner may
    // keep them longer than it lives.
    if (offScreenField_)
        offScreenField_->setDelegate(nullptr);
    if (chatView_)
        chatView_->setChatController(nullptr);
    InstanceCount::destroyed("ChatController");
}

std::shared_ptr<ChatController> ChatController::initWithChat(const std::shared_ptr<ChatStream>& chat,
                                                             std::shared_ptr<Navigator> navigator,
                                                             std::shared_ptr<ChatWindows> windows)
{
    // A shared_ptr has to own the controller before its views are built, since buildViews calls
    // shared_from_this().
    return std::make_shared<ChatController>(chat, std::move(navigator), std::move(windows));
}

// ---- building

void ChatController::loadView()
{
    // The base class makes the root view that buildViews dereferences.
    UIViewPelluneController::loadView();
    buildViews();
    loaded_ = true;
    // Lets the next appearance scroll the rebuilt transcript to the bottom.
    shown_ = false;
    Log::info(QStringLiteral("loadView, ChatController"));
}

// Builds just the parts that are missing. The chat view comes before setupBackground, which
// colours it, and the drawer comes last so that it lies on top.
void ChatController::buildViews()
{
    View& root = *view();
    if (!chatView_) {
        chatView_ = ChatView::initChatView(navigator_);
        chatView_->setChatController(this);
        chatView_->setFrame(root.bounds());
        root.addSubview(chatView_);
        if (Log::isDebugEnabled()) {
            const QRectF f = chatView_->frame();
            Log::debug(QStringLiteral("ChatView frame: {{%1, %2}, {%3, %4}}")
                           .arg(f.x())
                           .arg(f.y())
                           .arg(f.width())
                           .arg(f.height()));
        }
        root.setBackgroundColor(SystemColors::viewFlipsideBackgroundColor());
    }
    if (!offScreenField_) {
        // Without size and outside the visible area, yet in the view tree so that it can become
        // first responder.
        offScreenField_ = std::make_shared<CopyDelegateView>(QRectF(-10, -10, 0, 0));
        offScreenField_->setDelegate(this);
        root.addSubview(offScreenField_);
    }
    setupBackground();
    if (!toolbar_) {
        toolbar_ = std::make_shared<ChatMenuView>(windows_);
        toolbar_->setChatController(std::dynamic_pointer_cast<DrawerChatWindow>(shared_from_this()));
        root.addSubview(toolbar_);
        toolbar_->setShown(false);
    }
}

// ---- wallpaper

const std::optional<ChatWallpaper>& ChatController::wallpaper()
{
    return ChatWallpaperChoice::shared().wallpaper();
}

void ChatController::setBackgroundImage(const QString& name)
{
    ChatWallpaperChoice::shared().choose(name);
}

Color ChatController::wallpaperColor()
{
    return ChatWallpaperChoice::shared().color();
}

bool ChatController::isSolidBackground()
{
    return ChatWallpaperChoice::shared().isSolid();
}

Image ChatController::noIconImage()
{
    return Image::named(QStringLiteral("no_icon_dark.png"));
}

// Returns null when the wallpaper has no picture, as with a plain colour; setupBackground then
// applies the colour. The picture goes in at index 0, behind the views already there.
std::shared_ptr<RemoteImageView> ChatController::addBackgroundView(View& view)
{
    const std::optional<ChatWallpaper>& current = wallpaper();
    if (!current || (current->fullImage.isNull() && current->fullImageUrlPath.isEmpty()))
        return nullptr;
    auto background = std::make_shared<RemoteImageView>(view.bounds());
    if (!current->fullImage.isNull()) {
        background->setDefaultImage(current->fullImage);
    } else {
        // The full picture replaces the thumbnail once it has come.
        background->setDefaultImage(Image::named(current->thumbnailImageName));
        background->setUrlPath(current->fullImageUrlPath);
    }
    background->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    background->setContentMode(ContentMode::ScaleAspectFill);
    view.insertSubviewAt(background, 0);
    return background;
}

void ChatController::setupBackground()
{
    // Returning quietly here lets the method be called both while building and at each appearance:
    // the first call that finds a loaded view with some width does the work, and later ones leave
    // a picture that is already up.
    if (!isViewLoaded() || view()->bounds().width() == 0 || backgroundView_)
        return;
    backgroundView_ = addBackgroundView(*view());
    if (!chatView_)
        return;
    // A colour wallpaper fills the chat view; without picture or colour the window's own
    // background shows through.
    const Color color = backgroundView_ || wallpaperColor().isNull() ? Color::clearColor() : wallpaperColor();
    chatView_->setBackgroundColor(color);
    // The transcript lies over the chat view, so it has to take the same colour, or turn clear
    // with it to let the picture through.
    chatView_->bubble()->setBackgroundColor(color);
}

void ChatController::dropBackground()
{
    if (!backgroundView_)
        return;
    // Stopped first, so that no download goes on for a view that is being dropped.
    backgroundView_->stopLoading();
    backgroundView_->removeFromSuperview();
    backgroundView_.reset();
}

void ChatController::refreshBackground()
{
    // Dropped first, because setupBackground does nothing while a background view exists.
    dropBackground();
    setupBackground();
}

// ---- appearing and disappearing

void ChatController::viewWillAppear(bool)
{
    // Called for its effect: it loads the view if a memory warning has dropped it, so chatView_ is
    // there for the code below.
    view();
    if (chatView_ && chatView_->bubble()->host() == nullptr) {
        // The transcript was let go while the window was hidden: it is built again from the
        // chat's newest page.
        chatView_->bubble()->setChatController(this);
    }
    // Runs once for each loadView, which clears shown_.
    if (!shown_) {
        RunLoop::performLater(lifetime(), QStringLiteral("delayScrollToBottom"), 0,
                              [this] { delayScrollToBottom(); });
        shown_ = true;
    }
    // Until viewDidAppear clears this, onKeyboardWillHide leaves the layout alone.
    isTransitioning_ = true;
    // The desktop's keyboard is always there: the input comes up with every chat shown.
    RunLoop::performLater(lifetime(), QStringLiteral("preEnableTextInput"), 0, [this] {
        // Tested again when the call runs, as a memory warning may have dropped the chat view
        // since it was queued.
        if (chatView_)
            chatView_->preEnableTextInput();
    });
    if (!initialInputText_.isEmpty()) {
        // The exchange empties the stored draft, so it is put into the input once and not at every
        // later appearance.
        const QString text = std::exchange(initialInputText_, QString());
        RunLoop::performLater(lifetime(), QStringLiteral("initialText"), kDraftDelay, [this, text] {
            if (chatView_)
                chatView_->input()->setInitialText(text);
        });
    }
    setupBackground();
    chatView_->checkLayoutBeforeAppear();
    chat_->markRead();
}

void ChatController::delayScrollToBottom()
{
    if (chatView_)
        chatView_->bubble()->scrollToBottom(false);
}

void ChatController::viewDidAppear(bool)
{
    isTransitioning_ = false;
    // Must be set before notifyInputStateChange below, which returns at once for an inactive chat.
    isActive_ = true;
    chatView_->layoutAtFirstAppearance();
    if (chatView_->isTextInputEnabled())
        withoutAnimations([this] { chatView_->input()->showKeyboard(); });
    chat_->setLastDisplayedInAbsoluteTime(nowSince2001());
    chatView_->bubble()->flashScrollIndicators();
    notifyInputStateChange();
    Splice::logTicks();
    // Posted last, so that observers find the chat active and laid out.
    ChatControllerShownNotification.post(shared_from_this());
}

void ChatController::viewWillDisappear(bool)
{
    // Set before the keyboard is hidden, so that the notice this causes does not lay out a chat
    // that is leaving.
    isTransitioning_ = true;
    if (chatView_) {
        withoutAnimations([this] {
            chatView_->input()->hideKeyboard();
            chatView_->hideAlphaInput();
        });
    }
}

void ChatController::viewDidDisappear(bool)
{
    isTransitioning_ = false;
    isActive_ = false;
    // A chat shown and hidden within one turn would otherwise still bring its input up.
    RunLoop::cancel(lifetime(), QStringLiteral("preEnableTextInput"));
    if (chatView_) {
        chatView_->input()->hideKeyboard();
        chatView_->input()->removeFromSuperview();
        // Nobody reads a hidden chat: its rows and the chat's messages in memory go, so a window
        // kept for every open chat holds no more than its heading.
        chatView_->bubble()->setChatController(nullptr);
    }
    // After the transcript has let go of its host, so that no rows are on show for the messages
    // being unloaded.
    chat_->unloadMessagesOnReceiveMemoryWarning();
    hideToolbar();
    // viewWillAppear puts the wallpaper back through setupBackground.
    dropBackground();
    ChatControllerHiddenNotification.post(shared_from_this());
}

// True when the user can be looking at the chat: it has appeared, and its top-level window is
// showing, active and not minimized. A chat open in a window behind another one is therefore not
// visible.
bool ChatController::isVisibleChat()
{
    if (!isActive_ || !isViewLoaded())
        return false;
    Window* window = view()->window();
    QWidget* top = window != nullptr && window->hasWidget() ? window->widget() : nullptr;
    return top != nullptr && top->isVisible() && top->isActiveWindow() && !top->isMinimized();
}

// False while typed keys could still miss the input, because it is queued to open or about to take
// the focus. True also where there is nothing to wait for: no input, no editor, or a window that
// is not active.
bool ChatController::isReadyForKeys() const
{
    // These names must match the ones used in viewWillAppear and handleSingleTouch.
    if (RunLoop::isPending(lifetime(), QStringLiteral("preEnableTextInput")) ||
        RunLoop::isPending(lifetime(), QStringLiteral("enableTextInput")))
        return false;
    if (!chatView_ || !chatView_->isTextInputEnabled() || chatView_->input() == nullptr)
        return true;
    const AlphaInput* input = chatView_->input();
    if (input->isTakingKeysSoon())
        return false;
    const TextView* text = input->textView();
    if (text == nullptr || text->editor() == nullptr)
        return true;
    const QWidget* top = text->editor()->window();
    // An inactive window does not get the keyboard focus, so a caller waiting for it here would
    // wait on.
    if (top == nullptr || !top->isActiveWindow())
        return true;
    return text->isFirstResponder() && text->editor()->hasFocus();
}

void ChatController::didReceiveMemoryWarning()
{
    if (!loaded_) {
        Log::info(QStringLiteral("skipping didReceiveMemoryWarning, not loaded, ChatController"));
        return;
    }
    // Read before the base class handles the warning, since that may let the view go.
    const bool onScreen = view()->superview() != nullptr;
    UIViewPelluneController::didReceiveMemoryWarning();
    if (onScreen) {
        Log::info(QStringLiteral("skipping didReceiveMemoryWarning, has super, ChatController"));
        return;
    }
    // The back pointers are cleared before the views are released, in case something else still
    // holds them.
    if (chatView_)
        chatView_->setChatController(nullptr);
    chatView_.reset();
    if (offScreenField_)
        offScreenField_->setDelegate(nullptr);
    offScreenField_.reset();
    dropBackground();
    if (toolbar_)
        toolbar_->removeFromSuperview();
    toolbar_.reset();
    hintView_.reset();
    chat_->unloadMessagesOnReceiveMemoryWarning();
    // A second warning now returns at the top. The chat and the navigator stay, which is enough
    // for loadView to build the window again.
    loaded_ = false;
    Log::info(QStringLiteral("removed view on didReceiveMemoryWarning, ChatController"));
}

// ---- last chat and drafts

QStringList ChatController::currentChatKeyAsArray() const
{
    // With the views gone the draft counts as empty.
    const QString text = chatView_ ? chatView_->input()->text() : QString();
    return LastChatKey::forStream(*chat_, text);
}

// Typing queues one save; a sent draft is saved at once and then queued as well. Without screen
// parts nothing is saved.
void ChatController::draftDidChange(bool sent)
{
    ScreenParts* parts = screenParts(navigator_);
    if (parts == nullptr)
        return;
    // The sent text left the input: off the disk before the message leaves the client.
    if (sent)
        parts->archives().saveLastChat();
    // What is typed meanwhile, or put back after the send, follows a moment later.
    parts->archives().saveLastChatSoon();
}

void ChatController::setForceKBUpOnNextShowWithText(const QString& text)
{
    // Just stored: viewWillAppear moves it into the input, so a call on a chat already showing
    // takes effect the next time it appears.
    initialInputText_ = text;
}

void ChatController::reloadMessages()
{
    if (chatView_)
        chatView_->bubble()->reloadData();
}

// ---- attachments

SendPhotoController& ChatController::photoPicker()
{
    // Made on first use and then kept, as it owns the action sheet that sendPhoto hands out.
    if (!sendPhotoController_)
        sendPhotoController_ = std::make_unique<SendPhotoController>(this, navigator_);
    return *sendPhotoController_;
}

void ChatController::sendPhotoWithPickerType(int sourceType, BarButtonItem* sender)
{
    // A source type of 1 means the camera; other values open the photo library.
    photoPicker().launchPicker(
        sourceType == 1 ? ImagePickerSourceType::Camera : ImagePickerSourceType::PhotoLibrary, sender);
}

ActionSheet* ChatController::sendPhoto(BarButtonItem* sender)
{
    SendPhotoController& picker = photoPicker();
    picker.launch(sender);
    // Borrowed from the picker, which this controller keeps; the caller must not delete it.
    return picker.actionSheet();
}

// Without a sender the popover is returned unpresented, for the caller to place.
std::shared_ptr<PopoverController> ChatController::sendVoiceNote(BarButtonItem* sender)
{
    auto nav = std::make_shared<NavigationController>(std::make_shared<VoiceNoteController>(chat_));
    std::shared_ptr<PopoverController> popover =
        PopoverControllerPelluneCategory::initWithNavigationControllerAndResizeContentView(nav);
    if (sender != nullptr)
        PopoverControllerPelluneCategory::presentPopoverFromBarButtonItemAndFireNotification(*popover,
                                                                                             sender);
    return popover;
}

void ChatController::sendLocation(BarButtonItem*)
{
    LocationService& service = LocationService::instance();
    const QString message =
        localized("msg.location.settings", "Please turn on location services in your desktop's settings");
    if (!service.locationServicesEnabled()) {
        Alerts::showError(localized("title.location.off", "Location Services Off"), message);
        return;
    }
    // The service can be switched on and still have no position yet, so this gets a title of its
    // own while sharing the advice.
    const std::optional<Location> here = service.currentLocation();
    if (!here) {
        Alerts::showError(localized("title.location.unavailable", "Location Not Available"), message);
        return;
    }
    auto form = LocationViewController::initWithSendUserLocationForChat(chat_, here);
    form->setTitle(localized("title.send.location", "My Location"));
    auto nav = std::make_shared<NavigationController>(form);
    nav->setToolbarHidden(false);
    if (navigator_ != nullptr)
        navigator_->presentModal(nav, ModalPresentationStyle::PageSheet, this);
}

void ChatController::emailChat(BarButtonItem*)
{
    EmailChatLogController::launchWithChat(chat_);
}

// ---- the drawer

View* ChatController::drawerHostView()
{
    return isViewLoaded() ? view().get() : nullptr;
}

bool ChatController::isToolbarShown()
{
    return toolbar_ && toolbar_->isShown();
}

void ChatController::hideToolbar()
{
    if (toolbar_)
        toolbar_->setShown(false);
}

void ChatController::emailChat(View*)
{
    // The cast picks the bar button overload; a bare nullptr would fit both and not compile.
    emailChat(static_cast<BarButtonItem*>(nullptr));
}

void ChatController::closeChat(View* sender)
{
    // Held weakly, so an open question keeps neither the chat nor the navigator alive. If either
    // has gone by the time the user answers, nothing happens.
    const std::weak_ptr<ChatStream> chat = chat_;
    const std::weak_ptr<Navigator> weakNavigator = navigator_;
    auto answer = OKCancelActionDelegate::initWithTarget(
        [chat, weakNavigator] {
            const std::shared_ptr<Navigator> navigator = weakNavigator.lock();
            const std::shared_ptr<ChatStream> ending = chat.lock();
            if (navigator == nullptr || !ending)
                return;
            // Leaving a room asks the server; a refusal is shown and the chat stays.
            try {
                navigator->endChat(ending);
            } catch (...) {
                Alerts::showError(std::current_exception());
            }
        },
        {});
    // Kept in a member because the launcher is given a plain reference and the sheet has to live
    // while it is on screen.
    closeChatSheet_ = std::make_shared<ActionSheet>(QString(), nullptr, localized("button.cancel", "Cancel"),
                                                    localized("button.end.chat", "End Chat"));
    closeChatSheet_->setDelegate(std::static_pointer_cast<ActionSheetDelegate>(answer));
    ActionSheetLauncher::showActionSheet(*closeChatSheet_, sender);
}

void ChatController::sendPhoto(View* sender)
{
    photoPicker().launch(sender);
}

void ChatController::sendVoiceNote(View* sender)
{
    // The popover is anchored to the sender's bounds, so unlike the bar button version this one
    // cannot do without a sender.
    if (sender == nullptr)
        return;
    auto nav = std::make_shared<NavigationController>(std::make_shared<VoiceNoteController>(chat_));
    std::shared_ptr<PopoverController> popover =
        PopoverControllerPelluneCategory::initWithNavigationControllerAndResizeContentView(nav);
    PopoverControllerPelluneCategory::presentPopoverFromRectAndUpdateContentSize(*popover, sender->bounds(),
                                                                                 sender);
}

void ChatController::sendLocation(View*)
{
    sendLocation(static_cast<BarButtonItem*>(nullptr));
}

void ChatController::switchToChat(const std::shared_ptr<DrawerChatWindow>& other)
{
    // The other window may have outlived its chat, in which case there is nothing to switch to.
    if (navigator_ != nullptr && other != nullptr && other->chatStream() != nullptr)
        navigator_->showChat(other->chatStream(), *this);
}

void ChatController::sendFile(const QString& fileName, const QByteArray& data)
{
    chat_->sendFile(fileName, data);
}

void ChatController::sendFileFromPath(const QString& fileName, const QString& path)
{
    chat_->sendFileFromPath(fileName, path);
}

// ---- the input

bool ChatController::isAlphaInputShown() const
{
    return chatView_ && chatView_->input()->isFieldShown();
}

View* ChatController::floatingInput()
{
    // isAlphaInputShown also tests chatView_, which makes the dereference here valid.
    return isAlphaInputShown() ? chatView_->input() : nullptr;
}

void ChatController::toggle()
{
    if (!chatView_)
        return;
    // Acts at once and closes the input altogether, whereas a tap in handleSingleTouch folds an
    // open panel first.
    if (chatView_->isTextInputEnabled())
        chatView_->disableTextInput();
    else
        chatView_->enableTextInput();
}

void ChatController::resend(const std::shared_ptr<InstantMessage>& message)
{
    // Without a chat view the base class does the resending, so a message can go out again while
    // the views are dropped.
    if (chatView_)
        chatView_->resend(message);
    else
        TranscriptHost::resend(message);
}

// ---- taps on the messages

DoubleTapManager& ChatController::doubleTapManager()
{
    if (!doubleTapMgr_) {
        doubleTapMgr_ = std::make_unique<DoubleTapManager>();
        // A lone tap ends up in handleSingleTouch; the watch on lifetime() ties the callback to
        // this controller.
        doubleTapMgr_->setSingleTapTarget(lifetime().watch(), [this] { handleSingleTouch(); });
    }
    return *doubleTapMgr_;
}

void ChatController::touchesBegan(const TouchSet& touches, TouchEvent* event)
{
    Log::info(QStringLiteral("touchBegan"));
    UIViewPelluneController::touchesBegan(touches, event);
    doubleTapBegan(touches, event);
}

void ChatController::touchesEnded(const TouchSet& touches, TouchEvent* event)
{
    Log::info(QStringLiteral("touchEnded"));
    UIViewPelluneController::touchesEnded(touches, event);
    doubleTapEnded(touches, event);
}

void ChatController::transcriptTouchesBegan(const TouchSet& touches, TouchEvent* event)
{
    // Touches on the transcript arrive here and those on the rest of the window in touchesBegan;
    // both meet in doubleTapBegan, so a tap counts the same wherever it lands.
    doubleTapBegan(touches, event);
}

void ChatController::transcriptTouchesEnded(const TouchSet& touches, TouchEvent* event)
{
    doubleTapEnded(touches, event);
}

void ChatController::doubleTapBegan(const TouchSet& touches, TouchEvent* event)
{
    doubleTapManager().touchesBegan(touches, event);
}

void ChatController::doubleTapEnded(const TouchSet& touches, TouchEvent* event)
{
    // A tap made while the copy menu is up is not counted, so it does not also fold or open the
    // input.
    if (KeyboardGeometry::isMenuVisible() || !chatView_)
        return;
    const Touch* touch = touches.anyTouch();
    if (touch == nullptr)
        return;
    BubbleTableView* table = chatView_->bubble();
    const QPointF point = touch->locationInView(table);
    Log::debug([&] { return QStringLiteral("point: {%1, %2}").arg(point.x()).arg(point.y()); });
    // A link or a balloon that took the tap marked it.
    if (event != nullptr && event->isAlreadyHandled())
        return;
    // Only a tap that ends inside the transcript counts; one that ends on the input or beside it
    // is dropped.
    if (table->bounds().contains(point))
        doubleTapManager().touchesEnded(touches, event);
}

bool ChatController::keyPressed(const KeyPress& key)
{
    if (chatView_) {
        // Escape is used up only if there was an open panel to fold; otherwise hideField returns
        // false and the key goes on to the base class.
        if (key.isEscape() && chatView_->isTextInputEnabled() && chatView_->input()->hideField())
            return true;
        // Home and End scroll the transcript just with Control held, which leaves the plain keys
        // for moving the text cursor.
        if ((key.is(Qt::Key_PageUp) || key.is(Qt::Key_PageDown) ||
             key.is(Qt::Key_Home, Qt::ControlModifier) || key.is(Qt::Key_End, Qt::ControlModifier)) &&
            chatView_->bubble()->navigateWithKey(key))
            return true;
    }
    return UIViewPelluneController::keyPressed(key);
}

void ChatController::handleSingleTouch()
{
    if (!chatView_)
        return;
    if (chatView_->isTextInputEnabled()) {
        // The open panel shrinks first; the next tap hides the input.
        if (chatView_->input()->hideField())
            return;
        // Tested again inside the call, since the chat view may be dropped before the next turn.
        RunLoop::performLater(lifetime(), QStringLiteral("disableTextInput"), 0, [this] {
            if (chatView_)
                chatView_->disableTextInput();
        });
    } else {
        // isReadyForKeys looks for this name and reports false until the input has opened.
        RunLoop::performLater(lifetime(), QStringLiteral("enableTextInput"), 0, [this] {
            if (chatView_)
                chatView_->enableTextInput();
        });
    }
}

// ---- the copy menu's stand-in field

bool ChatController::delegateFirstResponder(View& bubble)
{
    // With the input closed the balloon can become first responder itself. With it open that would
    // take the keyboard away from the input, so the off-screen field takes the role and acts for
    // the balloon.
    if (!chatView_ || !chatView_->isTextInputEnabled() || !offScreenField_)
        return bubble.becomeFirstResponder();
    offScreenField_->setDelegateView(bubble.shared_from_this());
    if (TextInputTraits* traits = chatView_->input()->textInputTraits()) {
        // The same traits as the input's, so the keyboard does not change its look or keys when
        // the field takes over.
        offScreenField_->setAutocapitalizationType(traits->autocapitalizationType());
        offScreenField_->setAutocorrectionType(traits->autocorrectionType());
        offScreenField_->setKeyboardType(traits->keyboardType());
        offScreenField_->setKeyboardAppearance(traits->keyboardAppearance());
        offScreenField_->setReturnKeyType(traits->returnKeyType());
        offScreenField_->setEnablesReturnKeyAutomatically(traits->enablesReturnKeyAutomatically());
        offScreenField_->setSecureTextEntry(traits->isSecureTextEntry());
    }
    // The text is copied too, because a return key that is enabled automatically depends on
    // whether there is any.
    offScreenField_->setText(chatView_->input()->text());
    return offScreenField_->becomeFirstResponder();
}

bool ChatController::endDelegateFirstResponder()
{
    if (!offScreenField_)
        return false;
    const std::weak_ptr<CopyDelegateView> field = offScreenField_;
    // The balloon is let go on a later turn, so it is still there for whatever is running now. The
    // weak pointer covers a field dropped before then.
    RunLoop::performLater(lifetime(), QStringLiteral("clearDelegateView"), 0, [field] {
        if (auto shown = field.lock())
            shown->setDelegateView(nullptr);
    });
    // True tells the caller that the keyboard has gone back to the input; false means the field
    // did not have it.
    if (offScreenField_->isFirstResponder() && chatView_) {
        chatView_->input()->showKeyboard();
        return true;
    }
    return false;
}

bool ChatController::shouldChangeCharactersInRange(TextField*, TextRange, const QString& replacement)
{
    // Keys typed while the menu shows belong in the input.
    if (chatView_)
        chatView_->input()->insertTextAtCursor(replacement);
    // Refusing the change keeps the off-screen field's own text as it was, while the typed text
    // has gone to the input.
    return false;
}

// ---- keyboard

void ChatController::onKeyboardWillShow()
{
    // When the off-screen field takes over for the copy menu, the keyboard notices that follow
    // must not move the transcript under the menu.
    if ((offScreenField_ && offScreenField_->active()) || !chatView_)
        return;
    // During a turn the layout changes without animation and the input is shown again for the new
    // size.
    const bool rotating = isRotationInProgress();
    chatView_->layoutForKeyboardUp(!rotating);
    if (rotating)
        chatView_->input()->showKeyboard();
}

void ChatController::onKeyboardWillHide()
{
    if ((offScreenField_ && offScreenField_->active()) || !chatView_)
        return;
    // Just for a settled chat: while it appears or leaves, the transition looks after the layout
    // itself.
    if (isActive_ && !isTransitioning_)
        chatView_->layoutForKeyboardDown(!isRotationInProgress());
}

// ---- rotation

void ChatController::willRotateToInterfaceOrientation(InterfaceOrientation, double)
{
    // A turn is marked twice, by a flag and by a deadline kRotationTimeout seconds ahead,
    // converted here to milliseconds. The bookmark is given the same deadline.
    rotationPendingTimeout_ = QDateTime::currentDateTimeUtc().addMSecs(qint64(kRotationTimeout * 1000));
    rotationInProgress_ = true;
    if (!chatView_)
        return;
    // Taken before the width changes, as the rows are measured anew afterwards and the old scroll
    // position would point at other messages.
    chatView_->bubble()->bookmarkCurrentBottomCell(rotationPendingTimeout_);
    // Hidden until didRotateFromInterfaceOrientation, so the half-turned layout is not seen.
    chatView_->setAlpha(0);
}

void ChatController::didRotateFromInterfaceOrientation(InterfaceOrientation)
{
    if (chatView_) {
        chatView_->setAlpha(1);
        if (chatView_->input()->isFieldShown())
            withoutAnimations([this] { chatView_->input()->reShowIfNecessary(); });
        view()->setBackgroundColor(SystemColors::viewFlipsideBackgroundColor());
        chatView_->bubble()->reloadData();
        // The picture view is rebuilt from the bounds that the root view has now.
        refreshBackground();
        // Queued rather than called, so the scroll comes after this turn's reload.
        // rotationInProgress_ stays set until it has run.
        RunLoop::performLater(lifetime(), QStringLiteral("scrollToBottom"), 0, [this] { scrollToBottom(); });
    }
    rotationPendingTimeout_.reset();
}

void ChatController::scrollToBottom()
{
    if (chatView_) {
        BubbleTableView* table = chatView_->bubble();
        // Goes back to the row noted before the turn, which need not be the newest message.
        table->scrollToBookmarkedBottomCell(false);
        table->reloadData();
        table->setShowsVerticalScrollIndicator(true);
        RunLoop::performLater(lifetime(), QStringLiteral("flash"), 0.1, [this] {
            if (chatView_)
                chatView_->bubble()->flashScrollIndicators();
        });
    }
    rotationInProgress_ = false;
}

bool ChatController::isRotationInProgress() const
{
    // Either mark is enough: the flag lasts until the final scroll, and the deadline covers the
    // time while it has not yet passed.
    return rotationInProgress_ ||
           (rotationPendingTimeout_ && *rotationPendingTimeout_ > QDateTime::currentDateTimeUtc());
}

// ---- the keyboard hint

void ChatController::resetHintCount()
{
    // Zero means not yet read, so the next shouldShowHints goes to the store again; the stored
    // number is untouched.
    hintCount() = 0;
}

bool ChatController::shouldShowHints()
{
    // A count other than zero means that this run has already asked or shown. With 1 stored, the
    // first call loads 1 and compares it with kHintRuns, and the second returns false here. With 0
    // stored, the count stays 0 until setHintsShown raises it.
    if (hintCount() != 0)
        return false;
    hintCount() = Util::toInt(SQL::retrieve(kHintsKey), 0);
    return hintCount() < kHintRuns;
}

void ChatController::notifyInputStateChange()
{
    if (!chatView_ || !isActive_)
        return;
    AlphaInput* input = chatView_->input();
    // Both tests are needed: the input must be in the view tree and have its panel open, not
    // merely remember that state.
    const bool panelOpen = input->superview() != nullptr && input->fieldState() == AlphaInput::FieldPanel;
    if (panelOpen) {
        // Told only when there is something to fold; asked only then, as the asking counts.
        if (!hintView_ && shouldShowHints())
            showHints();
    } else if (hintView_ && hintView_->alpha() > 0) {
        // The panel it points into is gone.
        RunLoop::cancel(lifetime(), QStringLiteral("hideHints"));
        hintView_->setAlpha(0);
    }
}

void ChatController::showHints()
{
    hintView_ = std::make_shared<RoundedBackgroundView>(QRectF(0, 0, 230, 80));
    // Over the empty lower left of the panel it tells of, not over the messages; it passes the
    // clicks to the panel below.
    hintView_->setAutoresizingMask(FlexibleRightMargin | FlexibleTopMargin);
    hintView_->setUserInteractionEnabled(false);
    hintView_->setFillColor(Color::blackColor());
    hintView_->setRadius(14);

    auto label = std::make_shared<Label>(QRectF(10, 10, 210, 60));
    label->setTextAlignment(TextAlignment::Center);
    label->setFont(UICache::boldSystemFontOfSize(14));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(10);
    label->setTextColor(Color::whiteColor());
    label->setNumberOfLines(0);
    label->setBackgroundColor(Color::clearColor());
    label->setText(Util::localizedString(
        QStringLiteral("label.keyboard.tip.ipad"),
        QStringLiteral("Click inside the chat area, or press Escape, to fold the input.")));
    // Must come before the height is taken, as the hint grows with the wrapped text.
    label->sizeToFit();
    hintView_->addSubview(label);

    // The panel's own rectangle, without the margins of its tail and shadow.
    AlphaInput* input = chatView_->input();
    // A panel at 0, 400 of 600 by 200 becomes 6, 400 of 588 by 165, ending at 565. With a label 40
    // high the hint is 60 high and sits at 16, 495, which leaves 10 below it.
    const QRectF panel = input->convertRectToView(input->bounds(), view().get()).adjusted(6, 0, -6, -35);
    const qreal height = label->frame().height() + 20;
    hintView_->setFrame(QRectF(panel.x() + 10, std::trunc(panel.bottom() - height - 10), 230, height));
    hintView_->setAlpha(0);
    view()->addSubview(hintView_);
    // The animation holds the hint itself rather than this controller, so it can finish even after
    // hintView_ has been reset.
    const std::shared_ptr<RoundedBackgroundView> hint = hintView_;
    View::animate(View::kDefaultAnimationDuration, [hint] { hint->setAlpha(kHintAlpha); });
    // Queued under the name that notifyInputStateChange cancels when the panel closes early.
    RunLoop::performLater(lifetime(), QStringLiteral("hideHints"), kHintShowSeconds, [this] { hideHints(); });
    setHintsShown();
}

void ChatController::hideHints()
{
    // Fades the hint but leaves hintView_ set. As notifyInputStateChange shows hints only while
    // that pointer is empty, this window does not show them twice with the same views.
    if (const std::shared_ptr<RoundedBackgroundView> hint = hintView_)
        View::animate(kHintFadeSeconds, [hint] { hint->setAlpha(0); });
}

void ChatController::setHintsShown()
{
    // Raised in memory and then stored, so other chats of this run stop asking and later runs go
    // on from the new number.
    ++hintCount();
    SQL::store(kHintsKey, QString::number(hintCount()));
}

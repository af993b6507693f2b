// The delegate's services for the screens: the chat windows (ChatWindowCache), the badges, the connecting overlay,
// modal presentation, the skin and the reactions to changed settings and colour theme.
#include "shell/PelluneDelegate.h"

#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "foundation/Util.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/ChatStream.h"
#include "model/DomainPort.h"
#include "model/GroupChat.h"
#include "model/InstantMessage.h"
#include "model/User.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "session/LogCurrentException.h"
#include "session/Server.h"
#include "shell/AlertUtils.h"
#include "shell/ApplicationObjectPort.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/ChatControllerInterface.h"
#include "shell/ChatScreensPort.h"
#include "shell/ChatsContainerInterface.h"
#include "shell/ConnectingOverlay.h"
#include "shell/ContactScreensPort.h"
#include "shell/KeyboardGeometry.h"
#include "shell/ModalLauncher.h"
#include "shell/PelluneSplitViewController.h"
#include "shell/Skin.h"

#include <QWidget>

namespace {

// Gives the screens one place to ask for chat windows, modal presentation, badges, the connecting
// overlay and the skin, and passes most of the work on to the window cache, the split view
// controller and the ports. Ports, window, split view, overlay and server can be absent, so the
// methods check for them and then do nothing or return a fallback. Unread changes are gathered
// into one badge update through the run loop, and server states are turned into overlay and
// activity marks. Changed settings reload the preferences before the parts that read them, and a
// theme change runs beneath a temporary cover.
const QString kBadgeKey = QStringLiteral("delayUpdateBadge");
const QString kCoverKey = QStringLiteral("closeDummy");
constexpr double kThemeFade = 0.4;
// Longer than the fade of 0.4, so the fade to the cover has ended by the time closeDummy takes the
// cover away.
constexpr double kThemeCover = 0.5;
constexpr qreal kActivityMarkSide = 20;

} // namespace

// ---- the screens the ports made ----------------------------------------------------------------

ViewController* PelluneDelegate::multiChatController() const
{
    // Without a port there is no screen, and the result is null. The plain pointer gives the
    // caller no ownership, which stays with the shared pointer it was taken from.
    ChatScreensPort* chats = ChatScreensPort::current();
    return chats ? chats->chatListController().get() : nullptr;
}

ViewController* PelluneDelegate::buddyListController() const
{
    ContactScreensPort* contacts = ContactScreensPort::current();
    return contacts ? contacts->buddyListController().get() : nullptr;
}

ViewController* PelluneDelegate::accountListController() const
{
    ContactScreensPort* contacts = ContactScreensPort::current();
    return contacts ? contacts->accountListController().get() : nullptr;
}

// ---- chat windows ------------------------------------------------------------------------------

void PelluneDelegate::checkInitChatControllers()
{
    chatWindows_.fill();
}

std::shared_ptr<ChatControllerInterface>
PelluneDelegate::chatController(const std::shared_ptr<ChatStream>& stream)
{
    return chatWindows_.windowFor(stream);
}

std::shared_ptr<ChatControllerInterface>
PelluneDelegate::chatControllerForBuddyAccount(const std::shared_ptr<BuddyAccount>& contact)
{
    return chatController(user().chatStreamForPeerAccount(contact, true));
}

PelluneDelegate::ChatControllers
PelluneDelegate::allChatControllersSortedByUnreadThenCreateTimeEarliestFirst()
{
    return chatWindows_.sortedByUnreadThenCreateTimeEarliestFirst();
}

PelluneDelegate::ChatControllers PelluneDelegate::allChatControllersSortedByUnreadThenTimeLatestFirst()
{
    return chatWindows_.sortedByUnreadThenTimeLatestFirst();
}

PelluneDelegate::ChatControllers PelluneDelegate::allChatControllersSortedTimeLatestFirst()
{
    return chatWindows_.sortedTimeLatestFirst();
}

std::shared_ptr<ChatControllerInterface> PelluneDelegate::lastDisplayedChatAtIndex(int index)
{
    return chatWindows_.lastDisplayedAt(index);
}

std::shared_ptr<ChatControllerInterface> PelluneDelegate::visibleChatController() const
{
    // Null before the split view exists or when it shows no chat. isVisibleChat, endChat and the
    // saving of the last chat rely on this to mean that no chat is on screen.
    return splitViewController_ ? splitViewController_->visibleChatController() : nullptr;
}

bool PelluneDelegate::isVisibleViewController(const ViewController* controller) const
{
    return splitViewController_ && splitViewController_->isVisibleViewController(controller);
}

// A null controller is allowed: endChat passes one to clear the chat area when no other chat takes
// over.
void PelluneDelegate::showChatController(const std::shared_ptr<ChatControllerInterface>& controller,
                                         ViewController* from)
{
    if (splitViewController_)
        splitViewController_->showChatController(controller, from);
}

bool PelluneDelegate::isVisibleChat(const InstantMessage& message) const
{
    // Without an application port the check is passed over, and the state of the window below
    // decides alone.
    if (ApplicationObjectPort* application = ApplicationObjectPort::current();
        application != nullptr && application->isInBackgroundState())
        return false;
    // On a desktop the chat is seen only while its window is on screen and in front.
    const QWidget* widget = window_ ? window_->widget() : nullptr;
    if (widget == nullptr || !widget->isVisible() || widget->isMinimized() || !widget->isActiveWindow())
        return false;
    const std::shared_ptr<ChatControllerInterface> controller = visibleChatController();
    const std::shared_ptr<ChatStream> visible = controller ? controller->chatStream() : nullptr;
    if (!visible)
        return false;
    // A message whose chat the registry does not know cannot be matched to a window, so it counts
    // as not visible.
    const std::shared_ptr<Chat> chat = user().chatFromChatID(message.chatID());
    if (!chat)
        return false;
    // Compares identity, not content: the chat on screen has to be the very object the registry
    // holds for this message.
    if (visible.get() == static_cast<ChatStream*>(chat.get()))
        return true;
    // A one-to-one chat shows inside its person's merged chat.
    if (chat->isGroupChat())
        return false;
    const std::shared_ptr<BuddyAccount> contact = chat->buddyAccount();
    // Example: the screen shows the merged chat of a contact, and a message arrives in one of that
    // contact's single chats. The direct comparison above fails, but the contact's stream is the
    // visible one, so the message counts as seen.
    return contact && user().chatStreamForPeerAccount(contact, false) == visible;
}

void PelluneDelegate::endChat(const std::shared_ptr<ChatStream>& stream)
{
    // Without a window the method stops here, before the stream is made inactive or the room is
    // left.
    const std::shared_ptr<ChatControllerInterface> closed = chatController(stream);
    if (!closed)
        return;
    // Both answers are taken before anything changes: which chat is on screen, and which one
    // follows while this stream is still active. When a chat in the background closes, next stays
    // null and wasVisible is false, so the screen is left alone as long as other windows remain.
    const bool wasVisible = closed == visibleChatController();
    const std::shared_ptr<ChatControllerInterface> next =
        wasVisible ? chatController(user().nextChat(stream)) : nullptr;
    // The window may be what asked to close: it lives until this turn is over.
    RunLoop::performLater(lifetime_, 0, [closed] {});

    user().inactivateChatStream(stream);
    if (stream->isGroupChat()) {
        // Without a server, or if the stream is not a GroupChat object, the room is not left on
        // the server, but the window still closes.
        if (const auto room = std::dynamic_pointer_cast<GroupChat>(stream); room && server_) {
            // An error from the server must not stop the method halfway: the stream is already
            // inactive, and its window still has to be removed.
            try {
                server_->leaveChatRoom(room->userAccount(), room->room());
            } catch (...) {
                logCurrentException(
                    QStringLiteral("unable to leave chat, silent swallow exception, delete anyway"));
            }
        }
    }
    // Done before the removal from the cache, while the closing window is still in place to hand
    // over to the next one.
    if (next && next != closed)
        closed->switchToChat(next, 2);
    chatWindows_.remove(closed);
    // The closed window must not stay on screen with no chat left to take its place.
    if ((!next || next == closed) && (chatWindows_.isEmpty() || wasVisible))
        showChatController(nullptr, &closed->viewController());
    // Comes last, so that observers find the stream inactive and its window gone from the cache.
    stream->postUnreadMessageChangeNotification();
}

// ---- modal screens -----------------------------------------------------------------------------

void PelluneDelegate::launchFullScreenModalController(const std::shared_ptr<ViewController>& controller,
                                                      bool animated)
{
    // Full screen takes no starting controller, so null is passed; the other three styles hand on
    // the one they were given.
    ModalLauncher::present(controller, ModalPresentationStyle::FullScreen, splitViewController_.get(),
                           nullptr, animated);
}

void PelluneDelegate::launchPageSheetModalController(const std::shared_ptr<ViewController>& controller,
                                                     ViewController* from, bool animated)
{
    ModalLauncher::present(controller, ModalPresentationStyle::PageSheet, splitViewController_.get(), from,
                           animated);
}

void PelluneDelegate::launchFormSheetModalController(const std::shared_ptr<ViewController>& controller,
                                                     ViewController* from, bool animated)
{
    ModalLauncher::present(controller, ModalPresentationStyle::FormSheet, splitViewController_.get(), from,
                           animated);
}

void PelluneDelegate::launchCurrentContextModalController(const std::shared_ptr<ViewController>& controller,
                                                          ViewController* from, bool animated)
{
    ModalLauncher::present(controller, ModalPresentationStyle::CurrentContext, splitViewController_.get(),
                           from, animated);
}

View* PelluneDelegate::fullScreenView() const
{
    return splitViewController_ ? splitViewController_->view().get() : nullptr;
}

InterfaceOrientation PelluneDelegate::interfaceOrientation() const
{
    // Until the split view exists, landscape is assumed, so callers get a usable value at any
    // time.
    return splitViewController_ ? splitViewController_->interfaceOrientation()
                                : InterfaceOrientation::LandscapeLeft;
}

bool PelluneDelegate::isLandscapeOrientation(const ViewController& controller)
{
    return interfaceOrientationIsLandscape(controller.interfaceOrientation());
}

// ---- skin and badges ---------------------------------------------------------------------------

void PelluneDelegate::initSkin()
{
    // Cleared first, so that no old skin remains when there is no port to supply the one now named
    // in the preferences.
    skin_.reset();
    if (ContactScreensPort* contacts = ContactScreensPort::current())
        skin_ = contacts->skinNamed(Preferences::skinName());
}

// The application's own number wins where there is one; the field stands in for it otherwise.
int PelluneDelegate::applicationBadgeNumber() const
{
    const ApplicationObjectPort* application = ApplicationObjectPort::current();
    return application ? application->applicationIconBadgeNumber() : applicationBadgeNumber_;
}

void PelluneDelegate::updateAppBadgeCount()
{
    const int total = user().totalUnreadBadgeCount();
    // Skips the call to the application when the number is already right. Without an application
    // port the comparison uses the field: a total of 3 is stored once, and the next update with 3
    // ends here.
    if (total == applicationBadgeNumber())
        return;
    applicationBadgeNumber_ = total;
    if (ApplicationObjectPort* application = ApplicationObjectPort::current())
        application->setApplicationIconBadgeNumber(total);
}

void PelluneDelegate::delayUpdateBadge()
{
    // The list badge takes the unread chat messages and is set each time; the application badge
    // has its own total and its own check for changes.
    if (ChatScreensPort* chats = ChatScreensPort::current())
        chats->setChatListBadge(user().totalUnreadChatMessageCount());
    updateAppBadgeCount();
}

void PelluneDelegate::scheduleBadgeUpdate()
{
    // Cancelling under the same key before scheduling leaves one update waiting. Five calls in one
    // turn give four cancelled updates and one that runs, with the final counts.
    RunLoop::cancel(lifetime_, kBadgeKey);
    RunLoop::performLater(lifetime_, kBadgeKey, 0, [this] { delayUpdateBadge(); });
}

void PelluneDelegate::_onChatUnreadChange(const Notification& notification)
{
    if (const auto record = notification.objectAs<Domain>()) {
        // The store is put off to the run loop, and the captured pointer keeps the record alive
        // until then. Unlike the badge update it has no key, so two notifications queue two
        // stores.
        RunLoop::performLater(lifetime_, 0, [record] { DomainPort::store(record); });
        // Checked first so that the stream lookup and the text are not worked out when the line
        // would not be logged.
        if (Log::isInfoEnabled()) {
            const auto stream = notification.objectAs<ChatStream>();
            const std::shared_ptr<Account> peer = stream ? stream->peerAccount() : nullptr;
            Log::info(QStringLiteral("save chat: %1, isEmpty=%2, unread=%3")
                          .arg(peer ? peer->key() : QString())
                          .arg(stream && stream->messageCount() == 0 ? 1 : 0)
                          .arg(stream ? stream->unreadMessageCount() : 0));
        }
    }
    // Many unread changes in one turn make one badge update.
    scheduleBadgeUpdate();
}

// ---- connecting overlay and activity -----------------------------------------------------------

void PelluneDelegate::setUpReconnectActivityIndicator()
{
    if (!window_ || !splitViewController_)
        return;
    // The overlay is made once and placed again on later calls, so this method can be run more
    // than once.
    if (!overlay_)
        overlay_ = std::make_unique<ConnectingOverlay>();
    View& root = *splitViewController_->view();
    overlay_->placeIn(root, window_->bounds().width());

    // Where a tablet shows network activity: the top right corner.
    ApplicationObjectPort* application = ApplicationObjectPort::current();
    activityMark_ = application ? application->networkActivityMark() : nullptr;
    if (activityMark_) {
        // The mark may still sit in another view, so it is taken out before it gets its new frame
        // and parent.
        activityMark_->removeFromSuperview();
        // Leaves 12 points to the right edge and centres the mark in a strip 44 high: in a view
        // 1024 wide, x is 1024 - 20 - 12 = 992 and y is (44 - 20) / 2 = 12. The flexible left and
        // bottom margins keep it in that corner when the view changes size.
        activityMark_->setFrame(QRectF(root.bounds().width() - kActivityMarkSide - 12,
                                       (44 - kActivityMarkSide) / 2, kActivityMarkSide, kActivityMarkSide));
        activityMark_->setAutoresizingMask(FlexibleLeftMargin | FlexibleBottomMargin);
        root.addSubview(activityMark_);
    }
}

void PelluneDelegate::startGlobalSpinner(const QString& text)
{
    // Calls that come before setUpReconnectActivityIndicator has made the overlay are dropped, not
    // remembered; the stop and hide methods do the same.
    if (overlay_)
        overlay_->start(text);
}

void PelluneDelegate::stopGlobalSpinner(const QString& text)
{
    if (overlay_)
        overlay_->stop(text);
}

void PelluneDelegate::stopGlobalSpinner()
{
    if (overlay_)
        overlay_->stop();
}

void PelluneDelegate::hideContainer()
{
    if (overlay_)
        overlay_->hide();
}

void PelluneDelegate::setNetworkActivityIndicatorVisible(bool visible)
{
    // Kept in the field even without an application port, so the wanted state is known here in
    // both cases.
    networkActivityIndicatorVisible_ = visible;
    if (ApplicationObjectPort* application = ApplicationObjectPort::current())
        application->setNetworkActivityIndicatorVisible(visible);
}

// A good connection clears both the overlay and the activity mark, and a new login shows both. An
// error turns on the mark and leaves the overlay as it was, so one already showing stays. Other
// states change nothing.
void PelluneDelegate::_onServerNotificationStateChange(std::int32_t state)
{
    switch (state) {
    case Server::ConnectionGood:
        stopGlobalSpinner();
        Log::info(QStringLiteral("set status bar to default when network is good..."));
        setNetworkActivityIndicatorVisible(false);
        break;
    case Server::ConnectionError:
        setNetworkActivityIndicatorVisible(true);
        break;
    case Server::ConnectionRelogin:
        startGlobalSpinner(
            Util::localizedString(QStringLiteral("msg.connecting"), QStringLiteral("Connecting...")));
        setNetworkActivityIndicatorVisible(true);
        break;
    default:
        break;
    }
}

// ---- settings, colour theme, keyboard ----------------------------------------------------------

void PelluneDelegate::onNSUserDefaultsDidChangeNotification(const Notification&)
{
    Log::error(QStringLiteral("********  NSUserDefaults CHANGED ********"));
    // Must come first: the log level, the skin name and the bootstrap address below are read from
    // Preferences and could otherwise still be the old values.
    Preferences::invalidate();
    Log::setLevel(Preferences::logLevel());
    AlertUtils::refreshAlertSounds();
    // The skin is replaced before the lists and chat windows are told to rebuild, so that they
    // find the new one.
    initSkin();
    BackgroundsAndColors::refresh();
    if (ContactScreensPort* contacts = ContactScreensPort::current())
        contacts->invalidateBuddyList();
    if (ChatScreensPort* chats = ChatScreensPort::current())
        chats->invalidateChatList();
    chatWindows_.reloadAll();

    // A server that failed on the old relay is no place for the first sign-on on a new one.
    const QString bootstrapUrl = Preferences::bootstrapUrl();
    // This handler runs for any changed setting, so the address is compared with the last one seen
    // and the server is told about a real change only. The new address is remembered even when
    // there is no server yet.
    if (bootstrapUrl != lastBootstrapUrl_) {
        lastBootstrapUrl_ = bootstrapUrl;
        if (server_)
            server_->relayAddressChanged();
    }
}

void PelluneDelegate::onColorThemeChanged(const Notification&)
{
    if (!window_ || !splitViewController_)
        return;
    // The screens rebuild for the new theme under a black cover: the user sees a fade instead.
    window_->layer().addFadeTransition(kThemeFade, AnimationCurve::Linear, QStringLiteral("transition"));
    auto cover = std::make_shared<ViewController>();
    cover->view()->setBackgroundColor(Color::blackColor());
    // Not animated, because the fade added to the window layer already provides the movement.
    launchFullScreenModalController(cover, false);
    // The captured pointer keeps the cover alive until closeDummy runs and can dismiss that same
    // controller.
    RunLoop::performLater(lifetime_, kCoverKey, kThemeCover, [this, cover] { closeDummy(cover); });
}

void PelluneDelegate::closeDummy(const std::shared_ptr<ViewController>& cover)
{
    if (!cover)
        return;
    // With no presenter the cover is no longer on screen, and there is nothing to dismiss.
    if (ViewController* presenter = cover->parentViewController())
        presenter->dismissModalViewController(false);
    // A second fade, from the black cover to the rebuilt screens, with the same length as the
    // first.
    if (window_)
        window_->layer().addFadeTransition(kThemeFade, AnimationCurve::Linear, QStringLiteral("transition"));
}

void PelluneDelegate::onKeyboardWillShow(const KeyboardChange& change)
{
    KeyboardGeometry::notifyOnKBWillShow(change);
}

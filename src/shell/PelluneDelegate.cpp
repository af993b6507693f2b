#include "shell/PelluneDelegate.h"

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/PelluneParams.h"
#include "foundation/Preferences.h"
#include "foundation/Util.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/ChatHeading.h"
#include "model/ChatStream.h"
#include "model/DomainPort.h"
#include "model/GroupChat.h"
#include "model/HoxaAccount.h"
#include "model/InstantMessage.h"
#include "model/ModelArchive.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/graphics/Color.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "session/ConnectionState.h"
#include "session/LogCurrentException.h"
#include "session/Server.h"
#include "session/SessionArchive.h"
#include "shell/AlertUtils.h"
#include "shell/ApplicationObjectPort.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/ChatScreensPort.h"
#include "shell/ConnectingOverlay.h"
#include "shell/ContactScreensPort.h"
#include "shell/DelegatePorts.h"
#include "shell/GUIUtil.h"
#include "shell/Skin.h"

#include <QWidget>

#include <algorithm>

namespace {

PelluneDelegate*& sharedDelegate()
{
    static PelluneDelegate* delegate = nullptr;
    return delegate;
}

double saveDelaySeconds = PelluneDelegate::kSaveDelay;

const QString kBadgeKey = QStringLiteral("delayUpdateBadge");
const QString kLastChatArchive = QStringLiteral("pelluneLastChat");
const QString kWindowTitle = QStringLiteral("Pellune IM");

void logElapsed(const char* text)
{
    Clock::instance().logElapsed(QLatin1String(text));
}

} // namespace

PelluneDelegate* pellune()
{
    return sharedDelegate();
}

void PelluneDelegate::setSaveDelay(double seconds)
{
    saveDelaySeconds = seconds > 0 ? seconds : kSaveDelay;
}

double PelluneDelegate::saveDelay()
{
    return saveDelaySeconds;
}

PelluneDelegate::PelluneDelegate()
{
    registerModelArchiveClasses();
    registerSessionArchiveClasses();
}

PelluneDelegate::~PelluneDelegate()
{
    NotificationCenter::defaultCenter().removeObserver(Owner(lifetime_));
    // The session goes first: its callbacks name this delegate.
    server_.reset();
    removePorts();
    if (sharedDelegate() == this)
        sharedDelegate() = nullptr;
}

// ---- launch ------------------------------------------------------------------------------------

bool PelluneDelegate::didFinishLaunchingWithOptions()
{
    applicationDidFinishLaunching();
    return true;
}

void PelluneDelegate::applicationDidFinishLaunching()
{
    Clock::instance();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(lifetime_, UserDefaultsDidChangeNotification, {},
                       [this](const Notification& n) { onNSUserDefaultsDidChangeNotification(n); });
    center.addObserver(lifetime_, PelluneColorThemeChangedNotification, {},
                       [this](const Notification& n) { onColorThemeChanged(n); });

    // The desktop has no push delivery: the registration's failure comes back at once, on the
    // next turn as a platform's answer would.
    if (Preferences::isPushByPNS()) {
        RunLoop::performLater(lifetime_, 0, [this] {
            didFailToRegisterForRemoteNotifications(
                QStringLiteral("push delivery is not available on this system"));
        });
    } else if (Log::isErrorEnabled()) {
        Log::error(
            QStringLiteral("push notification disabled, notify type=%1").arg(Preferences::pushAlertType()));
    }

    isActive_ = true;
    setDesiredStatusBarStyle(0);

    Log::setLevel(Preferences::logLevel());
    if (Log::isInfoEnabled())
        Log::info(
            QStringLiteral("PelluneIM =================================================================="));
    if (ApplicationObjectPort* application = ApplicationObjectPort::current())
        application->logProcessInfo();
    if (Log::isErrorEnabled())
        Log::error(QStringLiteral("deviceinfo: %1").arg(PelluneParams::deviceInfo()));

    sharedDelegate() = this;
    installPorts();
    lastBootstrapUrl_ = Preferences::bootstrapUrl();

    initSkin();
    AlertUtils::setApplicationActiveQuery([] { return pellune() == nullptr || pellune()->isActive(); });
    AlertUtils::onApplicationLaunched();

    if (ContactScreensPort* contacts = ContactScreensPort::current())
        contacts->createControllers();
    if (ChatScreensPort* chats = ChatScreensPort::current())
        chats->createChatList();
    logElapsed("created controllers");

    window_ = std::make_shared<Window>(Window::defaultScreenBounds());
    window_->setBackgroundColor(Color::blackColor());
    logElapsed("created window");

    // The split view of buddy navigation and chats comes with the screens; until then a plain
    // pane in the theme's colour fills the window.
    rootController_ = std::make_shared<ViewController>();
    rootController_->view()->setBackgroundColor(BackgroundsAndColors::instance()->groupTableBackgroundColor);
    window_->setRootViewController(rootController_);
    logElapsed("created tabs");

    window_->makeKeyAndVisible();
    updateWindowTitle();
    setUpReconnectActivityIndicator();
    logElapsed("shown window");

    center.addObserver(lifetime_, KeyboardWillShowNotification, {},
                       [this](const Notification& n) { onKeyboardWillShow(n); });
    center.addObserver(lifetime_, ChatUnreadChangeNotification, {},
                       [this](const Notification& n) { _onChatUnreadChange(n); });
    center.addObserver(lifetime_, BuddyPounceNotification, {},
                       [this](const Notification& n) { _onBuddyPounce(n); });
    logElapsed("registered notifications");

    loaded_ = false;
    loadUserAccounts();
    logElapsed("loaded accounts");

    RunLoop::performLater(lifetime_, 0.25, [this] { delayLoad(); });
    logElapsed("scheduled delay load");

    if (!launchChatFromArchive_)
        launchChatFromArchive_ = loadFromArchive(kLastChatArchive).value_or(ArchiveValue()).toStringList();

    openFirstScreen();
    logElapsed("done finished launch");
    blDirty_ = false;
}

void PelluneDelegate::didFailToRegisterForRemoteNotifications(const QString& error)
{
    devtoken_.clear();
    if (Log::isErrorEnabled())
        Log::error(QStringLiteral("Error in registration for remote notification. Error: %1").arg(error));
}

void PelluneDelegate::openFirstScreen()
{
    if (user().userAccountCount() == 0) {
        if (ContactScreensPort* contacts = ContactScreensPort::current())
            contacts->openAddAccountForm();
        else if (Log::isInfoEnabled())
            Log::info(QStringLiteral("no account yet; the add-account form comes with the account screens"));
        return;
    }
    // Accounts still marked online were online at the last exit: they re-attach, nothing opens.
    if (user().isOnlineForAnyAccountIncludingHoxa())
        return;
    RunLoop::performLater(lifetime_, 0, [] {
        if (ChatScreensPort* chats = ChatScreensPort::current())
            chats->openAccountsPopover();
        else if (Log::isInfoEnabled())
            Log::info(QStringLiteral("no account online; the accounts popover comes with the chat screens"));
    });
}

void PelluneDelegate::delayLoad()
{
    // Three run-loop turns, so input and server traffic are handled between the steps.
    RunLoop::performLater(lifetime_, 0, [this] { loadBuddyAccounts(); });
    RunLoop::performLater(lifetime_, 0, [this] { loadSavedChats(); });
    RunLoop::performLater(lifetime_, 0, [this] { initializeConnectionAndLoginAccounts(); });
}

void PelluneDelegate::loadSavedChats()
{
    logElapsed("before loading chats");
    if (loaded_)
        return;
    const DomainList chats = DomainPort::select(QStringLiteral("chat"), QStringLiteral("Active<>0"));
    const DomainList groupChats =
        DomainPort::select(QStringLiteral("groupchat"), QStringLiteral("Active<>0"));
    if (Log::isInfoEnabled()) {
        Log::info(QStringLiteral("***chatsToLoad size %1").arg(chats.size()));
        Log::info(QStringLiteral("***groupChatsToLoad size %1").arg(groupChats.size()));
        Log::info(QStringLiteral("***threadsToLoad size %1").arg(0));
    }

    QList<std::shared_ptr<Chat>> kept;
    kept.reserve(chats.size() + groupChats.size());
    for (const DomainList* list : {&chats, &groupChats}) {
        for (const std::shared_ptr<Domain>& record : *list) {
            auto chat = std::dynamic_pointer_cast<Chat>(record);
            if (!chat)
                continue;
            if (!chat->isGroupChat() && !chat->buddyAccount()) {
                if (Log::isInfoEnabled())
                    Log::info(QStringLiteral("removed chat: %1").arg(chat->chatKey()));
                continue;
            }
            const auto hoxa = std::dynamic_pointer_cast<HoxaAccount>(chat->userAccount());
            if (hoxa && !hoxa->isRegistered()) {
                if (Log::isInfoEnabled())
                    Log::info(QStringLiteral("removed thread: %1").arg(chat->chatKey()));
                continue;
            }
            kept.append(std::move(chat));
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return a->lastMessageLocalTimeInAbsoluteTime() < b->lastMessageLocalTimeInAbsoluteTime();
    });
    DomainList ordered;
    ordered.reserve(kept.size());
    for (const auto& chat : std::as_const(kept))
        ordered.append(chat);
    user().loadSavedChats(ordered);
    loaded_ = true;
    postBuddyListChangeNotification();
    RunLoop::performLater(lifetime_, kBadgeKey, 0, [this] { delayUpdateBadge(); });

    if (launchChatOnLoad_) {
        const LaunchChat request = *launchChatOnLoad_;
        pushChatOnLoad(request.contact, request.room, request.inputText);
    }
    logElapsed("after loading chats");
}

void PelluneDelegate::initializeConnectionAndLoginAccounts()
{
    if (Preferences::bootstrapUrl().isEmpty()) {
        auto alert = std::make_shared<AlertView>(
            Util::localizedString(QStringLiteral("error.server.address"),
                                  QStringLiteral("Server Address Error")),
            Util::localizedString(
                QStringLiteral("error.server.address.detail"),
                QStringLiteral("Server address not configured, please go to Settings to configure.")),
            nullptr, Util::localizedString(QStringLiteral("button.ok"), QStringLiteral("OK")));
        alert->show();
        return;
    }
    try {
        server_ = std::make_unique<Server>(this);
        NotificationCenter::defaultCenter().addObserver(
            lifetime_, ServerConnectionStateNotification, {},
            [this](const Notification& n) { _onServerNotificationStateChange(n); });

        const QList<std::shared_ptr<UserAccount>> accounts = user().allOnlineUserAccountsIncludingHoxa();
        const std::shared_ptr<ConnectionState> state = loadConnectionState();
        if (accounts.isEmpty()) {
            if (Log::isErrorEnabled())
                Log::error(QStringLiteral("not logged in, starting in offline mode"));
            return;
        }
        if (Log::isErrorEnabled())
            Log::error(QStringLiteral("try reattaching, session url %1:%2")
                           .arg(state ? state->host() : QString())
                           .arg(state ? state->port() : 0));
        networkActivityIndicatorVisible_ = true;
        const bool reattached = state != nullptr && server_->reattachSession(accounts, *state);
        if (!reattached) {
            for (const auto& account : accounts)
                accountDisconnected(account);
            if (Log::isErrorEnabled())
                Log::error(QStringLiteral("reattach failed, relogging in now"));
            server_->loginAccounts(accounts);
        }
    } catch (...) {
        logCurrentException(QStringLiteral("unexpected exception in initConnectionAndLoginAccount"));
        if (server_)
            server_->stopServer(nullptr);
    }
}

void PelluneDelegate::pushChatOnLoad(const std::shared_ptr<BuddyAccount>& contact, const QString& room,
                                     const std::optional<QString>& inputText)
{
    if (!contact)
        return;
    std::shared_ptr<ChatStream> stream;
    if (!room.isEmpty()) {
        try {
            stream = user().chatFromRoom(room, contact->userAccount());
        } catch (const std::exception& e) {
            if (Log::isErrorEnabled())
                Log::error(QStringLiteral("unexpected"), &e);
            return;
        }
    } else {
        stream = user().chatStreamForPeerAccount(contact, true);
    }
    // Not found yet: the request stays for a later try.
    if (!stream)
        return;
    showChatStream(stream, inputText);
    launchChatOnLoad_.reset();
}

// ---- the chat on screen ------------------------------------------------------------------------

std::shared_ptr<ChatStream> PelluneDelegate::visibleChatStream() const
{
    if (ChatScreensPort* chats = ChatScreensPort::current())
        return chats->visibleChatStream();
    return nullptr;
}

bool PelluneDelegate::isVisibleChat(const InstantMessage& message) const
{
    if (ApplicationObjectPort* application = ApplicationObjectPort::current();
        application != nullptr && application->isInBackgroundState())
        return false;
    const std::shared_ptr<ChatStream> visible = visibleChatStream();
    if (!visible)
        return false;
    const std::shared_ptr<Chat> chat = user().chatFromChatID(message.chatID());
    if (!chat)
        return false;
    if (visible.get() == static_cast<ChatStream*>(chat.get()))
        return true;
    // A one-to-one chat shows inside its person's merged chat.
    if (chat->isGroupChat())
        return false;
    const std::shared_ptr<BuddyAccount> contact = chat->buddyAccount();
    return contact && user().chatStreamForPeerAccount(contact, false) == visible;
}

void PelluneDelegate::showChatStream(const std::shared_ptr<ChatStream>& stream,
                                     const std::optional<QString>& inputText)
{
    if (!stream)
        return;
    if (ChatScreensPort* chats = ChatScreensPort::current()) {
        chats->showChat(stream, inputText);
        return;
    }
    requestedChat_ = stream;
    requestedChatText_ = inputText.value_or(QString());
    if (Log::isInfoEnabled())
        Log::info(QStringLiteral("chat to show (no chat screens yet): %1").arg(stream->chatKey()));
}

// ---- screens' services -------------------------------------------------------------------------

void PelluneDelegate::initSkin()
{
    skin_.reset();
    if (ContactScreensPort* contacts = ContactScreensPort::current())
        skin_ = contacts->skinNamed(Preferences::skinName());
}

void PelluneDelegate::updateAppBadgeCount()
{
    const int total = user().totalUnreadBadgeCount();
    if (total == applicationBadgeNumber_)
        return;
    applicationBadgeNumber_ = total;
    updateWindowTitle();
}

void PelluneDelegate::updateWindowTitle()
{
    if (!window_ || window_->widget() == nullptr)
        return;
    window_->widget()->setWindowTitle(
        applicationBadgeNumber_ > 0 ? QStringLiteral("%1 (%2)").arg(kWindowTitle).arg(applicationBadgeNumber_)
                                    : kWindowTitle);
}

void PelluneDelegate::delayUpdateBadge()
{
    if (ChatScreensPort* chats = ChatScreensPort::current())
        chats->setChatListBadge(user().totalUnreadChatMessageCount());
    updateAppBadgeCount();
}

void PelluneDelegate::_onChatUnreadChange(const Notification& notification)
{
    if (const auto record = notification.objectAs<Domain>()) {
        RunLoop::performLater(lifetime_, 0, [record] { DomainPort::store(record); });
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
    RunLoop::cancel(lifetime_, kBadgeKey);
    RunLoop::performLater(lifetime_, kBadgeKey, 0, [this] { delayUpdateBadge(); });
}

void PelluneDelegate::setUpReconnectActivityIndicator()
{
    if (!window_ || !rootController_)
        return;
    if (!overlay_)
        overlay_ = std::make_unique<ConnectingOverlay>();
    overlay_->placeIn(*rootController_->view(), window_->bounds().width());
}

void PelluneDelegate::startGlobalSpinner(const QString& text)
{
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

void PelluneDelegate::launchFormSheetModalController(const std::shared_ptr<ViewController>& controller,
                                                     ViewController*, bool animated)
{
    ViewController* presenter = window_ ? window_->rootViewController() : nullptr;
    if (!controller || presenter == nullptr) {
        if (Log::isErrorEnabled())
            Log::error(QStringLiteral("no window to show a form sheet in"));
        return;
    }
    controller->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    presenter->presentModalViewController(controller, animated);
}

void PelluneDelegate::_onServerNotificationStateChange(const Notification& notification)
{
    const auto state = notification.objectAs<std::int32_t>();
    switch (state ? *state : -1) {
    case Server::ConnectionGood:
        stopGlobalSpinner();
        if (Log::isInfoEnabled())
            Log::info(QStringLiteral("set status bar to default when network is good..."));
        networkActivityIndicatorVisible_ = false;
        break;
    case Server::ConnectionError:
        networkActivityIndicatorVisible_ = true;
        break;
    case Server::ConnectionRelogin:
        startGlobalSpinner(
            Util::localizedString(QStringLiteral("msg.connecting"), QStringLiteral("Connecting...")));
        networkActivityIndicatorVisible_ = true;
        break;
    default:
        break;
    }
}

void PelluneDelegate::onNSUserDefaultsDidChangeNotification(const Notification&)
{
    if (Log::isErrorEnabled())
        Log::error(QStringLiteral("********  NSUserDefaults CHANGED ********"));
    Preferences::invalidate();
    Log::setLevel(Preferences::logLevel());
    AlertUtils::refreshAlertSounds();
    initSkin();
    BackgroundsAndColors::refresh();
    if (ContactScreensPort* contacts = ContactScreensPort::current())
        contacts->invalidateBuddyList();
    if (ChatScreensPort* chats = ChatScreensPort::current())
        chats->invalidateChatList();

    // A server that failed on the old relay is no place for the first sign-on on a new one.
    const QString bootstrapUrl = Preferences::bootstrapUrl();
    if (bootstrapUrl != lastBootstrapUrl_) {
        lastBootstrapUrl_ = bootstrapUrl;
        if (server_)
            server_->relayAddressChanged();
    }
}

void PelluneDelegate::onColorThemeChanged(const Notification&)
{
    // The screens rebuild for the new theme in their own observers; the plain pane follows here.
    if (rootController_)
        rootController_->view()->setBackgroundColor(
            BackgroundsAndColors::instance()->groupTableBackgroundColor);
}

void PelluneDelegate::onKeyboardWillShow(const Notification& notification)
{
    GUIUtil::notifyOnKBWillShow(notification);
}

// ---- ports -------------------------------------------------------------------------------------

void PelluneDelegate::installPorts()
{
    auto ports = std::make_shared<DelegatePorts>(*this);
    AppDelegatePort::install(ports);
    SessionApplicationPort::install(ports);
    ports_ = ports;
}

void PelluneDelegate::removePorts()
{
    if (!ports_)
        return;
    if (AppDelegatePort::current() == static_cast<AppDelegatePort*>(ports_.get()))
        AppDelegatePort::install(nullptr);
    if (SessionApplicationPort::current() == static_cast<SessionApplicationPort*>(ports_.get()))
        SessionApplicationPort::install(nullptr);
    ports_.reset();
}

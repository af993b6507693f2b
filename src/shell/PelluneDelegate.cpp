#include "shell/PelluneDelegate.h"

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/PelluneParams.h"
#include "foundation/Preferences.h"
#include "foundation/Util.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/ChatHeading.h"
#include "model/ChatStorePort.h"
#include "model/ChatStream.h"
#include "model/DomainPort.h"
#include "model/GroupChat.h"
#include "model/HoxaAccount.h"
#include "model/InstantMessage.h"
#include "model/ModelArchive.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/location/LocationService.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/PushRegistration.h"
#include "platform/graphics/Color.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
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
#include "shell/ChatControllerInterface.h"
#include "shell/ChatScreensPort.h"
#include "shell/ChatsContainerInterface.h"
#include "shell/ConnectingOverlay.h"
#include "shell/ContactScreensPort.h"
#include "shell/DelegatePorts.h"
#include "shell/GUIUtil.h"
#include "shell/PelluneSplitViewController.h"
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
    // A task still held would keep the machine from sleeping.
    endBackgroundTask();
    // The session goes first: its callbacks name this delegate.
    server_.reset();
    removePorts();
    if (sharedDelegate() == this)
        sharedDelegate() = nullptr;
}

// ---- launch ------------------------------------------------------------------------------------

bool PelluneDelegate::didFinishLaunchingWithOptions(const LaunchOptions& options)
{
    applicationDidFinishLaunching();
    if (options.remoteNotification) {
        handleRemoteNotification(*options.remoteNotification);
    } else if (!options.url.isEmpty()) {
        Log::info([&] {
            return QStringLiteral("launch URL %1 from %2")
                .arg(options.url.toString(QUrl::FullyEncoded), options.sourceApplication);
        });
        doHandleURL(options.url);
    }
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

    if (Preferences::isPushByPNS()) {
        try {
            PushRegistration::registerForRemoteNotifications(
                lifetime_, [this](const QByteArray& token) { didRegisterForRemoteNotifications(token); },
                [this](const QString& error) { didFailToRegisterForRemoteNotifications(error); });
        } catch (const std::exception& e) {
            Log::error(QStringLiteral("couldn't register for push notification"), &e);
        }
    } else {
        Log::error([&] {
            return QStringLiteral("push notification disabled, notify type=%1")
                .arg(Preferences::pushAlertType());
        });
    }

    // Made now; its updates start when a location is first asked for.
    LocationService::instance();

    isActive_ = true;
    setDesiredStatusBarStyle(0);

    Log::setLevel(Preferences::logLevel());
    Log::info(QStringLiteral("PelluneIM =================================================================="));
    if (ApplicationObjectPort* application = ApplicationObjectPort::current())
        application->logProcessInfo();
    Log::error([&] { return QStringLiteral("deviceinfo: %1").arg(PelluneParams::deviceInfo()); });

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

    splitViewController_ = std::make_shared<PelluneSplitViewController>();
    window_->setRootViewController(splitViewController_);
    logElapsed("created tabs");

    window_->makeKeyAndVisible();
    if (QWidget* widget = window_->widget()) {
        widget->setWindowTitle(kWindowTitle);
        if (ApplicationObjectPort* application = ApplicationObjectPort::current())
            application->setMainWindow(widget);
    }
    setUpReconnectActivityIndicator();
    logElapsed("shown window");

    center.addObserver(lifetime_, KeyboardWillShowNotification, {},
                       [this](const Notification& n) { onKeyboardWillShow(n); });
    center.addObserver(lifetime_, ChatUnreadChangeNotification, {},
                       [this](const Notification& n) { _onChatUnreadChange(n); });
    center.addObserver(lifetime_, BuddyPounceNotification, {},
                       [this](const Notification& n) { _onBuddyPounce(n); });
    logElapsed("registered notifications");

    fileAlerts_.start();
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

void PelluneDelegate::didRegisterForRemoteNotifications(const QByteArray& deviceToken)
{
    devtoken_ = deviceToken;
    Log::error(QStringLiteral("got device token for remote notification"));
}

void PelluneDelegate::didFailToRegisterForRemoteNotifications(const QString& error)
{
    devtoken_.clear();
    Log::error([&] {
        return QStringLiteral("Error in registration for remote notification. Error: %1").arg(error);
    });
}

void PelluneDelegate::openFirstScreen()
{
    if (user().userAccountCount() == 0) {
        if (ContactScreensPort* contacts = ContactScreensPort::current())
            contacts->openAddAccountForm();
        else
            Log::info(QStringLiteral("no account yet; the add-account form comes with the account screens"));
        return;
    }
    // Accounts still marked online were online at the last exit: they re-attach, nothing opens.
    if (user().isOnlineForAnyAccountIncludingHoxa())
        return;
    RunLoop::performLater(lifetime_, 0, [this] {
        if (splitViewController_)
            splitViewController_->chatsContainer().launchPopoverFromAccountsBarButtonItem(nullptr);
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
                Log::info([&] { return QStringLiteral("removed chat: %1").arg(chat->chatKey()); });
                continue;
            }
            const auto hoxa = std::dynamic_pointer_cast<HoxaAccount>(chat->userAccount());
            if (hoxa && !hoxa->isRegistered()) {
                Log::info([&] { return QStringLiteral("removed thread: %1").arg(chat->chatKey()); });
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
    scheduleBadgeUpdate();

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
            Log::error(QStringLiteral("not logged in, starting in offline mode"));
            return;
        }
        Log::error([&] {
            return QStringLiteral("try reattaching, session url %1:%2")
                .arg(state ? state->host() : QString())
                .arg(state ? state->port() : 0);
        });
        networkActivityIndicatorVisible_ = true;
        if (contactsLost_ && state != nullptr)
            Log::error(QStringLiteral("contacts lost, not reattaching: the roster comes with a new sign-on"));
        const bool reattached =
            state != nullptr && !contactsLost_ && server_->reattachSession(accounts, *state);
        if (!reattached) {
            for (const auto& account : accounts)
                accountDisconnected(account);
            Log::error(QStringLiteral("reattach failed, relogging in now"));
            server_->loginAccounts(accounts);
        } else {
            resendUnsettledMessages();
        }
    } catch (...) {
        logCurrentException(QStringLiteral("unexpected exception in initConnectionAndLoginAccount"));
        if (server_)
            server_->stopServer(nullptr);
    }
}

void PelluneDelegate::resendUnsettledMessages()
{
    ChatStorePort* store = ChatStorePort::current();
    if (store == nullptr || !server_)
        return;
    // The same session and the same msgid: the server confirms what it already had without
    // delivering it again, and delivers the rest once. What cannot go now is settled as failed
    // when its chat loads.
    int queued = 0;
    for (std::shared_ptr<InstantMessage> message : store->unsettledOutgoingMessages()) {
        const std::shared_ptr<Chat> chat = user().chatFromChatID(message->chatID());
        if (!chat || !message->userAccount() || message->messageID() == 0)
            continue;
        // The one the chat shows, when it has it, so that it shows the answer.
        if (const auto shown = chat->heldMessage(message->messageID())) {
            const std::int32_t state = shown->outgoingMessageState();
            if (state == InstantMessage::OutgoingConfirmed || state == InstantMessage::OutgoingFailed)
                continue;
            message = shown;
        }
        if (chat->isGroupChat())
            message->setRoomName(chat->room());
        try {
            server_->sendMessage(message);
            ++queued;
        } catch (const std::exception& e) {
            Log::error([&] { return QStringLiteral("message %1 not sent again").arg(message->messageID()); },
                       &e);
        }
    }
    if (queued > 0)
        Log::info([&] {
            return QStringLiteral("sending again %1 messages unconfirmed at the last stop").arg(queued);
        });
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
            Log::error(QStringLiteral("unexpected"), &e);
            return;
        }
    } else {
        stream = user().chatStreamForPeerAccount(contact, true);
    }
    // Not found yet: the request stays for a later try.
    if (!stream)
        return;
    const std::shared_ptr<ChatControllerInterface> controller = chatController(stream);
    if (controller && controller != visibleChatController()) {
        ViewController& screen = controller->viewController();
        if (NavigationController* navigation = screen.navigationController()) {
            navigation->popToViewController(&screen, false);
            navigation->popViewController(false);
        }
        if (inputText)
            controller->setForceKBUpOnNextShowWithText(*inputText);
        showChatController(controller, nullptr);
    }
    launchChatOnLoad_.reset();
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

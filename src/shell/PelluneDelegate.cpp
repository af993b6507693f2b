/*
 * Brings the client up in stages and then mostly forwards calls to its parts. The launch call
 * itself makes the window and reads the accounts; later run-loop turns bring in the contacts, the
 * saved chats and the session, in that order because each stage looks up what the one before
 * loaded. The session's events go to the hub, which calls back through the hooks set in the
 * constructor. A chat to be opened waits in launchChatOnLoad_ until the chats are in, and a
 * sign-on owed after a re-attach waits in signOnOnceReattached_ until the session has answered.
 */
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
#include "model/InterruptedTransfers.h"
#include "model/ModelArchive.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/PushRegistration.h"
#include "platform/graphics/Color.h"
#include "platform/location/LocationService.h"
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
#include "shell/PelluneSplitViewController.h"
#include "shell/ServerEventHub.h"
#include "shell/Skin.h"

#include <QWidget>

#include <algorithm>

namespace {

// Answers a reference, so that launch and the destructor write the very slot that pellune() reads.
PelluneDelegate*& sharedDelegate()
{
    static PelluneDelegate* delegate = nullptr;
    return delegate;
}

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

// The hooks capture only `this` and look at server_ when they are called, so they may be handed
// out now although the session is made much later. Members are built in the order of their
// declaration, which puts archives_ and lifecycle_ before events_, the part that is given both.
PelluneDelegate::PelluneDelegate()
    : archives_(ProfileArchives::Sources{
          .visibleChatKey =
              [this] {
                  const std::shared_ptr<ChatControllerInterface> visible = visibleChatController();
                  return visible ? visible->currentChatKeyAsArray() : QStringList();
              },
          .connectionState = [this] { return server_ ? server_->connectionState() : nullptr; }}),
      lifecycle_(AppLifecycle::Hooks{
          .server = [this] { return server_.get(); },
          .badgeNumber = [this] { return applicationBadgeNumber(); },
          .saveState = [this] { saveState(); },
          .accountDisconnected =
              [this](const std::shared_ptr<UserAccount>& account) { events_.accountDisconnected(account); }}),
      events_(
          server_, archives_, lifecycle_,
          ServerEventHub::Hooks{.updateAppBadgeCount = [this] { updateAppBadgeCount(); },
                                .networkActivityEnded = [this] { networkActivityIndicatorVisible_ = false; },
                                // The re-attached session answers: what it lacks is asked for now.
                                .batchHandled = [this] { signOnOnceReattachedNow(); }})
{
    // Done in the constructor so that the classes are registered before launch reads the first
    // archive.
    registerModelArchiveClasses();
    registerSessionArchiveClasses();
}

PelluneDelegate::~PelluneDelegate()
{
    // Observers go first, so that nothing posted during the rest of the teardown calls into a
    // half-destroyed delegate.
    NotificationCenter::defaultCenter().removeObserver(Owner(lifetime_));
    // A task still held would keep the machine from sleeping.
    lifecycle_.endBackgroundTask();
    // The session goes first: its callbacks name this delegate's hub.
    server_.reset();
    // The ports answer through this delegate, so they are withdrawn while its members still exist.
    removePorts();
    // A delegate launched later has put itself in the slot; its entry must stay.
    if (sharedDelegate() == this)
        sharedDelegate() = nullptr;
}

// ---- launch ------------------------------------------------------------------------------------

bool PelluneDelegate::didFinishLaunchingWithOptions(const LaunchOptions& options)
{
    // The options come after the launch sequence because they name contacts of accounts, and the
    // accounts are read there. The contacts and chats are still to come at this point.
    applicationDidFinishLaunching();
    // A pushed payload wins: when both are given, the URL is not looked at.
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
    // Observers in this method are tied to lifetime_, the owner that the destructor removes; one
    // registered without it would outlive the delegate it captures.
    UserDefaultsDidChangeNotification.observe(
        lifetime_, {}, [this](const Notification& n) { onNSUserDefaultsDidChangeNotification(n); });
    PelluneColorThemeChangedNotification.observe(lifetime_, {},
                                                 [this](const Notification& n) { onColorThemeChanged(n); });

    if (Preferences::isPushByPNS()) {
        try {
            PushRegistration::registerForRemoteNotifications(
                lifetime_, [this](const QByteArray& token) { didRegisterForRemoteNotifications(token); },
                [this](const QString& error) { didFailToRegisterForRemoteNotifications(error); });
        } catch (const std::exception& e) {
            // A failed registration is only logged. The launch goes on, with devtoken_ left empty.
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

    lifecycle_.setActive(true);
    setDesiredStatusBarStyle(0);

    Log::setLevel(Preferences::logLevel());
    Log::info(QStringLiteral("PelluneIM =================================================================="));
    if (ApplicationObjectPort* application = ApplicationObjectPort::current())
        application->logProcessInfo();
    Log::error([&] { return QStringLiteral("deviceinfo: %1").arg(PelluneParams::deviceInfo()); });

    // From here on pellune() answers this delegate; during the steps above it was still null. Code
    // run by the steps below can therefore reach it.
    sharedDelegate() = this;
    installPorts();
    lastBootstrapUrl_ = Preferences::bootstrapUrl();

    initSkin();
    // Captures nothing and asks pellune() each time, so the query stays valid after this delegate
    // is gone. With no delegate the application counts as active.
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
    // The title and the main window can be set only now: the window is asked for its widget after
    // it was made visible, and may still answer null.
    if (QWidget* widget = window_->widget()) {
        widget->setWindowTitle(kWindowTitle);
        if (ApplicationObjectPort* application = ApplicationObjectPort::current())
            application->setMainWindow(widget);
    }
    setUpReconnectActivityIndicator();
    logElapsed("shown window");

    KeyboardWillShowNotification.observe(
        lifetime_, {}, [this](const KeyboardChange& change) { onKeyboardWillShow(change); });
    ChatUnreadChangeNotification.observe(lifetime_, {},
                                         [this](const Notification& n) { _onChatUnreadChange(n); });
    BuddyPounceNotification.observe(lifetime_, {}, [this](const Notification& n) { _onBuddyPounce(n); });
    logElapsed("registered notifications");

    archives_.start();
    // loadSavedChats does nothing while this is true, so it is cleared before the load is
    // scheduled.
    loaded_ = false;
    // Read within the launch call, unlike the contacts, because openFirstScreen below chooses by
    // the number of accounts and by whether one is online.
    loadUserAccounts();
    logElapsed("loaded accounts");

    // The call returns at once. The quarter second lets the launch finish and the window appear
    // before the heavier loading begins.
    RunLoop::performLater(lifetime_, 0.25, [this] { delayLoad(); });
    logElapsed("scheduled delay load");

    archives_.lastChat();

    openFirstScreen();
    logElapsed("done finished launch");
    archives_.clearDirty();
}

void PelluneDelegate::didRegisterForRemoteNotifications(const QByteArray& deviceToken)
{
    devtoken_ = deviceToken;
    Log::error(QStringLiteral("got device token for remote notification"));
}

void PelluneDelegate::didFailToRegisterForRemoteNotifications(const QString& error)
{
    // A token from an earlier registration must not stay in use after a failure.
    devtoken_.clear();
    Log::error([&] {
        return QStringLiteral("Error in registration for remote notification. Error: %1").arg(error);
    });
}

// Three cases: with no account the add-account form opens; with one still marked online nothing
// opens; with accounts that are all offline the accounts popover opens.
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
    // Waits for the next turn, so that the launch call has returned before the popover opens. The
    // split view is tested then, not now, since the task runs later.
    RunLoop::performLater(lifetime_, 0, [this] {
        if (splitViewController_)
            splitViewController_->chatsContainer().launchPopoverFromAccountsBarButtonItem(nullptr);
    });
}

void PelluneDelegate::delayLoad()
{
    // Run-loop turns, so input and server traffic are handled between the steps: the contacts
    // (a large roster over several turns), then the chats, then the session. A quit meanwhile
    // has saved and closed the store: nothing more is read and no session starts.
    RunLoop::performLater(lifetime_, 0, [this] {
        // Each step asks again, because a quit can fall between any two turns.
        if (quitBeforeLoaded("the contacts"))
            return;
        // Both turns are queued from inside the callback, so neither can start before the contacts
        // are in. They run in the order queued: the chats need the contacts to find their peers,
        // and the session's settleUnsettledMessages looks for its messages in the loaded chats.
        loadBuddyAccounts([this] {
            RunLoop::performLater(lifetime_, 0, [this] {
                if (!quitBeforeLoaded("the chats"))
                    loadSavedChats();
            });
            RunLoop::performLater(lifetime_, 0, [this] {
                if (!quitBeforeLoaded("the session"))
                    initializeConnectionAndLoginAccounts();
            });
        });
    });
}

// `step` is a noun phrase that completes the log line: "the chats" gives "quitting: the chats left
// out of the launch".
bool PelluneDelegate::quitBeforeLoaded(const char* step) const
{
    if (!lifecycle_.hasQuit())
        return false;
    Log::info([&] { return QStringLiteral("quitting: %1 left out of the launch").arg(QLatin1String(step)); });
    return true;
}

void PelluneDelegate::loadSavedChats()
{
    logElapsed("before loading chats");
    // A second call would put the same chats into the registry twice.
    if (loaded_)
        return;
    // What the chats show of a transfer is what the store has.
    InterruptedTransfers::settle();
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
    // Both results pass through the same filters into one list, so that they can be sorted
    // together.
    for (const DomainList* list : {&chats, &groupChats}) {
        for (const std::shared_ptr<Domain>& record : *list) {
            auto chat = std::dynamic_pointer_cast<Chat>(record);
            if (!chat)
                continue;
            // A one-to-one chat whose contact is no longer known cannot be shown. It is left out
            // of the list only; its stored row is not touched here. A group chat needs no contact
            // and passes.
            if (!chat->isGroupChat() && !chat->buddyAccount()) {
                Log::info([&] { return QStringLiteral("removed chat: %1").arg(chat->chatKey()); });
                continue;
            }
            // The cast gives null for an account of another kind, so this test holds back only the
            // chats of a HoxaAccount that is not registered.
            const auto hoxa = std::dynamic_pointer_cast<HoxaAccount>(chat->userAccount());
            if (hoxa && !hoxa->isRegistered()) {
                Log::info([&] { return QStringLiteral("removed thread: %1").arg(chat->chatKey()); });
                continue;
            }
            kept.append(std::move(chat));
        }
    }
    // Oldest last message first: chats with times 30, 10 and 20 come out as 10, 20, 30. The sort
    // is stable, so on equal times a one-to-one chat stays ahead of a group chat, as in the loop
    // above.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return a->lastMessageLocalTimeInAbsoluteTime() < b->lastMessageLocalTimeInAbsoluteTime();
    });
    DomainList ordered;
    ordered.reserve(kept.size());
    for (const auto& chat : std::as_const(kept))
        ordered.append(chat);
    user().loadSavedChats(ordered);
    // Set before the notice is posted, so that an observer asking isLoaded() is told the truth.
    loaded_ = true;
    BuddyListChangeNotification.post();
    scheduleBadgeUpdate();

    if (launchChatOnLoad_) {
        // A copy, because pushChatOnLoad takes references and clears launchChatOnLoad_ at its end;
        // references into the member would dangle there.
        const LaunchChat request = *launchChatOnLoad_;
        pushChatOnLoad(request.contact, request.room, request.inputText);
    }
    logElapsed("after loading chats");
}

void PelluneDelegate::initializeConnectionAndLoginAccounts()
{
    // Without an address no Server is made: server_ stays null, and the code that uses it has to
    // allow for that.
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
        // Made even when no account is online, so that a later login finds a server to use.
        server_ = std::make_unique<Server>(&events_);
        ServerConnectionStateNotification.observe(
            lifetime_, {}, [this](std::int32_t state) { _onServerNotificationStateChange(state); });

        const QList<std::shared_ptr<UserAccount>> accounts = user().allOnlineUserAccountsIncludingHoxa();
        const std::shared_ptr<ConnectionState> state = loadConnectionState();
        if (accounts.isEmpty()) {
            Log::error(QStringLiteral("not logged in, starting in offline mode"));
            // Nothing can be sent again without a session, so the messages left open are marked as
            // failed.
            settleUnsettledMessages(false);
            return;
        }
        Log::error([&] {
            return QStringLiteral("try reattaching, session url %1:%2")
                .arg(state ? state->host() : QString())
                .arg(state ? state->port() : 0);
        });
        networkActivityIndicatorVisible_ = true;
        // Without a saved state the re-attach is not tried at all, and the code goes on to a fresh
        // login.
        const bool reattached = state != nullptr && server_->reattachSession(accounts, *state);
        if (!reattached) {
            // The accounts are still marked online from the last run. The hub is told that each is
            // disconnected before the new login begins, so that the old status does not linger.
            for (const auto& account : accounts)
                events_.accountDisconnected(account);
            Log::error(QStringLiteral("reattach failed, relogging in now"));
            // Done before the login, so that only messages of the old session are marked, not
            // those sent in the new one.
            settleUnsettledMessages(false);
            server_->loginAccounts(accounts);
        } else {
            // The session kept its token, so message ids still mean the same to the server and a
            // repeat is recognised.
            resendUnsettledMessages();
            signOnAgainOnceReattached(accounts, state->sessionToken());
        }
    } catch (...) {
        logCurrentException(QStringLiteral("unexpected exception in initConnectionAndLoginAccount"));
        // Null when making the Server is what threw; otherwise the half-started session is
        // stopped.
        if (server_)
            server_->stopServer(nullptr);
    }
}

void PelluneDelegate::signOnAgainOnceReattached(const QList<std::shared_ptr<UserAccount>>& accounts,
                                                const QString& token)
{
    // The session sent each roster once and does not send it again; an account it never had
    // (added while the client was stopped) it does not know at all.
    QList<std::shared_ptr<UserAccount>> again;
    // Saved rosters are looked up by session token and account together, so one saved under an
    // earlier token does not count. With accounts A and B and only A's roster saved under this
    // token, B alone signs on again.
    for (const auto& account : accounts) {
        if (!archives_.rosters().isSaved(token, account->key()))
            again.append(account);
    }
    if (again.isEmpty())
        return;
    Log::info([&] {
        QStringList keys;
        for (const auto& account : std::as_const(again))
            keys << account->key();
        return QStringLiteral("no saved roster of the session for %1: signing on again once it answers")
            .arg(keys.join(QStringLiteral(", ")));
    });
    // Only noted here; the hub's batchHandled hook runs signOnOnceReattachedNow once the session
    // has answered. The token is kept to tell later whether it is still the same session.
    signOnOnceReattached_ = SignOnOnceReattached{token, std::move(again)};
}

void PelluneDelegate::signOnOnceReattachedNow()
{
    // Called after every handled batch, so usually there is nothing waiting and it returns at
    // once.
    if (!signOnOnceReattached_ || !server_)
        return;
    // The request is taken out before it is acted on, so that a batch handled later does not sign
    // on a second time. An optional that was moved from still holds a value, hence the explicit
    // reset.
    const SignOnOnceReattached pending = std::move(*signOnOnceReattached_);
    signOnOnceReattached_.reset();
    // A session signed on afresh meanwhile brought every roster itself.
    if (server_->sessionToken() != pending.token)
        return;
    // An account may have gone offline between the re-attach and the answer; signing it on would
    // undo that.
    QList<std::shared_ptr<UserAccount>> online;
    for (const auto& account : pending.accounts) {
        if (account->online())
            online.append(account);
    }
    server_->signOnInSession(online);
}

void PelluneDelegate::resendUnsettledMessages()
{
    settleUnsettledMessages(true);
}

void PelluneDelegate::settleUnsettledMessages(bool resend)
{
    ChatStorePort* store = ChatStorePort::current();
    // Sending again needs a server, but marking as failed needs only the store, which is why a
    // missing server stops just the first case.
    if (store == nullptr || (resend && !server_))
        return;
    // The same session and the same msgid: the server confirms what it already had without
    // delivering it again, and delivers the rest once. A new session cannot tell what the old one
    // delivered: the messages show as failed, for the user to send again, as they would had
    // their chats loaded now.
    int settled = 0;
    // The pointer is taken by value because it may be redirected below to the instance that the
    // chat holds.
    for (std::shared_ptr<InstantMessage> message : store->unsettledOutgoingMessages()) {
        std::shared_ptr<Chat> chat = user().chatFromChatID(message->chatID());
        // A chat not loaded now: its stored row names the account (and the room).
        if (!chat && message->chatID() != 0) {
            // The id alone does not say which table has the row, so each is tried until one yields
            // a Chat. The result is used for this message and is not added to the loaded chats.
            for (const char* domain : {"chat", "groupchat", "thread"}) {
                if (!chat)
                    chat = std::dynamic_pointer_cast<Chat>(
                        DomainPort::select(QLatin1String(domain), message->chatID()));
            }
            if (chat && !message->userAccount())
                message->setUserAccount(chat->userAccount());
        }
        // The one the chat shows, when it has it, so that it shows the answer.
        if (chat != nullptr) {
            if (const auto shown = chat->heldMessage(message->messageID())) {
                const std::int32_t state = shown->outgoingMessageState();
                // The shown message already has its final state, so the stored one is out of date.
                // Sending it again, or marking it failed, would overwrite a known answer.
                if (state == InstantMessage::OutgoingConfirmed || state == InstantMessage::OutgoingFailed)
                    continue;
                message = shown;
            }
        }
        if (!resend) {
            // The state is set on the instance chosen above, so a loaded chat shows the failure,
            // and is then written to the store.
            message->setOutgoingMessageState(InstantMessage::OutgoingFailed);
            DomainPort::store(message);
            ++settled;
            continue;
        }
        // Without an account there is no one to send as, and without an id the server could not
        // tell a repeat from a new message. Such a message keeps its state and is not counted.
        if (!chat || !message->userAccount() || message->messageID() == 0)
            continue;
        if (chat->isGroupChat())
            message->setRoomName(chat->room());
        // Caught for each message, so that one that cannot be sent does not hold back those after
        // it.
        try {
            server_->sendMessage(message);
            ++settled;
        } catch (const std::exception& e) {
            Log::error([&] { return QStringLiteral("message %1 not sent again").arg(message->messageID()); },
                       &e);
        }
    }
    if (settled > 0)
        Log::info([&] {
            return QStringLiteral("%1 %2 messages unconfirmed at the last stop")
                .arg(resend ? QStringLiteral("sending again") : QStringLiteral("failed:"))
                .arg(settled);
        });
}

// The request in launchChatOnLoad_ is cleared only at the end. A null contact, a room lookup that
// throws or a stream not found leaves it in place, while a chat that is already on screen clears
// it without being shown again.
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
            // The screen is brought to the top and then taken off, so that showChatController can
            // place it afresh instead of adding it twice. A stack of list, chat, details becomes
            // list, chat and then just list.
            navigation->popToViewController(&screen, false);
            navigation->popViewController(false);
        }
        // An empty text still counts as given and brings up the keyboard; only an absent one
        // leaves the input closed.
        if (inputText)
            controller->setForceKBUpOnNextShowWithText(*inputText);
        showChatController(controller, nullptr);
    }
    launchChatOnLoad_.reset();
}

// ---- ports -------------------------------------------------------------------------------------

void PelluneDelegate::installPorts()
{
    // One object serves both ports, so they are installed and withdrawn together. ports_ keeps it
    // for the comparison in removePorts.
    auto ports = std::make_shared<DelegatePorts>(*this);
    AppDelegatePort::install(ports);
    SessionApplicationPort::install(ports);
    ports_ = ports;
}

void PelluneDelegate::removePorts()
{
    if (!ports_)
        return;
    // Withdrawn only while it is still ours: another delegate may have installed its own port
    // since. The cast picks the matching base, as the two bases of one object have different
    // addresses.
    if (AppDelegatePort::current() == static_cast<AppDelegatePort*>(ports_.get()))
        AppDelegatePort::install(nullptr);
    if (SessionApplicationPort::current() == static_cast<SessionApplicationPort*>(ports_.get()))
        SessionApplicationPort::install(nullptr);
    ports_.reset();
}

// ---- the profile's archives --------------------------------------------------------------------

QString PelluneDelegate::path(const QString& name)
{
    return ProfileArchives::path(name);
}

bool PelluneDelegate::saveToArchive(const QString& name, const ArchiveValue& rootObject)
{
    return archives_.saveToArchive(name, rootObject);
}

std::optional<ArchiveValue> PelluneDelegate::loadFromArchive(const QString& name)
{
    return archives_.loadFromArchive(name);
}

void PelluneDelegate::loadUserAccounts()
{
    archives_.loadUserAccounts();
}

// Loads and notifies within this one call; the overload below spreads the reading over several
// turns.
void PelluneDelegate::loadBuddyAccounts()
{
    logElapsed("before loading buddies");
    archives_.loadBuddyAccounts();
    buddyAccountsLoaded();
}

void PelluneDelegate::loadBuddyAccounts(std::function<void()> then)
{
    logElapsed("before loading buddies");
    archives_.loadBuddyAccounts([this, then = std::move(then)] {
        // Before the contacts' notice: the steps it queues run ahead of the buddy list's first
        // sort and paint of a large roster, so the session's calls are out while that goes on.
        then();
        buddyAccountsLoaded();
    });
}

void PelluneDelegate::buddyAccountsLoaded()
{
    const QStringList& lastChat = archives_.lastChat();
    // The entries are the contact's key, the room and, if there is a third, the input text. Fewer
    // than two make no request, and a request that is already waiting takes precedence over the
    // last chat.
    if (lastChat.size() > 1 && !launchChatOnLoad_) {
        // A placeholder contact is made for an unknown key of a known account; a key whose
        // account is gone makes no request.
        if (auto contact = user().buddyAccountFromKey(lastChat.at(0), true)) {
            LaunchChat request{contact, lastChat.at(1), std::nullopt};
            // With two entries the text stays absent rather than empty, so pushChatOnLoad does not
            // open the input.
            if (lastChat.size() >= 3)
                request.inputText = lastChat.at(2);
            launchChatOnLoad_ = request;
        }
    }
    // Posted whether or not a chat was requested, since the contacts have changed either way.
    BuddyListChangeNotification.post();
    logElapsed("after loading buddies");
}

void PelluneDelegate::loadPounces()
{
    archives_.loadPounces();
}

std::shared_ptr<ConnectionState> PelluneDelegate::loadConnectionState()
{
    return archives_.loadConnectionState();
}

void PelluneDelegate::queueSaveBL()
{
    archives_.queueSave();
}

void PelluneDelegate::checkSaveBL(Timer* timer)
{
    archives_.checkSave(timer);
}

void PelluneDelegate::saveBL()
{
    archives_.save();
}

// Also the saveState hook of lifecycle_, so saving for sleep or quitting takes the same path: the
// archives first, then the connection state that loadConnectionState reads at the next launch.
void PelluneDelegate::saveState()
{
    archives_.save();
    archives_.saveConnectionState();
}

bool PelluneDelegate::saveUserAccounts()
{
    return archives_.saveUserAccounts();
}

bool PelluneDelegate::saveBuddyAccounts()
{
    return archives_.saveBuddyAccounts();
}

void PelluneDelegate::saveConnectionState()
{
    archives_.saveConnectionState();
}

// ---- sleep, wake and quitting ------------------------------------------------------------------

void PelluneDelegate::applicationDidEnterBackground()
{
    // The lifecycle part comes back to this delegate through the hooks given in the constructor,
    // for the server, the badge number, the saving and the disconnected accounts.
    lifecycle_.applicationDidEnterBackground();
}

void PelluneDelegate::runBackgroundTask()
{
    lifecycle_.runBackgroundTask();
}

void PelluneDelegate::backgroundTaskExpired()
{
    lifecycle_.backgroundTaskExpired();
}

void PelluneDelegate::disconnectServerOnBackground()
{
    lifecycle_.disconnectServerOnBackground();
}

void PelluneDelegate::applicationDidBecomeActive()
{
    lifecycle_.applicationDidBecomeActive();
}

void PelluneDelegate::checkServerConnection()
{
    lifecycle_.checkServerConnection();
}

void PelluneDelegate::applicationWillTerminate()
{
    // Once this has marked the application as quit, quitBeforeLoaded stops the launch steps that
    // are still queued.
    lifecycle_.applicationWillTerminate();
}

void PelluneDelegate::applicationDidReceiveMemoryWarning()
{
    Log::error(QStringLiteral("Low memory warning, cleared cache space"));
}

// ---- server events -----------------------------------------------------------------------------

void PelluneDelegate::reEnableSound()
{
    // This and the calls below go to the hub that the Server also has as its delegate, so requests
    // from the screens and events from the session meet in one object.
    events_.reEnableSound();
}

void PelluneDelegate::updateIconData(const std::shared_ptr<Icon>& icon,
                                     const std::shared_ptr<UserAccount>& account)
{
    events_.updateIconData(icon, account);
}

void PelluneDelegate::createChatroom(const QString& room, const std::shared_ptr<UserAccount>& account)
{
    events_.createChatroom(room, account);
}

QDateTime PelluneDelegate::toLocalTime(std::int64_t serverMilliseconds) const
{
    return events_.toLocalTime(serverMilliseconds);
}

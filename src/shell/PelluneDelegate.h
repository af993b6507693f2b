#pragma once

#include "platform/core/ArchiveValue.h"
#include "platform/core/Lifetime.h"
#include "platform/ui/ControllerTypes.h"
#include "session/ServerDelegate.h"
#include "shell/AppLifecycle.h"
#include "shell/ApplicationObjectPort.h"
#include "shell/ChatWindowCache.h"
#include "shell/ProfileArchives.h"
#include "shell/ServerEventHub.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>

class ActivityIndicator;
class BuddyAccount;
class ChatControllerInterface;
class ChatStream;
class ConnectingOverlay;
class ConnectionState;
class DelegatePorts;
class Icon;
class Notification;
class PelluneSplitViewController;
class Server;
class Skin;
class Timer;
class View;
class ViewController;
class Window;

// The application delegate: starts the system (the window, the accounts, 0.25 s later the
// contacts, the saved chats and the session) and keeps the interface the screens and the session
// know it by, handing the work to classes of its own: the profile's archives (ProfileArchives),
// the server events (ServerEventHub), sleep, wake and quitting (AppLifecycle) and the chat
// windows (ChatWindowCache). It opens the chats that pushes, notifications, launch URLs and
// pounces name (PelluneDelegateLaunchRequests.cpp) and serves the screens: badges, the
// connecting overlay, modal presentation (PelluneDelegateScreens.cpp). One instance, reached
// through pellune() from launch on. Main thread only.
class PelluneDelegate : public ServerDelegate {
public:
    // A launch-chat request: the contact, the room ("" for a one-to-one chat), the input text.
    struct LaunchChat {
        std::shared_ptr<BuddyAccount> contact;
        QString room;
        std::optional<QString> inputText;
    };
    // What the application was started with: a URL of the client's scheme (with the program
    // that asked for it) or a pushed payload.
    struct LaunchOptions {
        QUrl url;
        QString sourceApplication;
        std::optional<QVariantMap> remoteNotification;
    };
    // The waits at the edges of the application's life (AppLifecycle::Timings).
    using LifecycleTimings = AppLifecycle::Timings;
    static void setLifecycleTimings(const LifecycleTimings& timings);
    static const LifecycleTimings& lifecycleTimings();
    // Launch URLs and pushed senders name a contact by at most this many characters.
    static constexpr int kMaxLaunchHandleLength = 256;

    PelluneDelegate();
    ~PelluneDelegate() override;
    PelluneDelegate(const PelluneDelegate&) = delete;
    PelluneDelegate& operator=(const PelluneDelegate&) = delete;

    // How long after a change the accounts and contacts are saved (3 s); process-wide, so that
    // tests can shorten it. A value not above 0 restores the default.
    static constexpr double kSaveDelay = ProfileArchives::kSaveDelay;
    static void setSaveDelay(double seconds);
    static double saveDelay();

    // Launch

    // The launch sequence, then the launch options. Always true.
    bool didFinishLaunchingWithOptions(const LaunchOptions& options = {});
    void applicationDidFinishLaunching();
    void delayLoad();
    void loadUserAccounts();
    void loadBuddyAccounts();
    void loadPounces();
    void loadSavedChats();
    void initializeConnectionAndLoginAccounts();
    // Push registration's answers: without a token the session sends an empty one.
    void didRegisterForRemoteNotifications(const QByteArray& deviceToken);
    void didFailToRegisterForRemoteNotifications(const QString& error);
    // Opens the chat once the saved chats are loaded; the text, when given, opens the input.
    void pushChatOnLoad(const std::shared_ptr<BuddyAccount>& contact, const QString& room,
                        const std::optional<QString>& inputText);

    // Saving

    void queueSaveBL();
    // A save of accounts and contacts is scheduled.
    bool isSavePending() const;
    void checkSaveBL(Timer* timer);
    void saveBL();
    // False when nothing was written.
    bool saveUserAccounts();
    // False when a file could not be written.
    bool saveBuddyAccounts();
    void saveState();
    void saveConnectionState();
    // After every handled batch: a new session (token, host or port) is written at once, the
    // stanza position and heartbeat at most every kConnectionStateSaveInterval seconds, so that
    // a start after a crash re-attaches as one after quitting does.
    void saveConnectionStateSoon();
    static constexpr double kConnectionStateSaveInterval = ProfileArchives::kConnectionStateSaveInterval;
    // The chat on screen's draft changed: written a moment later; with its message sent, at once
    // (before the message leaves), so that no start shows a text that went out.
    void saveLastChatSoon();
    void saveLastChat();
    std::shared_ptr<ConnectionState> loadConnectionState();
    // Writes the archive atomically, readable by the owner only; false when it could not, or
    // when the file there could not be read and is kept in place.
    bool saveToArchive(const QString& name, const ArchiveValue& rootObject);
    // Nothing for a missing file. A file that cannot be read is set aside and reads as nothing.
    std::optional<ArchiveValue> loadFromArchive(const QString& name);
    static QString path(const QString& name);

    // Sleep, wake and quitting (the machine's sleep is the background)

    void applicationDidEnterBackground();
    void runBackgroundTask();
    void backgroundTaskExpired();
    void disconnectServerOnBackground();
    void applicationDidBecomeActive();
    void checkServerConnection();
    // Logs out or detaches, saves and closes the store; the application quits after it.
    void applicationWillTerminate();
    // The desktop runs short of memory: logged; the caches that can be dropped observe the
    // platform's memory warning themselves.
    void applicationDidReceiveMemoryWarning();
    ApplicationObjectPort::TaskId backgroundTask() const { return lifecycle_.backgroundTask(); }

    // Pushes, notifications and launch URLs

    void didReceiveRemoteNotification(const QVariantMap& payload);
    void handleRemoteNotification(const QVariantMap& payload);
    // The contact of "account key/user name" (a placeholder for an unknown user of a known
    // account), its chat opened now or once the chats are loaded; none for a key that is
    // malformed, too long or holds control characters, or names no account.
    std::shared_ptr<BuddyAccount> doLaunchChatForBuddyKey(const QString& keyText, const QString& room);
    // A local notification the user activated: a message notification opens its sender's chat.
    void didActivateLocalNotification(const QVariantMap& userInfo);
    bool handleOpenURL(const QUrl& url);
    bool doHandleURL(const QUrl& url);
    std::shared_ptr<BuddyAccount> buddyAccountFromPath(const QString& path);

    // Server events (ServerDelegate)

    void contactChangesReceived(const QList<std::shared_ptr<BuddyAccount>>& contacts) override;
    void contactEventReceived(const std::shared_ptr<ContactEvent>& event) override;
    void messageReceived(const std::shared_ptr<InstantMessage>& message) override;
    void sendMessageStateUpdate(const std::shared_ptr<SendMessageStateEvent>& event) override;
    void buddyIconEventReceived(const std::shared_ptr<BuddyIconEvent>& event) override;
    void fileTransferRequestReceived(const std::shared_ptr<FileTransferRequest>& request) override;
    void
    accountStatusChangesReceived(const QList<std::shared_ptr<AccountStatusChangeEvent>>& changes) override;
    void accountPropertyChanged(const std::shared_ptr<AccountPropertyChangeEvent>& event) override;
    void infoUpdated(const std::shared_ptr<InfoUpdatedEvent>& event) override;
    void accountConnected(const std::shared_ptr<UserAccount>& account) override;
    void accountDisconnected(const std::shared_ptr<UserAccount>& account) override;
    void accountsDisconnectedOnError(const std::shared_ptr<AccountDisconnectedOnErrorEvent>& event) override;
    void exceptionOccurred(const std::shared_ptr<ZWError>& error) override;
    void callbackReceived() override;
    void chatRoomInviteReceived(const std::shared_ptr<ChatRoomInvite>& invite) override;
    void chatRoomEventReceived(const std::shared_ptr<ChatRoomEvent>& event) override;
    void threadInfoReceived(const std::shared_ptr<ThreadInfo>& info) override;
    void threadEventReceived(const std::shared_ptr<ChatRoomEvent>& event) override;

    void postBuddyListChangeNotification();
    void postAccountDataChangeNotification(const QList<std::shared_ptr<UserAccount>>& accounts);
    void reEnableSound();
    void updateIconData(const std::shared_ptr<Icon>& icon, const std::shared_ptr<UserAccount>& account);
    void createChatroom(const QString& room, const std::shared_ptr<UserAccount>& account);
    QDateTime toLocalTime(std::int64_t serverMilliseconds) const;
    void doStartPounceChat(const std::shared_ptr<BuddyAccount>& contact);
    void doCancelPounce(const std::shared_ptr<BuddyAccount>& contact);
    void removePounce(const std::shared_ptr<BuddyAccount>& contact);

    // Services for the screens

    Window* window() const { return window_.get(); }
    PelluneSplitViewController* splitViewController() const { return splitViewController_.get(); }
    ViewController* multiChatController() const;
    ViewController* buddyListController() const;
    ViewController* accountListController() const;
    Server* server() const { return server_.get(); }
    Skin* skin() const { return skin_.get(); }
    bool isLoaded() const { return loaded_; }
    bool isActive() const { return lifecycle_.isActive(); }
    bool isTerminating() const { return lifecycle_.isTerminating(); }
    const QByteArray& devtoken() const { return devtoken_; }
    bool isPounceActive() const { return isPounceActive_; }
    bool isReceiveMessageSoundDisabled() const { return events_.isReceiveMessageSoundDisabled(); }
    void setDisableReceiveMessageSound(bool disabled) { events_.setDisableReceiveMessageSound(disabled); }
    const std::optional<LaunchChat>& launchChatOnLoad() const { return launchChatOnLoad_; }
    void setLaunchChatOnLoad(std::optional<LaunchChat> request) { launchChatOnLoad_ = std::move(request); }
    bool isNetworkActivityIndicatorVisible() const { return networkActivityIndicatorVisible_; }
    int applicationBadgeNumber() const;

    // The chat windows: one per stream asked about, made when missing.
    std::shared_ptr<ChatControllerInterface> chatController(const std::shared_ptr<ChatStream>& stream);
    std::shared_ptr<ChatControllerInterface> chatControllerForChat(const std::shared_ptr<ChatStream>& stream)
    {
        return chatController(stream);
    }
    std::shared_ptr<ChatControllerInterface>
    chatControllerForBuddyAccount(const std::shared_ptr<BuddyAccount>& contact);
    void checkInitChatControllers();
    using ChatControllers = ChatWindowCache::Windows;
    ChatControllers allChatControllersSortedByUnreadThenCreateTimeEarliestFirst();
    ChatControllers allChatControllersSortedByUnreadThenTimeLatestFirst();
    ChatControllers allChatControllersSortedTimeLatestFirst();
    std::shared_ptr<ChatControllerInterface> lastDisplayedChatAtIndex(int index);
    std::shared_ptr<ChatControllerInterface> lastDisplayedChat() { return lastDisplayedChatAtIndex(0); }
    // The chat windows themselves, for the navigator the application hands them to.
    ChatWindowCache& chatWindows() { return chatWindows_; }
    // The cache as it is (none before its first use).
    const std::optional<ChatControllers>& cachedChatControllers() const { return chatWindows_.windows(); }
    std::shared_ptr<ChatControllerInterface> visibleChatController() const;
    bool isVisibleViewController(const ViewController* controller) const;
    void showChatController(const std::shared_ptr<ChatControllerInterface>& controller, ViewController* from);
    bool isVisibleChat(const InstantMessage& message) const;
    // Closes the chat: the next one shows in its place when it was on screen.
    void endChat(const std::shared_ptr<ChatStream>& stream);

    // Modal screens, over the whole split view except in the current context (ModalLauncher).
    void launchFullScreenModalController(const std::shared_ptr<ViewController>& controller, bool animated);
    void launchPageSheetModalController(const std::shared_ptr<ViewController>& controller,
                                        ViewController* from, bool animated);
    void launchFormSheetModalController(const std::shared_ptr<ViewController>& controller,
                                        ViewController* from, bool animated);
    void launchCurrentContextModalController(const std::shared_ptr<ViewController>& controller,
                                             ViewController* from, bool animated);
    View* fullScreenView() const;
    InterfaceOrientation interfaceOrientation() const;
    static bool isLandscapeOrientation(const ViewController& controller);

    void initSkin();
    void updateAppBadgeCount();
    void delayUpdateBadge();
    void setUpReconnectActivityIndicator();
    void startGlobalSpinner(const QString& text);
    void stopGlobalSpinner(const QString& text);
    void stopGlobalSpinner();
    void hideContainer();
    const ConnectingOverlay* connectingOverlay() const { return overlay_.get(); }
    void setDesiredStatusBarStyle(int style) { statusBarStyle_ = style; }

    void onNSUserDefaultsDidChangeNotification(const Notification& notification);
    void onColorThemeChanged(const Notification& notification);
    void closeDummy(const std::shared_ptr<ViewController>& cover);
    void onKeyboardWillShow(const Notification& notification);
    void _onChatUnreadChange(const Notification& notification);
    void _onServerNotificationStateChange(const Notification& notification);
    void _onBuddyPounce(const Notification& notification);

private:
    // Registers the delegate's ports for the layers below (the model's visible-chat and
    // buddy-list hooks, the session's terminating and token questions).
    void installPorts();
    void removePorts();
    void openFirstScreen();
    // After a re-attach: the messages whose send was left unconfirmed go again under their id.
    void resendUnsettledMessages();
    // After a re-attach: the accounts whose roster of the session is not saved sign on again in
    // it once it has answered.
    void signOnAgainOnceReattached(const QList<std::shared_ptr<UserAccount>>& accounts, const QString& token);
    void signOnOnceReattachedNow();
    // Those messages go again (a re-attach) or, in a new session or none, show as failed.
    void settleUnsettledMessages(bool resend);
    void setNetworkActivityIndicatorVisible(bool visible);
    // delayUpdateBadge on the next turn, once however often asked in this one.
    void scheduleBadgeUpdate();

    std::shared_ptr<Window> window_;
    std::shared_ptr<PelluneSplitViewController> splitViewController_;
    std::unique_ptr<ConnectingOverlay> overlay_;
    std::shared_ptr<ActivityIndicator> activityMark_;
    ChatWindowCache chatWindows_;
    std::unique_ptr<Server> server_;
    std::shared_ptr<Skin> skin_;
    bool loaded_ = false;
    std::optional<LaunchChat> launchChatOnLoad_;
    struct SignOnOnceReattached {
        QString token;
        QList<std::shared_ptr<UserAccount>> accounts;
    };
    std::optional<SignOnOnceReattached> signOnOnceReattached_;
    bool isPounceActive_ = false;
    QByteArray devtoken_;
    int statusBarStyle_ = 0;
    bool networkActivityIndicatorVisible_ = false;
    // The badge number while no application object keeps it.
    int applicationBadgeNumber_ = 0;
    ProfileArchives archives_;
    AppLifecycle lifecycle_;
    ServerEventHub events_;
    QString lastBootstrapUrl_;
    std::shared_ptr<DelegatePorts> ports_;
    Lifetime lifetime_;
};

// The application delegate; null before launch has stored it and after it is gone.
PelluneDelegate* pellune();

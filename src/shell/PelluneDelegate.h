#pragma once

#include "platform/core/ArchiveValue.h"
#include "platform/core/Lifetime.h"
#include "platform/ui/ControllerTypes.h"
#include "shell/AppLifecycle.h"
#include "shell/ApplicationObjectPort.h"
#include "shell/ChatWindowCache.h"
#include "shell/ProfileArchives.h"
#include "shell/ScreenParts.h"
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
struct KeyboardChange;
class PelluneSplitViewController;
class Server;
class Skin;
class Timer;
class View;
class ViewController;
class Window;

// The application delegate: starts the system (the window, the accounts, 0.25 s later the
// contacts, the saved chats and the session) and keeps the operations it is known by, handing the
// work to parts of its own that it also hands out: the profile's archives (archives()), the server
// events (serverEvents(), the session's delegate), sleep, wake and quitting (lifecycle()) and the
// chat windows (chatWindows()). It opens the chats that pushes, notifications, launch URLs and
// pounces name (PelluneDelegateLaunchRequests.cpp) and serves the screens: badges, the
// connecting overlay, modal presentation (PelluneDelegateScreens.cpp). One instance, reached
// through pellune() from launch on. Main thread only.
class PelluneDelegate : public ScreenParts {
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
    // Launch URLs and pushed senders name a contact by at most this many characters.
    static constexpr int kMaxLaunchHandleLength = 256;

    PelluneDelegate();
    ~PelluneDelegate() override;
    PelluneDelegate(const PelluneDelegate&) = delete;
    PelluneDelegate& operator=(const PelluneDelegate&) = delete;

    // The parts

    // What the profile keeps on disk; a change of the registry is saved by them on their own.
    ProfileArchives& archives() override { return archives_; }
    const ProfileArchives& archives() const { return archives_; }
    // Sleep, wake and quitting.
    AppLifecycle& lifecycle() { return lifecycle_; }
    const AppLifecycle& lifecycle() const { return lifecycle_; }
    // One window per chat stream asked about.
    ChatWindowCache& chatWindows() { return chatWindows_; }
    const ChatWindowCache& chatWindows() const { return chatWindows_; }
    // The session's delegate: every server event applied to the model.
    ServerEventHub& serverEvents() { return events_; }
    const ServerEventHub& serverEvents() const { return events_; }

    // Launch

    // The launch sequence, then the launch options. Always true.
    bool didFinishLaunchingWithOptions(const LaunchOptions& options = {});
    void applicationDidFinishLaunching();
    void delayLoad();
    void loadUserAccounts();
    void loadBuddyAccounts();
    // The same across run-loop turns; `then` runs once the contacts are in, before the notice
    // of them is posted.
    void loadBuddyAccounts(std::function<void()> then);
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
    void checkSaveBL(Timer* timer);
    void saveBL();
    // False when nothing was written.
    bool saveUserAccounts();
    // False when a file could not be written.
    bool saveBuddyAccounts();
    void saveState();
    void saveConnectionState();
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

    // Server events (the session's delegate is serverEvents())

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
    Server* server() const override { return server_.get(); }
    Skin* skin() const { return skin_.get(); }
    bool isLoaded() const override { return loaded_; }
    // The account archive has been read, early in the launch.
    bool areUserAccountsLoaded() const override { return archives_.userAccountsLoaded(); }
    bool isActive() const { return lifecycle_.isActive(); }
    bool isTerminating() const { return lifecycle_.isTerminating(); }
    const QByteArray& devtoken() const { return devtoken_; }
    bool isPounceActive() const { return isPounceActive_; }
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
    void startGlobalSpinner(const QString& text) override;
    void stopGlobalSpinner(const QString& text) override;
    void stopGlobalSpinner() override;
    void hideContainer();
    const ConnectingOverlay* connectingOverlay() const { return overlay_.get(); }
    void setDesiredStatusBarStyle(int style) { statusBarStyle_ = style; }

    void onNSUserDefaultsDidChangeNotification(const Notification& notification);
    void onColorThemeChanged(const Notification& notification);
    void closeDummy(const std::shared_ptr<ViewController>& cover);
    void onKeyboardWillShow(const KeyboardChange& change);
    void _onChatUnreadChange(const Notification& notification);
    void _onServerNotificationStateChange(std::int32_t state);
    void _onBuddyPounce(const Notification& notification);

private:
    // Registers the delegate's ports for the layers below (the model's visible-chat and
    // buddy-list hooks, the session's terminating and token questions).
    void installPorts();
    void removePorts();
    void openFirstScreen();
    // True (and logged) once the application quit: a launch step still queued then is left out.
    bool quitBeforeLoaded(const char* step) const;
    // The last chat asked for once the contacts are in, and the buddy list told.
    void buddyAccountsLoaded();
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

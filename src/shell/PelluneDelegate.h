#pragma once

#include "platform/core/ArchiveValue.h"
#include "platform/core/Lifetime.h"
#include "session/ServerDelegate.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class BuddyAccount;
class ChatStream;
class ConnectingOverlay;
class ConnectionState;
class DelegatePorts;
class Icon;
class Notification;
class Server;
class Skin;
class Timer;
class ViewController;
class Window;

// The application delegate: starts the system (the window, the accounts, 0.25 s later the
// contacts, the saved chats and the session), keeps the accounts and contacts saved in keyed
// archives in the documents folder, and applies every server event to the model
// (PelluneDelegateServerEvents.cpp). One instance, reached through pellune() from launch on.
// Main thread only.
class PelluneDelegate : public ServerDelegate {
public:
    // A launch-chat request: the contact, the room ("" for a one-to-one chat), the input text.
    struct LaunchChat {
        std::shared_ptr<BuddyAccount> contact;
        QString room;
        std::optional<QString> inputText;
    };

    PelluneDelegate();
    ~PelluneDelegate() override;
    PelluneDelegate(const PelluneDelegate&) = delete;
    PelluneDelegate& operator=(const PelluneDelegate&) = delete;

    // How long after a change the accounts and contacts are saved (3 s); process-wide, so that
    // tests can shorten it. A value not above 0 restores the default.
    static constexpr double kSaveDelay = 3.0;
    static void setSaveDelay(double seconds);
    static double saveDelay();

    // Launch

    // The launch sequence, then the launch options (none on the desktop yet). Always true.
    bool didFinishLaunchingWithOptions();
    void applicationDidFinishLaunching();
    void delayLoad();
    void loadUserAccounts();
    void loadBuddyAccounts();
    void loadPounces();
    void loadSavedChats();
    void initializeConnectionAndLoginAccounts();
    // Push registration's answer: without a token the session sends an empty one.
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
    void saveBuddyAccounts();
    void saveState();
    void saveConnectionState();
    std::shared_ptr<ConnectionState> loadConnectionState();
    // Writes the archive atomically, readable by the owner only; false when it could not, or
    // when the file there could not be read and is kept in place.
    bool saveToArchive(const QString& name, const ArchiveValue& rootObject);
    // Nothing for a missing file. A file that cannot be read is set aside and reads as nothing.
    std::optional<ArchiveValue> loadFromArchive(const QString& name);
    static QString path(const QString& name);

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
    Server* server() const { return server_.get(); }
    Skin* skin() const { return skin_.get(); }
    bool isLoaded() const { return loaded_; }
    bool isActive() const { return isActive_; }
    bool isTerminating() const { return terminationInProgress_; }
    const QByteArray& devtoken() const { return devtoken_; }
    bool isPounceActive() const { return isPounceActive_; }
    bool isReceiveMessageSoundDisabled() const { return disableReceiveMessageSound_; }
    void setDisableReceiveMessageSound(bool disabled) { disableReceiveMessageSound_ = disabled; }
    const std::optional<LaunchChat>& launchChatOnLoad() const { return launchChatOnLoad_; }
    void setLaunchChatOnLoad(std::optional<LaunchChat> request) { launchChatOnLoad_ = std::move(request); }
    bool isNetworkActivityIndicatorVisible() const { return networkActivityIndicatorVisible_; }
    int applicationBadgeNumber() const { return applicationBadgeNumber_; }

    // The chat on screen, through the chat screens; the one last asked for until they exist.
    std::shared_ptr<ChatStream> visibleChatStream() const;
    bool isVisibleChat(const InstantMessage& message) const;
    void showChatStream(const std::shared_ptr<ChatStream>& stream, const std::optional<QString>& inputText);

    void initSkin();
    void updateAppBadgeCount();
    void delayUpdateBadge();
    void setUpReconnectActivityIndicator();
    void startGlobalSpinner(const QString& text);
    void stopGlobalSpinner(const QString& text);
    void stopGlobalSpinner();
    void hideContainer();
    // Shows the controller modally as a form sheet over the window's first screen.
    void launchFormSheetModalController(const std::shared_ptr<ViewController>& controller,
                                        ViewController* fromController, bool animated);
    const ConnectingOverlay* connectingOverlay() const { return overlay_.get(); }
    void setDesiredStatusBarStyle(int style) { statusBarStyle_ = style; }

    void onNSUserDefaultsDidChangeNotification(const Notification& notification);
    void onColorThemeChanged(const Notification& notification);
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
    void disconnectAccountAndContacts(const std::shared_ptr<UserAccount>& account);
    // The saved-file step of saveBuddyAccounts: timed and logged as success or failure.
    void saveTimed(const QString& name, const ArchiveValue& root, const QString& what, int count);
    void updateWindowTitle();

    std::shared_ptr<Window> window_;
    std::shared_ptr<ViewController> rootController_;
    std::unique_ptr<ConnectingOverlay> overlay_;
    std::unique_ptr<Server> server_;
    std::shared_ptr<Skin> skin_;
    bool loaded_ = false;
    bool buddiesLoadedFromPersistence_ = false;
    bool userAcctsLoadedFromPersistence_ = false;
    std::optional<QStringList> launchChatFromArchive_;
    std::optional<LaunchChat> launchChatOnLoad_;
    bool isActive_ = false;
    bool isPounceActive_ = false;
    bool blDirty_ = false;
    std::weak_ptr<Timer> saveBLTimer_;
    QByteArray devtoken_;
    bool disableReceiveMessageSound_ = false;
    bool terminationInProgress_ = false;
    int statusBarStyle_ = 0;
    bool networkActivityIndicatorVisible_ = false;
    int applicationBadgeNumber_ = 0;
    // Archives that could not be read and could not be set aside: never written over.
    QSet<QString> unreadableArchives_;
    // Until the chat screens exist: the chat last asked to be shown, and its input text.
    std::weak_ptr<ChatStream> requestedChat_;
    QString requestedChatText_;
    QString lastBootstrapUrl_;
    std::shared_ptr<DelegatePorts> ports_;
    Lifetime lifetime_;
};

// The application delegate; null before launch has stored it and after it is gone.
PelluneDelegate* pellune();

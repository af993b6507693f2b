#pragma once

#include "platform/core/Lifetime.h"
#include "platform/core/Notice.h"
#include "session/ServerDelegate.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class AppLifecycle;
class BuddyAccount;
class Icon;
class ProfileArchives;
class Server;
class UserAccount;

// Posted (no object) when the roster, presence or invitations changed; list screens rebuild.
inline constexpr Notice<> BuddyListChangeNotification("QVBuddyListChange");
// Posted (no object) with the own accounts that changed (signed on or off, added, removed, edited).
inline constexpr Notice<QList<std::shared_ptr<UserAccount>>>
    AccountsDataChangeNotification("QVAccountsDataChange");
// Posted with the thread as object when a thread came or its subject changed.
inline constexpr Notice<> ThreadChangeNotification("QVThreadChange");

// The server-event hub, the session's delegate: every session callback applied to the registry
// and the chat streams, with its sound, alert, save and coarse notice. A large roster goes in over
// several run-loop turns; what comes after it waits for it. Main thread only.
class ServerEventHub : public ServerDelegate {
public:
    // What the events touch beyond the model: the badge, the network activity mark that a
    // callback ends, and the owner's own step after each handled batch.
    struct Hooks {
        std::function<void()> updateAppBadgeCount;
        std::function<void()> networkActivityEnded;
        std::function<void()> batchHandled;
    };

    // The session is the owner's (none until it starts); the archives save what changed, the
    // life cycle says whether a background task runs.
    ServerEventHub(std::unique_ptr<Server>& server, ProfileArchives& archives, AppLifecycle& lifecycle,
                   Hooks hooks = {});
    ~ServerEventHub() override;
    ServerEventHub(const ServerEventHub&) = delete;
    ServerEventHub& operator=(const ServerEventHub&) = delete;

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

    void reEnableSound();
    void updateIconData(const std::shared_ptr<Icon>& icon, const std::shared_ptr<UserAccount>& account);
    void createChatroom(const QString& room, const std::shared_ptr<UserAccount>& account);
    QDateTime toLocalTime(std::int64_t serverMilliseconds) const;

    // What a push announced also comes through the session: it must not ring twice.
    bool isReceiveMessageSoundDisabled() const { return disableReceiveMessageSound_; }
    void setDisableReceiveMessageSound(bool disabled) { disableReceiveMessageSound_ = disabled; }
    // Roster entries not applied yet.
    qsizetype pendingContactCount() const { return pendingContacts_.size(); }

private:
    void applyContactSlice();
    void applyPendingContacts();
    void disconnectAccountAndContacts(const std::shared_ptr<UserAccount>& account);
    void queueSaveBL();
    void saveConnectionStateSoon();
    void postBuddyListChangeInTurn();
    void updateAppBadgeCount();
    void networkActivityEnded();
    QString sessionToken() const;
    // The rosters of the session's batch are kept as arrived once no contact of it waits.
    void rostersArrived();

    std::unique_ptr<Server>& server_;
    ProfileArchives& archives_;
    AppLifecycle& lifecycle_;
    Hooks hooks_;
    bool disableReceiveMessageSound_ = false;
    bool buddyListChangePending_ = false;
    // Roster entries and their icons not applied yet: a large roster goes in over several turns.
    QList<std::shared_ptr<BuddyAccount>> pendingContacts_;
    // When the last slice's buddy-list notice went out.
    QElapsedTimer sliceNotice_;
    QList<std::shared_ptr<BuddyIconEvent>> pendingIcons_;
    // The session of the last batch while its contacts still go in.
    QString rostersArriving_;
    Lifetime lifetime_;
};

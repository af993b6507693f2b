#pragma once

#include <QList>

#include <memory>

class AccountDisconnectedOnErrorEvent;
class AccountPropertyChangeEvent;
class AccountStatusChangeEvent;
class BuddyAccount;
class BuddyIconEvent;
class ChatRoomEvent;
class ChatRoomInvite;
class ContactEvent;
class FileTransferRequest;
class InfoUpdatedEvent;
class InstantMessage;
class SendMessageStateEvent;
class ThreadInfo;
class UserAccount;
class ZWError;

// The delegate's callbacks as values, so that an event can name the one it is for. Named and
// ordered like the operations below.
enum class ServerCallback {
    contactChangesReceived,
    contactEventReceived,
    messageReceived,
    sendMessageStateUpdate,
    buddyIconEventReceived,
    fileTransferRequestReceived,
    accountStatusChangesReceived,
    accountPropertyChanged,
    infoUpdated,
    accountConnected,
    accountDisconnected,
    accountsDisconnectedOnError,
    exceptionOccurred,
    callbackReceived,
    chatRoomInviteReceived,
    chatRoomEventReceived,
    threadInfoReceived,
    threadEventReceived,
};

// Everything the session learns from the relay server reaches its one delegate (the application
// delegate) through these callbacks, on the main thread and always on a later run-loop turn than
// the callback or answer that caused it.
class ServerDelegate {
public:
    virtual ~ServerDelegate();

    // Roster states in callback order, each a detached contact carrying the new state.
    virtual void contactChangesReceived(const QList<std::shared_ptr<BuddyAccount>>& contacts) = 0;
    virtual void contactEventReceived(const std::shared_ptr<ContactEvent>& event) = 0;
    // An InstantMessage, or a FileTransfer for a file sent as a link.
    virtual void messageReceived(const std::shared_ptr<InstantMessage>& message) = 0;
    virtual void sendMessageStateUpdate(const std::shared_ptr<SendMessageStateEvent>& event) = 0;
    virtual void buddyIconEventReceived(const std::shared_ptr<BuddyIconEvent>& event) = 0;
    virtual void fileTransferRequestReceived(const std::shared_ptr<FileTransferRequest>& request) = 0;
    virtual void
    accountStatusChangesReceived(const QList<std::shared_ptr<AccountStatusChangeEvent>>& changes) = 0;
    virtual void accountPropertyChanged(const std::shared_ptr<AccountPropertyChangeEvent>& event) = 0;
    virtual void infoUpdated(const std::shared_ptr<InfoUpdatedEvent>& event) = 0;
    virtual void accountConnected(const std::shared_ptr<UserAccount>& account) = 0;
    virtual void accountDisconnected(const std::shared_ptr<UserAccount>& account) = 0;
    virtual void
    accountsDisconnectedOnError(const std::shared_ptr<AccountDisconnectedOnErrorEvent>& event) = 0;
    virtual void exceptionOccurred(const std::shared_ptr<ZWError>& error) = 0;
    virtual void callbackReceived() = 0;
    virtual void chatRoomInviteReceived(const std::shared_ptr<ChatRoomInvite>& invite) = 0;
    // Null for a room event of a type the client does not know.
    virtual void chatRoomEventReceived(const std::shared_ptr<ChatRoomEvent>& event) = 0;
    virtual void threadInfoReceived(const std::shared_ptr<ThreadInfo>& info) = 0;
    // Null for a thread event of a type the client does not know.
    virtual void threadEventReceived(const std::shared_ptr<ChatRoomEvent>& event) = 0;
};

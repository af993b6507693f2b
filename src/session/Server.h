#pragma once

#include "platform/core/Lifetime.h"
#include "platform/core/Notice.h"
#include "platform/core/Owner.h"
#include "platform/net/Reachability.h"
#include "session/Event.h"
#include "session/QueryString.h"
#include "session/SendMessageQueue.h"
#include "session/ServerDelegate.h"
#include "session/SocketConnectionDelegate.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QLatin1String>
#include <QList>
#include <QString>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class Account;
class BuddyAccount;
class BuddyIconEvent;
class ChatRoomInvite;
class ConnectionState;
class FileTransfer;
class FileTransferPort;
class HoxaAccount;
class InstantMessage;
class InvocationBasedPacketHandler;
class OutgoingMessagePort;
class Packet;
class Parser;
class RoomCallPort;
class SocketConnection;
class UnexpectedResponseCodeException;
class XmlParsingException;
class UserAccount;
class ZWError;

// Posted when the connection state changes, with the server as object and the new state
// (Server::ConnectionGood, ConnectionError or ConnectionRelogin).
inline constexpr Notice<std::int32_t> ServerConnectionStateNotification("QVServerConnectionState");

// The client's one session with the relay server. It signs the user's accounts on (over HTTP
// while no session exists, over the session socket once one does), opens the socket the sign-on
// answer names, keeps the accounts signed on in this session, turns every listen answer into
// delegate callbacks, and converts between the server's clock and the device's.
//
// The application makes one at launch with its delegate; the session installs itself as the
// model's server clock (ServerClockPort) while it lives. Every delegate callback runs on the main
// run loop on a later turn than what caused it, in the order fired, and dies with the session.
// Main thread only.
class Server : public SocketConnectionDelegate {
public:
    using Accounts = QList<std::shared_ptr<UserAccount>>;
    // Told once, on a later run-loop turn, whether a sign-on ended well.
    using ProgressCallback = std::function<void(bool)>;

    static constexpr double kSignOnTimeout = 25.0;
    // How long a sign-on over the socket waits for its answer; process-wide, so that tests can
    // shorten it. A value not above 0 restores kSignOnTimeout.
    static void setSignOnTimeout(double seconds);
    static double signOnTimeout();

    explicit Server(ServerDelegate* delegate);
    // Closes the socket without telling anyone; pending callbacks are dropped.
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Not owned.
    ServerDelegate* delegate() const { return delegate_; }
    void setDelegate(ServerDelegate* delegate) { delegate_ = delegate; }
    // None while there is no session, or while its socket is being replaced.
    const std::shared_ptr<SocketConnection>& socketConnection() const { return socket_; }
    // The session socket's address as the sign-on answer gave it; empty before.
    const QString& sessionSocketUrl() const { return socketUrl_; }
    // The session's HTTP address; empty before.
    const QString& sessionHttpUrl() const { return sessionHttpUrl_; }
    bool hasSessionToken() const { return !sessionToken_.isEmpty(); }
    const QString& sessionToken() const { return sessionToken_; }
    // Made with the first handled callback batch; none before.
    const ConnectionState* connectionState() const { return connectionState_.get(); }
    // Seconds to add to the device clock to get the server clock.
    double serverTimeDiff() const { return serverTimeDiff_; }
    // Consecutive connection errors; 0 while the connection is good.
    std::int32_t errorCount() const { return errorCount_; }
    // The relay server's base address (the "bootstrapUrl" setting).
    static QString bootstrapURL();
    // Where a sign-on that cannot reach its server goes once: the built-in fail-over address
    // unless another one is set.
    const QString& failoverUrl() const { return failoverUrl_; }
    void setFailoverUrl(const QString& url) { failoverUrl_ = url; }
    // The server's "timeout" info item; kept in the saved state (nothing before it exists).
    void setSessionTimeout(double seconds);

    // Signed-on accounts

    bool isLoggedIn() const { return !loggedInAccounts_.isEmpty(); }
    bool isLoggedInForAccount(const std::shared_ptr<UserAccount>& account) const;
    // In the order they signed on; no duplicates.
    const Accounts& loggedInAccounts() const { return loggedInAccounts_; }
    void addLoggedInAccount(const std::shared_ptr<UserAccount>& account);
    void removeLoggedInAccount(const std::shared_ptr<UserAccount>& account);
    void removeAllLoggedInAccounts() { loggedInAccounts_.clear(); }
    // Raises NetworkException "not.logged.in" unless the account (without one: any account) is
    // signed on in this session.
    void validateLoggedIn(const std::shared_ptr<UserAccount>& account = nullptr) const;
    // Raises NetworkException while a reconnect is in progress or there is no usable socket, and
    // OutOfCoverageException when the server cannot be reached. Calls check it before sending.
    void validateSocketConnection() const;

    // Coverage (see Coverage)

    static QString hostNameFromUrl(const QString& url);
    static bool isReachableWithoutRequiringConnection(Reachability::Flags flags);
    static bool isCoverageAvailableToUrl(const QString& url);
    static void validateCoverageIsAvailableToUrl(const QString& url);
    // For the socket's address, or the bootstrap address while there is none.
    void validateCoverageIsAvailable() const;

    // Sign-on. The results arrive as delegate callbacks (accountConnected,
    // accountsDisconnectedOnError) and through the progress callback.

    bool loginSingleAccount(const std::shared_ptr<UserAccount>& account, const Owner& progressTarget = {},
                            ProgressCallback progressCallback = {});
    bool loginAccounts(const Accounts& accounts, const Owner& progressTarget = {},
                       ProgressCallback progressCallback = {});
    // Signs on the accounts that are not signed on already. Answers false, sending nothing and
    // telling no one, when none is left; raises OutOfCoverageException when the server cannot be
    // reached. Mode 0 signs each account on with its last online mode.
    bool loginAccounts(const Accounts& accounts, std::int32_t mode, const QString& statusMessage,
                       const Owner& progressTarget = {}, ProgressCallback progressCallback = {});
    // Signs the accounts on in this session over its socket, those signed on in it already too:
    // the relay then sends what a sign-on brings (the roster, the own status) once more, and
    // takes an account the session did not have. Answers false, sending nothing, without a
    // socket or accounts.
    bool signOnInSession(const Accounts& accounts);

    // Outgoing messages

    // The queue of the user's outgoing messages; its one call in flight goes through
    // doSendMessage.
    SendMessageQueue& sendMessageQueue() { return sendMessageQueue_; }
    const SendMessageQueue& sendMessageQueue() const { return sendMessageQueue_; }
    // Queues the message; raises NetworkException "not.logged.in" (queueing nothing) when its
    // account is not signed on in this session.
    void sendMessage(const std::shared_ptr<InstantMessage>& message);
    // Makes the message's "sendmessage" call on the session socket. Answers the message when the
    // call went out, or when it failed for good (state 100 is then fired); none, changing
    // nothing, while there is no usable socket.
    std::shared_ptr<InstantMessage> doSendMessage(const std::shared_ptr<InstantMessage>& message);

    // Time

    // The server time of a device date, in milliseconds since 1970.
    std::int64_t toServerTimeMSec(const QDateTime& date) const;
    // The device date (in UTC) of a server time, to the whole second of the server's clock.
    QDateTime toLocalTime(std::int64_t serverMilliseconds) const;
    // A process-wide 64-bit counter, started at the time in milliseconds since 2001.
    static std::int64_t nextRequestId();

    // Events

    // Performs the callback with its argument on the delegate on a later run-loop turn.
    void fireEvent(ServerCallback callback, EventArgument argument = {});
    void fireExceptionEvent(const std::shared_ptr<ZWError>& error);
    // exceptionOccurred with the error, then the progress callback with false.
    void onError(const std::shared_ptr<ZWError>& error, const Owner& progressTarget,
                 const ProgressCallback& progressCallback);
    // One contactChangesReceived with all of them (none when empty); empties the list.
    void fireContactUpdates(QList<std::shared_ptr<BuddyAccount>>& contacts);
    // One buddyIconEventReceived per event, in order; empties the list.
    void fireBuddyIconUpdates(QList<std::shared_ptr<BuddyIconEvent>>& events);
    void fireAccountDisconnectedOnError(const std::shared_ptr<ZWError>& error, const Accounts& accounts);
    // The message's new outgoing state and the failure behind it: on a later run-loop turn the
    // session sets the state on the message, stores it and moves its queue on, then tells the
    // delegate (sendMessageStateUpdate).
    void fireSendMessageState(const std::shared_ptr<InstantMessage>& message, std::int32_t state,
                              const std::shared_ptr<ZWError>& failure = nullptr);

    // File transfers (each on a channel of its own to the session socket's host and port)

    static constexpr double kSendFileRequestTimeout = 30.0;
    // How long an offer waits for the peer's answer before the file goes by link; process-wide,
    // so that tests can shorten it. A value not above 0 restores kSendFileRequestTimeout.
    static void setSendFileRequestTimeout(double seconds);
    static double sendFileRequestTimeout();
    // Offers the file to the contact; accepted it streams, declined or unanswered it goes by
    // link. Raises when the account is not signed on or the socket is not usable.
    void sendFile(const std::shared_ptr<FileTransfer>& transfer);
    // Uploads the file for a link. Raises as sendFile does.
    void sendFileByLink(const std::shared_ptr<FileTransfer>& transfer);
    // Accepts an offer and receives the file. Raises as sendFile does.
    void receiveFile(const std::shared_ptr<FileTransfer>& transfer);
    // Declines an offer; failures are logged, and the offer is declined in any case.
    void denyFileTransfer(const std::shared_ptr<FileTransfer>& transfer);
    // The answer and the failure of an offer.
    void sendFileRequestResponse(const std::shared_ptr<Packet>& packet,
                                 const std::shared_ptr<FileTransfer>& fileTransfer);
    void onSendFileRequestError(const std::shared_ptr<ZWError>& error,
                                const std::shared_ptr<FileTransfer>& fileTransfer);

    // Calls on accounts, contacts, rooms and threads (ServerContactCalls.cpp, ServerRoomCalls.cpp).
    // Each builds one call, hands it to the session socket and returns at once; the server tells
    // the effect later through callbacks. Unless said otherwise, an account that is not signed on,
    // a socket being replaced and a server out of reach are raised to the caller before anything
    // is sent; a failure while the call is built or queued, and the call's time-out, go to the
    // delegate's exceptionOccurred.

    using Invitees = QList<std::shared_ptr<Account>>;
    using Members = std::shared_ptr<QList<std::shared_ptr<BuddyAccount>>>;
    // Told the outcome of a ping: null on success, else the failure.
    using PingCallback = std::function<void(const std::shared_ptr<ZWError>&)>;

    // The mode and message of the given accounts; with none, of every account of the session.
    void setStatusForAccounts(const Accounts& accounts, std::int32_t mode, const QString& statusMessage);
    void addContact(const std::shared_ptr<BuddyAccount>& contact, const QString& group);
    void updateContact(const std::shared_ptr<BuddyAccount>& contact, const QString& newGroup,
                       const QString& oldGroup);
    void removeContact(const std::shared_ptr<BuddyAccount>& contact);
    void setBuddyBlocking(bool block, const std::shared_ptr<BuddyAccount>& contact);
    void denyAddRequest(const QString& username, const std::shared_ptr<UserAccount>& account);
    void acceptAddRequest(const QString& username, const std::shared_ptr<UserAccount>& account, bool alsoAdd,
                          const QString& nickname, const QString& group);
    // The progress callback hears whether the server answered success.
    void setAccountProperty(const std::shared_ptr<UserAccount>& account, const QString& name,
                            const QString& value, const Owner& progressTarget = {},
                            ProgressCallback progressCallback = {});
    // The icon arrives later as a callback. Never raises: without a usable session it only logs.
    void requestBuddyIconOnAccount(const std::shared_ptr<UserAccount>& account, const QString& buddyUsername);
    // Uploads the account's own icon; the progress callback hears whether the server took it.
    void setBuddyIconOnAccount(const std::shared_ptr<UserAccount>& account, const QByteArray& iconData,
                               const Owner& progressTarget = {}, ProgressCallback progressCallback = {});
    // Sends the log file's text; over HTTP to the bootstrap address while there is no socket.
    // Raises every failure to the caller.
    void sendApplicationLogWithProgressTarget(const Owner& progressTarget = {},
                                              ProgressCallback progressCallback = {});
    void pingServerAsyncForTarget(const Owner& target, PingCallback callback);
    void requestAdSettings();

    void joinChatRoom(const std::shared_ptr<UserAccount>& account, const QString& room, const QString& server,
                      const QString& password, bool isAutoJoin, bool setRoomToAutoJoinOnSuccess);
    void startChatRoom(const std::shared_ptr<UserAccount>& account, const QString& room,
                       const QString& server, const QString& message, const Invitees& invitees,
                       const Owner& progressTarget = {}, ProgressCallback progressCallback = {});
    // Does nothing without invitees.
    void inviteToChatRoom(const std::shared_ptr<UserAccount>& account, const QString& room,
                          const QString& message, const Invitees& invitees);
    void leaveChatRoom(const std::shared_ptr<UserAccount>& account, const QString& room);
    // Never raise: every failure goes to exceptionOccurred.
    void acceptChatRoomInvite(const std::shared_ptr<ChatRoomInvite>& invite);
    void denyChatRoomInvite(const std::shared_ptr<ChatRoomInvite>& invite);
    void startThread(const std::shared_ptr<UserAccount>& account, const QString& subject,
                     const QString& message, const Invitees& invitees, const Owner& progressTarget = {},
                     ProgressCallback progressCallback = {});
    // Fills the list with the thread's members, the user himself left out; socket only.
    void loadThreadMembers(const QString& threadId, const std::shared_ptr<HoxaAccount>& account,
                           const Members& intoArray, const Owner& progressTarget = {},
                           ProgressCallback progressCallback = {});
    // Registers an account of the thread service and, once registered, signs it on.
    void registerThreads(const QString& username, const QString& displayName, const QString& password,
                         const Owner& progressTarget = {}, ProgressCallback progressCallback = {});
    void verifyThreadsAccount(const std::shared_ptr<HoxaAccount>& account, const QString& verificationCode,
                              const Owner& progressTarget = {}, ProgressCallback progressCallback = {});
    // The user names in order, "|" between them.
    static QString inviteesToString(const Invitees& invitees);

    // Session upkeep

    // The states ServerConnectionStateNotification announces.
    enum ConnectionStateValue : std::int32_t {
        ConnectionGood = 0,    // the error count went back to 0
        ConnectionError = 1,   // a connection error: reconnecting
        ConnectionRelogin = 2, // the server rejected the session: signing on again shortly
    };
    // The 120th consecutive error stops the session.
    static constexpr std::int32_t kMaxErrorCount = 119;
    // The waits of the upkeep, in seconds; process-wide, so that tests can shorten them. A value
    // not above 0 restores its default.
    struct UpkeepTimings {
        double reconnectDelay = 1.0;     // between reconnect attempts, and after a socket closed
        double failedOpeningDelay = 5.0; // after a socket failed to open
        double heartbeatAge = 120.0;     // a returning application older than this is in error
        double reloginDelay = 10.0;      // a rejected session signs on again after this
        double reloginSpread = 10.0;     // plus up to this much more, at random
        double relayRetryDelay = 5.0;    // a sign-on that could not reach the relay: first retry,
        double relayRetryMax = 60.0;     // doubling up to this
        double unreadableRetryDelay = 2.0; // a listen answer that could not be read: asked for again
        double unreadableRetryMax = 30.0;  // after this, doubling up to this
    };
    static void setUpkeepTimings(const UpkeepTimings& timings);
    // Listen answers in a row that may stop at the same callback before the stanzas they hold are
    // skipped (the user told).
    static constexpr int kUnreadableAttempts = 5;
    static const UpkeepTimings& upkeepTimings();

    // A relogin after a rejected session is scheduled.
    bool isReconnectPending() const { return reconnectPending_; }
    // Starts reconnecting with the current socket, unless the connection is already in error.
    void setInErrorState();
    // The check when the application comes back: re-arms the listen (in error when the last
    // heartbeat is old) or reconnects. Raises OutOfCoverageException when the server cannot be
    // reached. Does nothing without signed-on accounts, or while a socket opens or a relogin waits.
    void checkConnection();
    // Continues a saved session at launch with the accounts that were online: answers true when
    // it is (being) re-attached, false when the caller must sign on instead (the state timed out
    // or lacks its host, token, port or heartbeat).
    bool reattachSession(const Accounts& accounts, const ConnectionState& state);
    // Hands the server the push settings before the application sleeps or quits; the session
    // and its socket stay. Failures are only logged.
    void deattachNetwork();
    // Sign the accounts off. Raise NetworkException "not.logged.in" when there is nobody to sign
    // off, and PelluneException "NSInvalidArgumentException" without an account.
    void logoutAllAccounts();
    void logoutSingleAccount(const std::shared_ptr<UserAccount>& account);
    // The user chose another relay server ("bootstrapUrl"): the address of the last server that
    // failed and the built-in fail-over address belong to the old one and are dropped (the
    // fail-over address stays with the built-in relay server only).
    void relayAddressChanged();

    // Ends the session: the delegate hears that every signed-on account went offline (with the
    // failure, when there is one), the socket is closed and dropped, the error state cleared.
    void stopServer(const std::shared_ptr<ZWError>& failure = nullptr);

    // Socket delegate

    void connectionDidFailOpening(SocketConnection& connection) override;
    void connectionDidOpen(SocketConnection& connection) override;
    void connectionDidClose(SocketConnection& connection) override;
    void connectionDidReceiveCallbackPacket(SocketConnection& connection,
                                            const std::shared_ptr<Packet>& packet) override;

    // What the server's answers set off, as the transports hand them over; open so that answers
    // can be fed without a transport.

    // The listen answer's batch of callbacks; false when it was not handled (the failure is
    // dealt with as the socket's would be).
    bool parseCallback(const std::shared_ptr<Packet>& packet);
    // The sign-on answer for these accounts.
    void handleLoginPacket(const std::shared_ptr<Packet>& packet, const Accounts& accounts, bool isRetry);
    // These report a failure to the delegate and raise it again (so a progress target hears false),
    // except the invitation's, which only reports it.
    void onSetBuddyIconResponsePacket(const std::shared_ptr<Packet>& packet,
                                      const std::shared_ptr<UserAccount>& account, const QString& iconBase64);
    void onStartChatRoomResponsePacket(const std::shared_ptr<Packet>& packet,
                                       const std::shared_ptr<UserAccount>& account, bool isAutoJoin,
                                       bool setRoomToAutoJoinOnSuccess,
                                       const QString& bookmarkPassword = QString());
    void onInviteChatRoomAcceptResponsePacket(const std::shared_ptr<Packet>& packet,
                                              const std::shared_ptr<ChatRoomInvite>& invite);
    void onLoadThreadMembersPacket(const std::shared_ptr<Packet>& packet, const QString& threadId,
                                   const std::shared_ptr<HoxaAccount>& account, const Members& intoArray);
    void onRegisterHoxaResponsePacket(const std::shared_ptr<Packet>& packet, const QString& username,
                                      const QString& password);
    void onVerifyThreadsResponsePacket(const std::shared_ptr<Packet>& packet,
                                       const std::shared_ptr<HoxaAccount>& account);

private:
    class Clock;
    struct LoginEntry;

    void doLoginAccounts(const Accounts& accounts, bool isRetry, std::int32_t mode,
                         const QString& statusMessage, bool isFailoverAttempt, const Owner& progressTarget,
                         ProgressCallback progressCallback);
    CallParameters loginParameters(const Accounts& accounts, bool isRetry, std::int32_t mode,
                                   const QString& statusMessage) const;
    void handleLoginError(const std::shared_ptr<ZWError>& error, const Accounts& accounts, bool isRetry,
                          std::int32_t mode, const QString& statusMessage, bool canFailover);
    void applyLoginEntries(const QList<LoginEntry>& entries, const Accounts& accounts);
    void openSessionSocket(const QString& socketUrl, const QString& token, const QString& httpUrl,
                           std::int32_t startingStanzaId, std::int64_t timestamp);
    static bool isErrorEligibleForFailover(const std::shared_ptr<ZWError>& error);

    void onSendMessagePacket(const std::shared_ptr<Packet>& packet,
                             const std::shared_ptr<InstantMessage>& message);
    void onSendMessageError(const std::shared_ptr<ZWError>& error,
                            const std::shared_ptr<InstantMessage>& message);

    // A listen answer being read. A large one (a roster of many thousand contacts) is read over
    // several run-loop turns, each taking at most kBatchTurnMs, so that the window keeps answering;
    // its callbacks still go out in document order, and the answers that come meanwhile wait.
    struct CallbackBatch;
    static constexpr int kBatchTurnMs = 20;
    std::unique_ptr<CallbackBatch> batch_;
    std::deque<std::unique_ptr<CallbackBatch>> waitingBatches_;
    void readCallbackBatchTurn();
    // Reads on until the batch ends or the deadline passes: none while there is more to read, else
    // what parseCallback answers.
    std::optional<bool> readCallbackBatch(CallbackBatch& batch, const QDeadlineTimer& deadline);
    void finishCallbackBatch(CallbackBatch& batch, bool parsed);
    void handleCallbackElement(Parser& parser, QList<std::shared_ptr<BuddyAccount>>& contacts,
                               QList<std::shared_ptr<BuddyIconEvent>>& icons);
    void handleParseFailure(const std::exception_ptr& failure);
    // A listen answer that could not be read (it does not decipher, inflate or parse) is not
    // acknowledged: the socket's stanza position goes back to where it was, and the listen after
    // it waits a little longer each time, so the server sends the same stanzas again. The user
    // is told at once. The callbacks read before the fault were delivered; answers from the same
    // position hold them again at their head and skip them. When kUnreadableAttempts answers in
    // a row stop at the same callback, the user is told that those stanzas are skipped, and the
    // next listen acknowledges them.
    struct UnreadableRun {
        QString token;
        std::int32_t fromStanza = 0;
        // Callbacks at the head of the answers from fromStanza that were delivered already.
        qsizetype delivered = 0;
        int attempts = 0;
    };
    static constexpr qsizetype kUnreadablePrefix = 80;
    std::optional<UnreadableRun> unreadable_;
    // Callbacks to skip at the head of the answer.
    qsizetype deliveredAlready(const CallbackBatch& batch) const;
    // After the answer was read to its end.
    void settleUnreadableRun(const CallbackBatch& batch);
    // Answers the seconds the next listen waits.
    double keepUnreadableBatch(CallbackBatch& batch, const QString& reason);
    void handleInvalidResponseCode(const UnexpectedResponseCodeException& failure);
    void endOfSession(const QString& text);
    void updateConnectionState(const SocketConnection& socket);
    void doFire(const Event& event);
    // A sendMessageStateUpdate's own part, before the delegate is told.
    void settleMessageState(const Event& event);
    // The events fired and the steps that must follow them run in order from one queue, as many
    // in a run-loop turn as fit in kFiredTurnMs: a flood's messages do not each wait for a turn
    // (and a repaint) of their own, and the window still answers between the turns.
    static constexpr int kFiredTurnMs = 25;
    // An event, or a step; an event goes without a closure of its own, one allocation less for
    // each message of a flood.
    struct Fired {
        std::shared_ptr<const Event> event;
        std::function<void()> step;
    };
    std::deque<Fired> fired_;
    bool firedScheduled_ = false;
    void afterFired(std::function<void()> step);
    void afterFired(Fired fired);
    void runFired();

    // The calls' shared steps and their answers (ServerContactCalls.cpp, ServerRoomCalls.cpp).
    // Inside a catch block: logs the failure in flight with the text and hands it to exceptionOccurred.
    void reportCurrentException(const QString& text);
    // Raises unless the account is signed on in this session and the socket is usable.
    void validateCallAccount(const std::shared_ptr<UserAccount>& account) const;
    // Failures of the call go to exceptionOccurred; the action runs while the session lives.
    std::shared_ptr<InvocationBasedPacketHandler>
    answerHandler(const QString& callName, double timeout,
                  std::function<void(const std::shared_ptr<Packet>&)> onPacket);
    std::shared_ptr<InvocationBasedPacketHandler> reportingHandler(const QString& callName, double timeout);
    void sendReportedCall(const QString& callName, CallParameters params, const QString& errorText,
                          double timeout);
    void sendOnSocket(const QString& callName, CallParameters params,
                      const std::shared_ptr<InvocationBasedPacketHandler>& handler,
                      bool forceEncrypt = false);
    void sendOnSocketOrBootstrap(const QString& callName, CallParameters params,
                                 const std::shared_ptr<InvocationBasedPacketHandler>& handler,
                                 bool forceEncrypt);
    void onInviteChatRoomAcceptFailed(const std::shared_ptr<ZWError>& error,
                                      const std::shared_ptr<ChatRoomInvite>& invite);
    void delayLoginHoxaAccount(const std::shared_ptr<HoxaAccount>& account);
    // Rooms and invitations make their calls through the model's port while the session lives.
    void installRoomCallPort();
    void removeRoomCallPort();
    std::shared_ptr<RoomCallPort> roomCallPort_;
    // The model's ways to the send queue and the file calls (ServerModelPorts.cpp).
    void installModelPorts();
    void removeModelPorts();
    std::shared_ptr<OutgoingMessagePort> outgoingMessagePort_;
    std::shared_ptr<FileTransferPort> fileTransferPort_;

    // Session upkeep (ServerUpkeep.cpp).
    static constexpr QLatin1String kLastServerUrlOnError{"lastSvrUrlOnErr"};
    void delayHandleSocketClosedWithError(const std::shared_ptr<SocketConnection>& oldSocket);
    // A delayed reconnect step: nothing when a socket is live or opening, a relogin waits, or
    // nobody is signed on any more.
    void retrySocketError(const std::shared_ptr<SocketConnection>& oldSocket);
    void scheduleSocketErrorRetry(const std::shared_ptr<SocketConnection>& oldSocket, double delay);
    // Replaces the old socket (or, without one, opens one to the session's socket address) by a
    // socket that continues the session; counts the error and stops after too many.
    void handleSocketError(std::shared_ptr<SocketConnection> oldSocket);
    void incrementErrorCount();
    void clearSocketError();
    void rejoinBookmarkedRoomsLater();
    void postConnectionState(std::int32_t state);
    // Code 401 (the server no longer knows the session): drops the session, schedules a sign-on
    // of the online accounts and answers true; other codes answer false.
    bool tryReloginOnInvalidResponseCode(const UnexpectedResponseCodeException& failure);
    void delayRelogin();
    // Drops every pending reconnect step and relogin.
    void cancelUpkeep();
    // Accounts whose sign-on could not reach the relay server sign on again, quietly, when the
    // network comes back or a retry (backing off) finds the relay answering.
    struct RelayWait {
        Accounts accounts;
        std::int32_t mode = 0;
        QString statusMessage;
        double delay = 0;
        bool inFlight = false;
    };
    static bool isRelayOutOfReach(const std::shared_ptr<ZWError>& failure);
    void awaitRelay(const Accounts& accounts, std::int32_t mode, const QString& statusMessage);
    // After a failed sign-on: true when it was a quiet retry that keeps waiting (nobody told).
    bool keepAwaitingRelay(const std::shared_ptr<ZWError>& failure, const Accounts& accounts, std::int32_t mode,
                           const QString& statusMessage);
    void scheduleRelayRetry();
    void retryRelaySignOn();
    void stopAwaitingRelay(const std::shared_ptr<UserAccount>& account = nullptr);
    std::optional<RelayWait> relayWait_;
    // The last batch whose callbacks the delegate has taken and whose records the store has on
    // disk; a re-attach listens from there. Answers false when the store could not write it.
    bool recordHandledStanza(const SocketConnection& socket);
    // The listen that tells the server to drop the batch goes once its records are on disk: while
    // the store keeps them in memory (a full disk), the server keeps them too.
    void acknowledgeBatchWhenStored(const std::weak_ptr<SocketConnection>& socket);
    bool toldListenHeld_ = false;
    static std::int32_t handledStanzaId(const QString& token);
    QString recordedStanza_;
    // Until the first batch after a re-attach is read: a message the store already has (same
    // sender, server time and text, in a chat of the receiving account) was taken just before the
    // client stopped and is skipped.
    bool replayAfterReattach_ = false;
    static bool isStoredAlready(const InstantMessage& message);
    std::unique_ptr<Reachability> relayReachability_;
    void doLogout(const std::shared_ptr<UserAccount>& account);
    void handleLogoutPacket(const std::shared_ptr<Packet>& packet);
    CallParameters deattachParameters() const;
    // Whether a sign-on that cannot reach its server may go to the fail-over address.
    bool mayFailOver(const std::shared_ptr<ZWError>& error) const;
    // The built-in fail-over address while the relay setting is the built-in one, else none.
    static QString failoverUrlForRelay();
    // The outgoing message queue looks for work after every handled batch.
    void checkSendQueue() { sendMessageQueue_.checkQueue(); }

    // The checks before a file call: signed on, usable socket (its failure logged first).
    void validateForFileTransfer(const std::shared_ptr<FileTransfer>& transfer) const;
    // A sending channel to the session socket's address; by link when the transfer has no token.
    void startSendFileTransfer(const std::shared_ptr<FileTransfer>& transfer);
    void sendFileByLinkInstead(const std::shared_ptr<FileTransfer>& transfer);

    // Tells the delegate that the signed-on accounts went offline and empties the list; the
    // socket, the token and the addresses stay.
    void stopWithError(const std::shared_ptr<ZWError>& failure);
    void handleDisconnect(const std::shared_ptr<UserAccount>& account, const std::shared_ptr<ZWError>& error);
    // Forgets the token, the addresses and the socket (closed without a report).
    void dropSession();
    void closeSocket(std::shared_ptr<SocketConnection> socket);

    ServerDelegate* delegate_ = nullptr;
    QString sessionToken_;
    QString socketUrl_;
    QString sessionHttpUrl_;
    std::shared_ptr<SocketConnection> socket_;
    Accounts loggedInAccounts_;
    std::int32_t errorCount_ = 0;
    // A socket opened during the error state: the bookmarked rooms join once it clears.
    bool rejoinWhenGood_ = false;
    bool reconnectPending_ = false;
    double serverTimeDiff_ = 0;
    std::unique_ptr<ConnectionState> connectionState_;
    QString failoverUrl_;
    SendMessageQueue sendMessageQueue_;
    std::shared_ptr<Clock> clock_;
    Lifetime lifetime_;
};

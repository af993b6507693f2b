// The upkeep of the session: the socket's reports, reconnecting, the heartbeat check, relogin
// after a rejected session, re-attach at launch, detach, sign-off and stop.
#include "session/Server.h"

#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "model/Resource.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Tunable.h"
#include "session/ConnectionState.h"
#include "session/InvocationBasedPacketHandler.h"
#include "session/LogCurrentException.h"
#include "session/NetworkException.h"
#include "session/OutOfCoverageException.h"
#include "session/Packet.h"
#include "session/Parser.h"
#include "session/PushSettings.h"
#include "session/SessionApplicationPort.h"
#include "session/SocketConnection.h"
#include "session/SocketUrl.h"
#include "session/UnexpectedResponseCodeException.h"
#include "session/XmlParsingException.h"
#include "session/ZWError.h"
#include "store/SQL.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

// Keys of the delayed steps, so that a stop can drop them.
const QString kReconnectStep = QStringLiteral("reconnect");
const QString kReloginStep = QStringLiteral("relogin");
const QString kRelayRetryStep = QStringLiteral("relay retry");

// One instance serves the whole program, so a change through setUpkeepTimings reaches whichever
// Server next reads a delay. It is defined before timingsTracked because statics within one source
// file are initialised in order, and the registry is handed this object.
Server::UpkeepTimings timings;
[[maybe_unused]] const bool timingsTracked = TunableRegistry::track(timings);

// Zero, negative and NaN values take the fallback, since the comparison with 0 fails for each of
// them. With a fallback of 5, a given 0 yields 5 and a given 0.2 stays 0.2.
double orDefault(double value, double fallback)
{
    return value > 0 ? value : fallback;
}

QString dateText(const QDateTime& date)
{
    return date.isValid() ? date.toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("none");
}

} // namespace

// Fields left at zero or below return to their built-in values instead of keeping the current
// ones, so a partly filled argument resets the rest. A relay wait already running keeps the delay
// it copied when it began.
void Server::setUpkeepTimings(const UpkeepTimings& given)
{
    const UpkeepTimings defaults;
    timings.reconnectDelay = orDefault(given.reconnectDelay, defaults.reconnectDelay);
    timings.failedOpeningDelay = orDefault(given.failedOpeningDelay, defaults.failedOpeningDelay);
    timings.heartbeatAge = orDefault(given.heartbeatAge, defaults.heartbeatAge);
    timings.reloginDelay = orDefault(given.reloginDelay, defaults.reloginDelay);
    timings.reloginSpread = orDefault(given.reloginSpread, defaults.reloginSpread);
    timings.relayRetryDelay = orDefault(given.relayRetryDelay, defaults.relayRetryDelay);
    timings.relayRetryMax = orDefault(given.relayRetryMax, defaults.relayRetryMax);
    timings.unreadableRetryDelay = orDefault(given.unreadableRetryDelay, defaults.unreadableRetryDelay);
    timings.unreadableRetryMax = orDefault(given.unreadableRetryMax, defaults.unreadableRetryMax);
}

// Hands out the live object, not a snapshot: a caller that keeps the reference sees later calls of
// setUpkeepTimings.
const Server::UpkeepTimings& Server::upkeepTimings()
{
    return timings;
}

// ---- the socket's reports ----------------------------------------------------------------------

void Server::connectionDidOpen(SocketConnection& connection)
{
    Log::info(QStringLiteral("Connection did open"));
    // Sockets the session let go of no longer report; one that does is not adopted, so that the
    // session never holds two.
    if (&connection != socket_.get()) {
        Log::error(QStringLiteral("a socket that is not the session's opened, ignored"));
        return;
    }
    // An account that came online before its session's socket was open could not join its
    // bookmarked rooms; they join now. A socket that replaces a broken one takes calls only once
    // its first answer has cleared the error state, so they join then.
    if (errorCount_ != 0) {
        // Picked up by clearSocketError, which starts the joining once the error count drops back
        // to zero.
        rejoinWhenGood_ = true;
        return;
    }
    rejoinBookmarkedRoomsLater();
}

// Runs from the run loop with no delay, so the caller finishes its own work first. Which accounts
// take part is decided when the step runs, not when it is asked for.
void Server::rejoinBookmarkedRoomsLater()
{
    rejoinWhenGood_ = false;
    RunLoop::performLater(lifetime_, 0, [this] {
        // Loops over a copy, so a room check that leads to a change of loggedInAccounts_ cannot
        // upset the iteration.
        for (const std::shared_ptr<UserAccount>& account : Accounts(loggedInAccounts_)) {
            if (account && account->online())
                user().checkBookmarkedGroupChatsForUserAccount(*account);
        }
    });
}

void Server::connectionDidFailOpening(SocketConnection& connection)
{
    if (&connection != socket_.get()) {
        Log::info(QStringLiteral("connection failed but socket already moved on..."));
        return;
    }
    Log::error(QStringLiteral("Connection did fail opening"));
    // The member must be empty before the retry is scheduled: retrySocketError drops its work when
    // it finds a socket there. The old one lives on inside the step, since the replacement is
    // built from it.
    const std::shared_ptr<SocketConnection> old = std::move(socket_);
    socket_.reset();
    scheduleSocketErrorRetry(old, timings.failedOpeningDelay);
}

// A close with a stream error leads to a delayed step even when nobody is signed on; a plain close
// does so only while somebody is. The step then judges the state afresh, so scheduling one too
// many does no harm.
void Server::connectionDidClose(SocketConnection& connection)
{
    if (&connection != socket_.get())
        return;
    const std::shared_ptr<SocketConnection> old = std::move(socket_);
    socket_.reset();
    if (old->hasStreamError()) {
        Log::error(QStringLiteral("GOT ERROR ON SOCKET, CLOSED, HANDLE ERROR IN 1 SEC..."));
    } else if (!isLoggedIn()) {
        return;
    }
    // Shares its key with the retries of a failed opening, so cancelUpkeep drops either kind.
    RunLoop::performLater(lifetime_, kReconnectStep, timings.reconnectDelay,
                          [this, old] { delayHandleSocketClosedWithError(old); });
}

void Server::delayHandleSocketClosedWithError(const std::shared_ptr<SocketConnection>& oldSocket)
{
    // Checked when the step runs because the delay leaves time for a sign-off, a new socket or a
    // rejected session. Reconnecting in those cases would bring back a session that has ended or
    // open a second socket.
    if (!isLoggedIn() || socket_ || reconnectPending_) {
        Log::info(QStringLiteral("already logged off, ignoring the errors then..."));
        return;
    }
    Log::error(QStringLiteral("Socket closed while still logged in, reconnecting..."));
    handleSocketError(oldSocket);
}

// Taken by value, so the socket stays alive through close() even when the caller's own pointer has
// been emptied. The delegate goes first: a close still reported to connectionDidClose could be
// taken for a lost connection and start a reconnect.
void Server::closeSocket(std::shared_ptr<SocketConnection> socket)
{
    if (!socket)
        return;
    socket->setDelegate(nullptr);
    socket->close();
}

// ---- reconnecting ------------------------------------------------------------------------------

void Server::scheduleSocketErrorRetry(const std::shared_ptr<SocketConnection>& oldSocket, double delay)
{
    // The step shares ownership of the old socket, which therefore outlives the delay and can
    // still be continued by the attempt.
    RunLoop::performLater(lifetime_, kReconnectStep, delay,
                          [this, oldSocket] { retrySocketError(oldSocket); });
}

void Server::retrySocketError(const std::shared_ptr<SocketConnection>& oldSocket)
{
    // Several steps may be pending at once: the first to run does the work, the others find
    // its socket and let it be.
    if (socket_ || reconnectPending_ || !isLoggedIn()) {
        Log::info([&] {
            return QStringLiteral("reconnect step dropped: %1")
                .arg(socket_             ? QStringLiteral("a socket is open or opening")
                     : reconnectPending_ ? QStringLiteral("a relogin waits")
                                         : QStringLiteral("nobody signed on"));
        });
        return;
    }
    handleSocketError(oldSocket);
}

// Makes one reconnect attempt with one of three outcomes: the session stops at the error limit, a
// new socket is opening, or another attempt is scheduled through retrySocketError. The parameter
// is a copy on purpose: setInErrorState and checkConnection pass socket_ itself, and a reference
// to it would be emptied by the reset below.
void Server::handleSocketError(std::shared_ptr<SocketConnection> oldSocket)
{
    incrementErrorCount();
    Log::error([&] { return QStringLiteral("handle socket error, #%1").arg(errorCount_); });
    // The old socket goes first, so that the server never sees two sockets of this session; a
    // closed socket still hands its calls and stanza position to the one that continues it.
    if (oldSocket && oldSocket == socket_)
        socket_.reset();
    closeSocket(oldSocket);
    // The comparison is strict, so the error that reaches the limit still gets its attempt. With a
    // limit of 10, the tenth error reconnects and the eleventh stops the session.
    if (errorCount_ > kMaxErrorCount) {
        stopWithError(ZWError::errorWithException(NetworkException(QStringLiteral("NETWORKING ERROR"))));
        return;
    }

    std::shared_ptr<SocketConnection> fresh;
    try {
        // An old socket is continued where it left off. Without one, as after a re-attach with no
        // network, the connection is built from the stored address; if that does not parse, fresh
        // stays null and the attempt counts as failed.
        if (oldSocket) {
            fresh = SocketConnection::createWithReconnect(*oldSocket);
        } else if (const std::optional<SocketUrl> address = SocketUrl::parse(socketUrl_)) {
            // What this session already handled is not asked for again.
            const std::int32_t startStanza =
                connectionState_ && connectionState_->sessionToken() == sessionToken_
                    ? connectionState_->lastStanzaId()
                    : 0;
            // The start is 0 unless the connection state carries the current token, because a
            // stanza number from another session says nothing about this one.
            fresh = SocketConnection::create(address->host(), address->port(), sessionToken_, startStanza);
        }
    } catch (...) {
        // A throw is handled like a null result, so both end in the scheduled retry and the
        // exception does not reach the run loop or the caller.
        logCurrentException(
            QStringLiteral("handle connection reopen socket error, errorCount=%1").arg(errorCount_));
        fresh.reset();
    }
    if (fresh) {
        // The error count stays as it is here. A socket that is merely opening proves nothing yet,
        // and clearing the count now would let endless failed openings slip past the limit.
        socket_ = std::move(fresh);
        socket_->setDelegate(this);
        Log::info(QStringLiteral("reconnect in progress..."));
        return;
    }
    Log::error([&] { return QStringLiteral("Unable to reconnect, #%1").arg(errorCount_); });
    // Passes on the same old socket, already closed, so that the next attempt can still continue
    // from its calls and position.
    scheduleSocketErrorRetry(oldSocket, timings.reconnectDelay);
}

void Server::setInErrorState()
{
    // Acts only on the step from good to bad. While errors are being counted, further calls must
    // not tear down the replacement that is opening.
    if (errorCount_ != 0)
        return;
    handleSocketError(socket_);
}

// ---- the error count ---------------------------------------------------------------------------

void Server::incrementErrorCount()
{
    // Asleep, one error says it all; the attempts go on without reaching the limit.
    if (errorCount_ > 0 && SessionApplicationPort::applicationIsInBackground())
        return;
    ++errorCount_;
    // Posted for each counted error, not just the first. The relogin flag decides the state shown,
    // so a caller that wants ConnectionRelogin has to set reconnectPending_ beforehand.
    postConnectionState(reconnectPending_ ? ConnectionRelogin : ConnectionError);
}

void Server::clearSocketError()
{
    if (errorCount_ == 0)
        return;
    // Reset before the notice goes out, so an observer that asks for the state while being told
    // finds it good.
    errorCount_ = 0;
    Log::info(QStringLiteral("Socket state good, 0 error Count"));
    postConnectionState(ConnectionGood);
    // A stop also comes through here. Without a socket nothing can carry the joins, so the flag is
    // left set for a later connection.
    if (rejoinWhenGood_ && socket_)
        rejoinBookmarkedRoomsLater();
}

void Server::postConnectionState(std::int32_t state)
{
    try {
        ServerConnectionStateNotification.post(this, state);
    } catch (...) {
        // An observer's failure must not break the session's bookkeeping.
        logCurrentException(QStringLiteral("connection state notice failed"));
    }
}

// ---- the heartbeat check -----------------------------------------------------------------------

void Server::checkConnection()
{
    // Judges the connection in order: a valid socket is probed, an opening one is left to finish,
    // a pending relogin is waited for, and what remains is reconnected.
    if (!isLoggedIn())
        return;
    // Stands outside a try block, so an exception from it reaches the caller before the socket is
    // judged or replaced.
    validateCoverageIsAvailable();
    if (socket_ && socket_->isValid()) {
        // A missing state gives an invalid time, which counts as stale. With a heartbeatAge of 60
        // the limit is 60000 ms: a batch 75 seconds old is stale, one exactly 60 seconds old is
        // not.
        const QDateTime last = connectionState_ ? connectionState_->lastHeartBeatTime() : QDateTime();
        // Wall-clock times: the machine may have slept since the last batch.
        const bool stale =
            !last.isValid() || static_cast<double>(last.msecsTo(QDateTime::currentDateTimeUtc())) >
                                   timings.heartbeatAge * 1000.0;
        if (stale) {
            Log::info([&] {
                return QStringLiteral(
                           "last heartbeat was: %1, send immediate callback and set to error state")
                    .arg(dateText(last));
            });
            // Marks the error state once and keeps the socket. Repeated checks on the same silent
            // connection must not push the count towards the limit, since no reconnect was tried.
            if (errorCount_ == 0)
                incrementErrorCount();
        } else {
            Log::info([&] {
                return QStringLiteral(
                           "last heartbeat was: %1, sending immediate callback, but no need for error state")
                    .arg(dateText(last));
            });
        }
        // Sent for fresh and stale connections alike; for a stale one it is the probe that shows
        // whether the socket still works.
        socket_->sendImmediateCallback();
        return;
    }
    // Neither opened nor closing means the opening is still under way. Its outcome arrives through
    // connectionDidOpen or connectionDidFailOpening, so replacing it here would only restart the
    // wait.
    if (socket_ && !socket_->isOpened() && !socket_->isClosing()) {
        Log::info(QStringLiteral("check connection, socket not yet open, assuming in progress"));
        return;
    }
    if (reconnectPending_) {
        Log::info(QStringLiteral("check connection, relogin pending"));
        return;
    }
    Log::error(QStringLiteral("invalid socket connection, let's reconnect..."));
    handleSocketError(socket_);
}

// ---- relogin after a rejected session ----------------------------------------------------------

bool Server::tryReloginOnInvalidResponseCode(const UnexpectedResponseCodeException& failure)
{
    // False hands the failure back to the caller; true means that a relogin is waiting and the
    // caller has nothing more to do about it.
    if (failure.responseCode() != 401)
        return false;
    // Several calls may be refused for the same dead session. The first one schedules the relogin,
    // and the rest count as handled without a second step or another error.
    if (reconnectPending_) {
        Log::info(QStringLiteral("reconnect pending"));
        return true;
    }
    Log::info(QStringLiteral("retry logging into server"));
    // Set before the error is counted, so that the notice says relogin and not error. It also
    // keeps the reconnect steps and checkConnection from opening a socket during the wait.
    reconnectPending_ = true;
    incrementErrorCount();
    removeAllLoggedInAccounts();
    // The refused token and its addresses must go with the socket, or a later reconnect would
    // present the same token again.
    dropSession();
    // Adds whole random seconds below the spread, so that clients refused at the same moment do
    // not all return together. With a delay of 5, a spread of 10 and a draw of 0.37, the wait is 5
    // + floor(3.7) = 8 seconds.
    const double delay = timings.reloginDelay +
                         std::floor(timings.reloginSpread * QRandomGenerator::global()->generateDouble());
    Log::info([&] { return QStringLiteral("waiting %1 seconds to reconnect").arg(static_cast<int>(delay)); });
    RunLoop::performLater(lifetime_, kReloginStep, delay, [this] { delayRelogin(); });
    return true;
}

void Server::delayRelogin()
{
    // Cleared before the sign-on, so that a new rejection can start another round instead of being
    // taken for the one just finished.
    reconnectPending_ = false;
    try {
        // Asks the user model, because the session's own list was emptied when the relogin was
        // scheduled. Accounts that went offline during the wait are thus left out.
        const Accounts accounts = user().allOnlineUserAccountsIncludingHoxa();
        for (const auto& account : accounts) {
            // Directly: the application must see them offline before the sign-on reports.
            if (delegate_ == nullptr)
                break;
            // Caught per account, so one failing notice neither hides the others nor prevents the
            // sign-on.
            try {
                delegate_->accountDisconnected(account);
            } catch (...) {
                logCurrentException(QStringLiteral("relogin: accountDisconnected failed"));
            }
        }
        if (accounts.isEmpty()) {
            Log::info(QStringLiteral("relogin: no account online, nothing to sign on"));
            // With nobody to sign on, no answer would come to end the error state, and the
            // application would go on showing a relogin.
            clearSocketError();
            return;
        }
        doLoginAccounts(accounts, true, ModeAvailable, QString(), false, Owner(), {});
    } catch (...) {
        logCurrentException(QStringLiteral("relogin error"));
    }
}

// Leaves a wait for the relay server alone: that has its own step, which stopAwaitingRelay
// cancels. The flag must fall with the step, since a relogin marked as pending but no longer
// scheduled would block reconnecting.
void Server::cancelUpkeep()
{
    RunLoop::cancel(lifetime_, kReconnectStep);
    RunLoop::cancel(lifetime_, kReloginStep);
    reconnectPending_ = false;
}

// ---- re-attach ---------------------------------------------------------------------------------

bool Server::reattachSession(const Accounts& accounts, const ConnectionState& state)
{
    // A session that is already being kept up needs no second socket.
    if (socket_ || reconnectPending_)
        return true;
    // A refusal here, or for a timed-out state, comes before the session's fields are touched, so
    // the caller can go on to an ordinary sign-on.
    if (!state.lastHeartBeatTime().isValid() || state.port() == 0 || state.sessionToken().isEmpty() ||
        state.host().isEmpty()) {
        Log::info(QStringLiteral("invalid data returning"));
        return false;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (state.isTimedoutAt(now)) {
        Log::error([&] {
            return QStringLiteral("Timedout, returning, to=%1, date=%2")
                .arg(dateText(state.timeoutTime()), dateText(now));
        });
        return false;
    }
    Log::info([&] {
        return QStringLiteral("Not timedout, to=%1, date=%2")
            .arg(dateText(state.timeoutTime()), dateText(now));
    });

    // Kept apart so that the saved state is taken over only once a socket exists or the network
    // alone is missing. After other failures the session stays as it was.
    const auto adopt = [&] {
        sessionToken_ = state.sessionToken();
        socketUrl_ = SocketUrl::format(state.host(), state.port());
        serverTimeDiff_ = state.serverTimeDiff();
        connectionState_ = std::make_unique<ConnectionState>(state);
        // The first batch may hold what the store took just before the client stopped.
        replayAfterReattach_ = true;
        loggedInAccounts_.clear();
        for (const auto& account : accounts)
            addLoggedInAccount(account);
        Log::info([&] {
            return QStringLiteral("initializing LoggedInAccounts, count=%1").arg(loggedInAccounts_.size());
        });
    };
    try {
        // The saved state may name a batch whose records never reached the disk; the store's own
        // record of what it has wins, and the server sends the rest again.
        const std::int32_t handled = handledStanzaId(state.sessionToken());
        // A result of 0 means the store has no record for this token, and the saved state's number
        // is used. If the store says 120 and the saved state 125, listening starts from 120 and
        // the later batches come again.
        std::shared_ptr<SocketConnection> socket = SocketConnection::create(
            state.host(), state.port(), state.sessionToken(), handled > 0 ? handled : state.lastStanzaId());
        if (!socket) {
            Log::error([&] { return QStringLiteral("Unable to reconnect, #%1").arg(errorCount_); });
            return false;
        }
        adopt();
        // Set after adopt(), so that the token, state and accounts are in place before the socket
        // can report to this session.
        socket_ = std::move(socket);
        socket_->setDelegate(this);
        return true;
    } catch (const OutOfCoverageException&) {
        // Kept for when the network comes back.
        adopt();
        // socket_ is null here, as checked at the top, so the attempt is built from the address
        // adopt() just stored. If it fails too, retries follow, and they run because the adopted
        // accounts count as signed on.
        handleSocketError(socket_);
        return true;
    } catch (...) {
        logCurrentException(QStringLiteral("error reattaching"));
        return false;
    }
}

// ---- detach ------------------------------------------------------------------------------------

CallParameters Server::deattachParameters() const
{
    CallParameters params;
    const QString email = Preferences::pushEmailNotificationAddress();
    if (!email.isEmpty())
        params.insert(QStringLiteral("email"), email);
    PushSettings::addTo(params);
    if (PushSettings::hasDeviceToken())
        params.insert(QStringLiteral("startbadge"), QString::number(user().totalUnreadBadgeCount()));
    // No value and an empty list differ: without a value the parameter is left out, while an empty
    // list sends it with empty text. Two keys a and b travel as "a|b".
    if (const std::optional<QStringList> pounces = user().pounceKeys())
        params.insert(QStringLiteral("pounce"), pounces->join(QLatin1Char('|')));
    return params;
}

// Failures are logged and go no further, so the caller is not told whether the detach was sent.
void Server::deattachNetwork()
{
    try {
        validateSocketConnection();
    } catch (...) {
        logCurrentException(QStringLiteral("network not valid"));
        return;
    }
    try {
        CallParameters params = deattachParameters();
        // Has to come before the call, which moves the parameters away.
        Log::info([&] {
            return QStringLiteral("autoaway set to %1").arg(params.value(QStringLiteral("autoawayminutes")));
        });
        socket_->call(QStringLiteral("deattach"), std::move(params),
                      std::make_shared<InvocationBasedPacketHandler>(QStringLiteral("deattach")));
    } catch (...) {
        logCurrentException(QStringLiteral("deattach session error"));
    }
}

// ---- sign-off ----------------------------------------------------------------------------------

void Server::logoutAllAccounts()
{
    // A null account stands for all of them throughout doLogout.
    doLogout(nullptr);
}

void Server::logoutSingleAccount(const std::shared_ptr<UserAccount>& account)
{
    if (!account)
        throw PelluneException(QStringLiteral("NSInvalidArgumentException"),
                               QStringLiteral("account is required"));
    doLogout(account);
}

// The exceptions for accounts that are not signed on reach the caller; later failures of the call
// itself stop the session instead. Without a usable socket the sign-off is completed locally.
void Server::doLogout(const std::shared_ptr<UserAccount>& account)
{
    // Signed off by the user: no longer waiting for the relay either.
    stopAwaitingRelay(account);
    // Accounts the application shows online but this session does not hold go offline at once.
    if (account) {
        if (!isLoggedInForAccount(account)) {
            if (!account->online())
                throw NetworkException(QStringLiteral("not.logged.in"));
            // Does not end the sign-off: the request to the server still follows when there is a
            // valid socket. Without one, the account is not in the leaving list, so it gets no
            // second notice.
            fireEvent(ServerCallback::accountDisconnected, account);
        }
    } else if (!isLoggedIn()) {
        if (!user().isOnlineForIMAccounts())
            throw NetworkException(QStringLiteral("not.logged.in"));
        for (const auto& online : user().allOnlineIMAccounts())
            fireEvent(ServerCallback::accountDisconnected, online);
    }
    const QString what = account ? account->key() : QStringLiteral("all accounts");
    CallParameters params;
    if (account)
        params.insert(QStringLiteral("account"), account->key());
    else
        params.insert(QStringLiteral("all"), QStringLiteral("true"));
    Log::debug([&] { return QStringLiteral("log out called for %1").arg(what); });

    if (!socket_ || !socket_->isValid()) {
        // Nothing can carry the call while the socket is being replaced: the accounts leave
        // this session here, so that the sign-off is not lost and no reconnect brings them back.
        Log::info([&] { return QStringLiteral("log out without a socket, signed off here: %1").arg(what); });
        // A copy, since removeLoggedInAccount changes the list it would otherwise be walking.
        const Accounts leaving =
            account ? (isLoggedInForAccount(account) ? Accounts{account} : Accounts{}) : loggedInAccounts_;
        for (const auto& gone : leaving) {
            removeLoggedInAccount(gone);
            fireEvent(ServerCallback::accountDisconnected, gone);
        }
        return;
    }
    try {
        // The socket may keep the handler longer than this object lives. The callbacks capture a
        // bare this, so they look at the watch first and do nothing once the lifetime has ended.
        const std::weak_ptr<const void> alive = lifetime_.watch();
        auto handler = std::make_shared<InvocationBasedPacketHandler>(
            [this, alive](const std::shared_ptr<Packet>& packet) {
                if (!alive.expired())
                    handleLogoutPacket(packet);
            },
            [this, alive](const std::shared_ptr<ZWError>& error) {
                // Also applies to a single account: a failed call stops the session for everyone
                // on it.
                if (!alive.expired())
                    stopWithError(error);
            },
            QStringLiteral("disconnect"));
        // Sending does not take accounts out of the session; that happens when the answer is read
        // in handleLogoutPacket.
        socket_->call(QStringLiteral("disconnect"), std::move(params), handler);
    } catch (...) {
        logCurrentException(QStringLiteral("log out error for %1").arg(what));
        stopWithError(ZWError::errorWithException(std::current_exception()));
    }
}

void Server::handleLogoutPacket(const std::shared_ptr<Packet>& packet)
{
    try {
        // A missing packet becomes an exception so that it takes the same path as a refused or
        // unreadable answer, ending in stopWithError.
        if (!packet)
            throw UnexpectedResponseCodeException(-1);
        Log::debug([&] { return QStringLiteral("logout call returned, %1").arg(packet->rawXmlForLog()); });
        packet->validateResponseCodeOK();
        const std::unique_ptr<Parser> parser = packet->openParser();
        if (!parser)
            throw XmlParsingException(QStringLiteral("empty sign-off answer"));
        parser->read();
        parser->requireBeginElement("body");
        parser->checkCallResultIsSuccessful();
        // An empty body is a success that names no accounts, and there is no content or end tag
        // left to walk through.
        if (parser->isEmptyElement())
            return;
        parser->read();
        while (!parser->isAtElementEnd()) {
            if (parser->isAtElementBegin()) {
                if (parser->isElement("cn")) {
                    bool connected = false;
                    std::shared_ptr<ZWError> error;
                    if (const auto account = parser->readConnectionEvent(connected, error)) {
                        if (!connected)
                            removeLoggedInAccount(account);
                        fireEvent(ServerCallback::accountDisconnected, account);
                    }
                } else {
                    parser->handleUnexpectedTag(parser->name());
                }
            }
            parser->read();
        }
        parser->requireEndElement("body");
    } catch (...) {
        logCurrentException(QStringLiteral("got unexpected exception in logout results, stop"));
        stopWithError(ZWError::errorWithException(std::current_exception()));
    }
}

// ---- stop --------------------------------------------------------------------------------------

void Server::stopServer(const std::shared_ptr<ZWError>& failure)
{
    // Goes first so that the accounts are told and pending reconnects dropped before the socket is
    // closed. stopWithError by itself leaves the socket in place.
    stopWithError(failure);
    closeSocket(std::move(socket_));
    socket_.reset();
    clearSocketError();
}

void Server::stopWithError(const std::shared_ptr<ZWError>& failure)
{
    // The next sign-on goes first to the server that held this session.
    if (failure && !sessionHttpUrl_.isEmpty())
        SQL::store(QString(kLastServerUrlOnError), sessionHttpUrl_);
    // Must precede the removal below: with a null account it takes the accounts to notify from
    // loggedInAccounts_, and an emptied list would leave nobody told.
    handleDisconnect(nullptr, failure);
    removeAllLoggedInAccounts();
    // A stopped session is not kept up: nothing reconnects or signs on again by itself, and
    // nothing shows it as connecting.
    cancelUpkeep();
    clearSocketError();
}

// With an error the accounts are reported together in one call; without one, each gets its own
// plain event. The list is copied, so listeners may change the session's list meanwhile.
void Server::handleDisconnect(const std::shared_ptr<UserAccount>& account,
                              const std::shared_ptr<ZWError>& error)
{
    const Accounts accounts = account ? Accounts{account} : loggedInAccounts_;
    if (error) {
        fireAccountDisconnectedOnError(error, accounts);
        return;
    }
    for (const auto& a : accounts)
        fireEvent(ServerCallback::accountDisconnected, a);
}

void Server::dropSession()
{
    sessionToken_.clear();
    socketUrl_.clear();
    sessionHttpUrl_.clear();
    // The move empties socket_ before close() runs, so code reached during the close no longer
    // finds the old socket in the session.
    closeSocket(std::move(socket_));
    socket_.reset();
}

void Server::relayAddressChanged()
{
    // Overwrites what stopWithError stored, so that the next sign-on does not begin with a server
    // remembered from before the change.
    SQL::store(QString(kLastServerUrlOnError), QString());
    failoverUrl_ = failoverUrlForRelay();
    Log::info([&] {
        return QStringLiteral("relay server changed, fail-over %1")
            .arg(failoverUrl_.isEmpty() ? QStringLiteral("off") : QStringLiteral("to the built-in one"));
    });
}

// ---- waiting for the relay server ---------------------------------------------------------------

void Server::awaitRelay(const Accounts& accounts, std::int32_t mode, const QString& statusMessage)
{
    // Only the first call sets mode, status message and delay. Later calls add accounts to the
    // running wait, which keeps its grown delay and signs them on with the mode already chosen.
    if (!relayWait_) {
        relayWait_ = RelayWait{};
        relayWait_->mode = mode;
        relayWait_->statusMessage = statusMessage;
        relayWait_->delay = timings.relayRetryDelay;
    }
    for (const auto& account : accounts) {
        if (account && !relayWait_->accounts.contains(account))
            relayWait_->accounts.append(account);
    }
    Log::info([&] {
        return QStringLiteral("relay server out of reach, %1 accounts sign on when it is back")
            .arg(relayWait_->accounts.size());
    });
    if (!relayReachability_) {
        relayReachability_ = Reachability::forHost(hostNameFromUrl(bootstrapURL()));
        if (relayReachability_)
            relayReachability_->setChangeCallback([this](Reachability::Flags flags) {
                // Skips an attempt already in flight, which would otherwise be doubled. The delay
                // returns to its start because earlier failures say little about a network that
                // has just come back.
                if (relayWait_ && Reachability::isReachable(flags) && !relayWait_->inFlight) {
                    Log::info(QStringLiteral("network back, signing on the waiting accounts"));
                    relayWait_->delay = timings.relayRetryDelay;
                    retryRelaySignOn();
                }
            });
    }
    scheduleRelayRetry();
}

void Server::scheduleRelayRetry()
{
    // Drops the step already waiting, so repeated calls leave one retry pending and the delay
    // counts from the latest call.
    RunLoop::cancel(lifetime_, kRelayRetryStep);
    if (!relayWait_)
        return;
    RunLoop::performLater(lifetime_, kRelayRetryStep, relayWait_->delay, [this] { retryRelaySignOn(); });
}

bool Server::keepAwaitingRelay(const std::shared_ptr<ZWError>& failure, const Accounts& accounts,
                               std::int32_t mode, const QString& statusMessage)
{
    // Read before the flag is cleared: it tells whether this failure arrived while an attempt by
    // retryRelaySignOn was under way, which decides both the longer delay and the result.
    const bool quiet = relayWait_ && relayWait_->inFlight;
    if (relayWait_)
        relayWait_->inFlight = false;
    if (socket_ || !isRelayOutOfReach(failure)) {
        // The relay answered, or something else went wrong: nothing more to wait for.
        if (quiet)
            stopAwaitingRelay();
        return false;
    }
    // Doubles up to the maximum. Starting at 10 with a maximum of 60, the waits run 10, 20, 40,
    // 60, 60. A failure outside such an attempt leaves the delay unchanged.
    if (quiet)
        relayWait_->delay = std::min(relayWait_->delay * 2, timings.relayRetryMax);
    awaitRelay(accounts, mode, statusMessage);
    // True tells the caller that a background attempt failed and is being repeated. False after a
    // first failure means that the wait has begun but the failure is still the caller's to handle.
    return quiet;
}

void Server::retryRelaySignOn()
{
    if (!relayWait_ || relayWait_->inFlight)
        return;
    Accounts waiting;
    for (const auto& account : std::as_const(relayWait_->accounts)) {
        // Drops accounts that have signed on meanwhile and those the user model no longer holds.
        // Comparing the pointers also excludes an account that was replaced by another one with
        // the same key.
        if (account && !isLoggedInForAccount(account) && user().existingUserAccountFromKey(account->key()) == account)
            waiting.append(account);
    }
    if (socket_ || waiting.isEmpty()) {
        stopAwaitingRelay();
        return;
    }
    relayWait_->accounts = waiting;
    // Without coverage no attempt is made, so the delay does not double and the same interval is
    // used again.
    if (!isCoverageAvailableToUrl(bootstrapURL())) {
        scheduleRelayRetry();
        return;
    }
    Log::info(
        [&] { return QStringLiteral("trying the relay server again for %1 accounts").arg(waiting.size()); });
    // Set before the sign-on starts, so that keepAwaitingRelay recognises the attempt even if the
    // failure arrives during the call.
    relayWait_->inFlight = true;
    doLoginAccounts(waiting, false, relayWait_->mode, relayWait_->statusMessage, false, Owner(), {});
}

// With an account, the wait goes on for the others and ends when the last one leaves. Without one
// it ends at once, together with the reachability watch and the pending step.
void Server::stopAwaitingRelay(const std::shared_ptr<UserAccount>& account)
{
    if (relayWait_ && account) {
        relayWait_->accounts.removeAll(account);
        if (!relayWait_->accounts.isEmpty())
            return;
    }
    relayWait_.reset();
    relayReachability_.reset();
    RunLoop::cancel(lifetime_, kRelayRetryStep);
}

// ---- the stanzas taken ----------------------------------------------------------------------------

namespace {

const QString kHandledStanzaKey = QStringLiteral("handledStanza");

} // namespace

bool Server::recordHandledStanza(const SocketConnection& socket)
{
    // Kept in the store beside the messages, so a start after a crash listens from the last
    // batch the store has and the server does not send it again.
    const QString value = socket.sessionToken() + QLatin1Char(' ') + QString::number(socket.lastStanzaId());
    // Spares the store a write when neither the token nor the stanza has moved on since the last
    // successful one.
    if (value == recordedStanza_)
        return true;
    // recordedStanza_ stays unchanged on failure, so the next call with the same values tries the
    // store again instead of reporting success.
    if (!SQL::store(kHandledStanzaKey, value))
        return false;
    recordedStanza_ = value;
    return true;
}

// Returns 0 when the store has no usable number for this token, and reattachSession then falls
// back on the saved state. A record "abc 17" gives 17 for the token "abc" and 0 for another token.
std::int32_t Server::handledStanzaId(const QString& token)
{
    const QString value = SQL::retrieve(kHandledStanzaKey);
    const qsizetype space = value.lastIndexOf(QLatin1Char(' '));
    // The last space divides the record, so a token containing spaces still compares whole. A
    // position of -1 means no separator and 0 an empty token; both are refused.
    if (space <= 0 || token.isEmpty() || value.left(space) != token)
        return 0;
    bool ok = false;
    const int id = value.mid(space + 1).toInt(&ok);
    // toInt clears ok for text that is not a number or does not fit an int, so a damaged record
    // reads as none.
    return ok && id > 0 ? id : 0;
}

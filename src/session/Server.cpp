/*
 * Runs one relay session: signs accounts on, opens the session socket, sends queued messages and
 * turns listen answers into delegate events. Sign-on goes over HTTP until a socket exists and over
 * that socket afterwards. Events and follow-up steps share one first-in, first-out list, fired_,
 * which is drained in time slices on later run-loop turns; message states are settled there too. A
 * callback batch is read in slices between those events, and the next listen waits until they have
 * run and the store has the batch.
 */
#include "session/Server.h"

#include "foundation/CryptoException.h"
#include "foundation/Log.h"
#include "foundation/PelluneParams.h"
#include "foundation/Preferences.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/DomainPort.h"
#include "model/InstantMessage.h"
#include "model/Resource.h"
#include "model/ServerClockPort.h"
#include "model/Service.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Tunable.h"
#include "platform/net/UrlError.h"
#include "session/AccountDisconnectedOnErrorEvent.h"
#include "session/AccountStatusChangeEvent.h"
#include "session/BuddyIconEvent.h"
#include "session/ConnectionState.h"
#include "session/Coverage.h"
#include "session/HttpConnection.h"
#include "session/InvocationBasedPacketHandler.h"
#include "session/LogCurrentException.h"
#include "session/LogMask.h"
#include "session/NetworkException.h"
#include "session/OutOfCoverageException.h"
#include "session/Packet.h"
#include "session/Parser.h"
#include "session/SendMessageStateEvent.h"
#include "session/SocketConnection.h"
#include "session/SocketUrl.h"
#include "session/UnexpectedResponseCodeException.h"
#include "session/XmlParsingException.h"
#include "session/ZWError.h"
#include "store/RecordBatch.h"
#include "store/SQL.h"
#include "store/StoreTime.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

const QString kSignOnCall = QStringLiteral("signon");

// Milliseconds from 1970 to 2001.
constexpr std::int64_t kMSecsTo2001 = 978307200000LL;

// Listen answers whose body is at most this long go to the debug log whole; a longer one is read
// as a stream and never held decoded.
constexpr qsizetype kLoggedBodyBytes = 256 * 1024;

// Process-wide: a change applies to each sign-on started after it, in whichever session.
double signOnTimeoutSeconds = Server::kSignOnTimeout;
[[maybe_unused]] const bool signOnTimeoutSecondsTracked = TunableRegistry::track(signOnTimeoutSeconds);

// The URL-loading codes of a transport failure that another server may not share.
bool isTransportFailureCode(int code)
{
    // Both the fail-over decision and the test for an unreachable relay use this list, so adding a
    // code changes the two together.
    switch (code) {
    case UrlError::BadServerResponse:
    case UrlError::ResourceUnavailable:
    case UrlError::DnsLookupFailed:
    case UrlError::NetworkConnectionLost:
    case UrlError::CannotConnectToHost:
    case UrlError::CannotFindHost:
    case UrlError::TimedOut:
    case UrlError::BadUrl:
        return true;
    default:
        return false;
    }
}

// Account keys hold lower-case user names; an answer may spell one otherwise.
QString normalizedAccountKey(const QString& key)
{
    // Only the part after the first colon is lowered: "ABC:Ann@Host" becomes "ABC:ann@host". A key
    // without a colon stays as it is.
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    return colon < 0 ? key : key.left(colon + 1) + key.mid(colon + 1).toLower();
}

// Makes the cast to an integer well defined. NaN and infinity give 0, and the limit of 9.0e18 lies
// just below the largest 64-bit value, about 9.22e18.
std::int64_t boundedMilliseconds(double value)
{
    if (!std::isfinite(value))
        return 0;
    constexpr double limit = 9.0e18;
    return static_cast<std::int64_t>(std::clamp(value, -limit, limit));
}

double nowSecondsSince1970()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

// The model asks server times of the session through its port.
class Server::Clock : public ServerClockPort {
public:
    // Keeps a plain reference, so the server must take this clock out of the port before it goes;
    // its destructor does.
    explicit Clock(const Server& server) : server_(server) {}
    QDateTime toLocalTime(double serverMilliseconds) override
    {
        return server_.toLocalTime(boundedMilliseconds(serverMilliseconds));
    }

private:
    const Server& server_;
};

// One account's result from the sign-on answer. The key is as the server spelled it, and the
// message is used only for an error.
struct Server::LoginEntry {
    QString key;
    bool isError = false;
    QString message;
};

void Server::setSignOnTimeout(double seconds)
{
    // A value of 0 or below, or NaN, restores the default.
    signOnTimeoutSeconds = seconds > 0 ? seconds : kSignOnTimeout;
}

double Server::signOnTimeout()
{
    return signOnTimeoutSeconds;
}

// What has to survive between two reading turns of one answer. readCallbackBatch() leaves it when
// its time is up and resumes from the same parser position.
struct Server::CallbackBatch {
    std::shared_ptr<Packet> packet;
    // Empty when the packet is parsed through parseCallback(); code that rewinds or acknowledges
    // has to test it.
    std::shared_ptr<SocketConnection> socket;
    // The stanza position before the answer, and its last stanza.
    std::int32_t fromStanza = 0;
    // Equal to fromStanza when the answer carried no stanzas, and then there is nothing to
    // acknowledge or skip.
    std::int32_t throughStanza = 0;
    // Open from the first turn on, reading the body as it is decoded; it stands on the next node.
    std::unique_ptr<Parser> parser;
    // Callbacks at its head that an earlier answer delivered, and the callbacks passed so far
    // (skipped ones included).
    qsizetype skip = 0;
    // Compared with skip while reading, and taken as the delivered count when the answer turns out
    // unreadable.
    qsizetype passed = 0;
    // Seconds before the next listen goes.
    double listenDelay = 0;
    // The run of contacts (and their icons) that the next other element or the end sends on.
    QList<std::shared_ptr<BuddyAccount>> contacts;
    // Kept apart from the contacts, so that the contacts go out first and their icons follow.
    QList<std::shared_ptr<BuddyIconEvent>> icons;
};

// The fail-over address is settled once here, so a relay address changed later does not alter it
// for this session. The queue calls back into doSendMessage() through the captured pointer.
Server::Server(ServerDelegate* delegate)
    : delegate_(delegate), failoverUrl_(failoverUrlForRelay()),
      sendMessageQueue_(
          [this](const std::shared_ptr<InstantMessage>& message) { return doSendMessage(message); }),
      clock_(std::make_shared<Clock>(*this))
{
    loggedInAccounts_.reserve(5);
    ServerClockPort::install(clock_);
    installRoomCallPort();
    installModelPorts();
}

Server::~Server()
{
    // A newer session may have installed its own clock already; that one has to stay.
    if (ServerClockPort::current() == clock_.get())
        ServerClockPort::install(nullptr);
    removeRoomCallPort();
    removeModelPorts();
    closeSocket(std::move(socket_));
}

QString Server::bootstrapURL()
{
    return Preferences::bootstrapUrl();
}

void Server::setSessionTimeout(double seconds)
{
    // Without a connection state the value is not kept here: updateConnectionState() takes the
    // time-out from the preferences when it creates one.
    if (connectionState_)
        connectionState_->setSessionTimeout(seconds);
    Log::info(
        [&] { return QStringLiteral("server timeout updated to %1").arg(QString::number(seconds, 'f', 6)); });
}

// ---- signed-on accounts ------------------------------------------------------------------------

bool Server::isLoggedInForAccount(const std::shared_ptr<UserAccount>& account) const
{
    // Accounts are compared by pointer, so a second object with the same key does not count as
    // signed on.
    return account && loggedInAccounts_.contains(account);
}

void Server::addLoggedInAccount(const std::shared_ptr<UserAccount>& account)
{
    if (!account)
        return;
    if (loggedInAccounts_.contains(account)) {
        Log::debug([&] {
            return QStringLiteral("account already logged in, don't need to add, %1").arg(account->key());
        });
        return;
    }
    loggedInAccounts_.append(account);
}

void Server::removeLoggedInAccount(const std::shared_ptr<UserAccount>& account)
{
    loggedInAccounts_.removeAll(account);
}

void Server::validateLoggedIn(const std::shared_ptr<UserAccount>& account) const
{
    // A null account asks about the session as a whole rather than one account.
    if (account ? !isLoggedInForAccount(account) : !isLoggedIn())
        throw NetworkException(QStringLiteral("not.logged.in"));
}

void Server::validateSocketConnection() const
{
    // Tested first, so that nothing is sent while a reconnect is under way, even if a socket
    // object still exists. doSendMessage() takes an exception from here as a reason to try again
    // later.
    if (errorCount_ != 0) {
        Log::error([&] { return QStringLiteral("validate socket error, errorCount=%1").arg(errorCount_); });
        throw NetworkException(QStringLiteral("Reconnect in progress..."));
    }
    if (!socket_ || !socket_->isValid()) {
        Log::error([&] {
            return QStringLiteral("validate socket error: %1")
                .arg(socket_ ? QStringLiteral("socket not valid") : QStringLiteral("no socket"));
        });
        throw NetworkException(QStringLiteral("Network not yet available, reconnect in progress..."));
    }
    // Last, because it looks at the network rather than at this object, and a socket that seems
    // valid may have lost its route.
    validateCoverageIsAvailable();
}

// ---- coverage ----------------------------------------------------------------------------------

QString Server::hostNameFromUrl(const QString& url)
{
    return Coverage::hostNameFromUrl(url);
}

bool Server::isReachableWithoutRequiringConnection(Reachability::Flags flags)
{
    return Coverage::isReachableWithoutRequiringConnection(flags);
}

bool Server::isCoverageAvailableToUrl(const QString& url)
{
    return Coverage::isCoverageAvailableToUrl(url);
}

void Server::validateCoverageIsAvailableToUrl(const QString& url)
{
    Coverage::validateCoverageIsAvailableToUrl(url);
}

void Server::validateCoverageIsAvailable() const
{
    // Before the first session the relay's own address is the one that has to be reachable,
    // afterwards the session's.
    validateCoverageIsAvailableToUrl(socketUrl_.isEmpty() ? bootstrapURL() : socketUrl_);
}

// ---- sign-on -----------------------------------------------------------------------------------

bool Server::loginSingleAccount(const std::shared_ptr<UserAccount>& account, const Owner& progressTarget,
                                ProgressCallback progressCallback)
{
    return loginAccounts(Accounts{account}, progressTarget, std::move(progressCallback));
}

bool Server::loginAccounts(const Accounts& accounts, const Owner& progressTarget,
                           ProgressCallback progressCallback)
{
    return loginAccounts(accounts, 0, QString(), progressTarget, std::move(progressCallback));
}

bool Server::loginAccounts(const Accounts& accounts, std::int32_t mode, const QString& statusMessage,
                           const Owner& progressTarget, ProgressCallback progressCallback)
{
    // Collects the accounts that need a sign-on, without nulls and duplicates. An account is left
    // out only if it and the session agree that it is online. If they disagree, say the account is
    // online but not listed here, it signs on again.
    Accounts remaining;
    for (const auto& account : accounts) {
        if (!account || remaining.contains(account))
            continue;
        const bool signedOn = isLoggedInForAccount(account);
        if (account->online() && signedOn) {
            Log::error(
                [&] { return QStringLiteral("%1 is already logged in, skipping...").arg(account->key()); });
            continue;
        }
        if (account->online() != signedOn)
            Log::error([&] {
                return QStringLiteral("account state out of sync %1, server:%2 acct:%3")
                    .arg(account->key())
                    .arg(signedOn ? 1 : 0)
                    .arg(account->online() ? 1 : 0);
            });
        remaining.append(account);
    }
    // False means there was nothing to do; a sign-on that starts returns true and reports its
    // result through events.
    if (remaining.isEmpty())
        return false;
    try {
        validateCoverageIsAvailable();
    } catch (const OutOfCoverageException&) {
        // The caller hears it now; the accounts sign on once the network is back.
        if (!socket_)
            awaitRelay(remaining, mode, statusMessage);
        // The exception goes out even though the accounts were put down for later, so a caller
        // must not take it as the end of the attempt.
        throw;
    }
    doLoginAccounts(remaining, false, mode, statusMessage, false, progressTarget,
                    std::move(progressCallback));
    return true;
}

// Unlike loginAccounts(), does not leave out accounts that count as signed on: they are sent again
// in the running session. Without a socket it refuses, since the sign-on would then open a new
// session.
bool Server::signOnInSession(const Accounts& accounts)
{
    Accounts distinct;
    for (const auto& account : accounts) {
        if (account && !distinct.contains(account))
            distinct.append(account);
    }
    if (!socket_ || distinct.isEmpty())
        return false;
    Log::info([&] {
        QStringList keys;
        for (const auto& account : std::as_const(distinct))
            keys << account->key();
        return QStringLiteral("signing on again in the session: %1").arg(keys.join(QStringLiteral(", ")));
    });
    // Mode 0 and no text leave the status to loginParameters(), which may take the last known one.
    doLoginAccounts(distinct, false, 0, QString(), false, {}, {});
    return true;
}

CallParameters Server::loginParameters(const Accounts& accounts, bool isRetry, std::int32_t mode,
                                       const QString& statusMessage) const
{
    // Values of one account carry its index as a suffix: two accounts give "accounts" as 2, then
    // "user0", "password0", "user1", "password1". The index is the position in the list, so
    // nothing may reorder the list within this call.
    CallParameters params;
    params.insert(QStringLiteral("accounts"), QString::number(accounts.size()));
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const UserAccount& account = *accounts.at(i);
        const QString n = QString::number(i);
        const auto put = [&](const char* base, const QString& value) {
            // A null value leaves the parameter out, while an empty one is sent.
            if (!value.isNull())
                params.insert(QLatin1String(base) + n, value);
        };
        put("service", StringFromService(account.service()));
        put("user", account.username());
        put("password", account.password());
        if (account.usernameForDisplay() != account.username())
            put("alternatename", account.usernameForDisplay());
        const bool facebook = account.isFBIM();
        if (facebook) {
            const QString accessToken = account.extendedProperty(QStringLiteral("fbAccessToken"));
            const QString sessionKey = account.extendedProperty(QStringLiteral("fbSessionKey"));
            // One credential at most is sent; the access token wins over the session key.
            if (!accessToken.isEmpty())
                put("fbaccessToken", accessToken);
            else if (!sessionKey.isEmpty())
                put("fbsessionkey", sessionKey);
        }
        if (account.isXMPP()) {
            if (!account.resourceName().isEmpty())
                put("resource", account.resourceName());
            put("priority", QString::number(account.priority()));
        }
        if (account.isJabber()) {
            if (!account.host().isEmpty())
                put("host", account.host());
            put("port", QString::number(account.port()));
            put("legacyssl", account.isLegacySSL() ? QStringLiteral("true") : QStringLiteral("false"));
        }
        put("privacy", account.extendedProperty(QStringLiteral("privacy")));
        if (facebook) {
            for (const char* name : {"formID", "channelID"}) {
                const QString value = account.extendedProperty(QLatin1String(name));
                if (!value.isEmpty())
                    put(name, value);
            }
        }

        // Picks the status in three steps. The caller's mode is the start; on a retry the
        // account's current mode replaces it if that is not 0; if the result is still 0, the last
        // online mode is used when the preference allows it. A retry with the caller's mode 0 and
        // the account's mode 3 sends mode 3 with the account's own text.
        std::int32_t chosenMode = mode;
        QString chosenMessage = statusMessage;
        if (isRetry && account.mode() != 0) {
            chosenMode = account.mode();
            chosenMessage = account.statusMessage();
        }
        if (chosenMode == 0 && Preferences::isLoginWithLastKnownStatusEnabled()) {
            chosenMode = account.lastOnlineMode();
            chosenMessage = account.lastOnlineStatusMessage();
        }
        // With no mode found, neither mode nor text is sent.
        if (chosenMode != 0) {
            put("mode", Resource::stringFromMode(chosenMode));
            if (!facebook)
                put("msg", chosenMessage);
        }
    }

    // These describe the session rather than an account, so they go only with the sign-on that
    // creates one.
    if (!socket_) {
        const auto putSession = [&](const char* name, const QString& value) {
            if (!value.isNull())
                params.insert(QLatin1String(name), value);
        };
        if (Preferences::isCompressionOn())
            putSession("zip", QStringLiteral("true"));
        putSession("device", PelluneParams::deviceName());
        putSession("deviceid", PelluneParams::deviceId());
        putSession("dontuseprofile", QStringLiteral("true"));
        putSession("xf", QStringLiteral("1"));
        // Fractions of a second are cut off: 90.7 is sent as 90.
        putSession("timeout", QString::number(static_cast<std::int64_t>(Preferences::sessionTimeout())));
        putSession("filetransfer", QStringLiteral("true"));
        putSession("buddyicon", QStringLiteral("true"));
        if (Preferences::isEncryptionOff())
            putSession("noencrypt", QStringLiteral("true"));
    }
    return params;
}

void Server::doLoginAccounts(const Accounts& accounts, bool isRetry, std::int32_t mode,
                             const QString& statusMessage, bool isFailoverAttempt,
                             const Owner& progressTarget, ProgressCallback progressCallback)
{
    try {
        // Built inside the try block, so that an error here is reported like a failed call.
        CallParameters params = loginParameters(accounts, isRetry, mode, statusMessage);
        // Fixed when the call goes out: one change of server at most, and none for a sign-on
        // inside a running session.
        const bool canFailover = !isFailoverAttempt && !socket_;
        // The handler can outlive the session and holds a raw pointer to it, so each callback
        // tests this before touching any member.
        const std::weak_ptr<const void> alive = lifetime_.watch();
        auto handler = std::make_shared<InvocationBasedPacketHandler>(
            [this, alive, accounts, isRetry](const std::shared_ptr<Packet>& packet) {
                if (!alive.expired())
                    handleLoginPacket(packet, accounts, isRetry);
            },
            [this, alive, accounts, isRetry, mode, statusMessage,
             canFailover](const std::shared_ptr<ZWError>& e) {
                if (!alive.expired())
                    handleLoginError(e, accounts, isRetry, mode, statusMessage, canFailover);
            },
            kSignOnCall, signOnTimeout());
        // Passed as a copy, because the catch block below still needs the callback.
        if (progressCallback)
            handler->setProgressTarget(progressTarget, progressCallback);

        // With a session open the accounts join it, and no address has to be chosen.
        if (socket_) {
            Log::error(QStringLiteral("connecting with socket connection"));
            socket_->call(kSignOnCall, std::move(params), handler, true);
            return;
        }
        QString url;
        // The fail-over address comes first if this is the second attempt, then the address kept
        // from an earlier error, then the relay's usual one.
        if (isFailoverAttempt) {
            url = failoverUrl_;
            Log::info([&] { return QStringLiteral("connecting with failover url: %1").arg(url); });
        } else if (const QString last = SQL::retrieve(kLastServerUrlOnError); !last.isEmpty()) {
            // Used once: a server that fails again is not tried first next time.
            SQL::store(kLastServerUrlOnError, QString());
            Log::info([&] { return QStringLiteral("reconnecting on last known http url: %1").arg(last); });
            url = last;
        } else {
            Log::info(QStringLiteral("connecting with bootstrapUrl"));
            url = bootstrapURL();
        }
        HttpConnection::callHttpUrl(url, kSignOnCall, std::move(params), handler);
    } catch (...) {
        logCurrentException(QStringLiteral("login error"));
        const std::shared_ptr<ZWError> failure = ZWError::errorWithException(std::current_exception());
        // Covers errors raised while the call is being made; those that arrive later go to
        // handleLoginError(). The nested call is marked as the fail-over attempt, so it cannot
        // start a third.
        if (!isFailoverAttempt && !socket_ && mayFailOver(failure)) {
            doLoginAccounts(accounts, isRetry, mode, statusMessage, true, progressTarget,
                            std::move(progressCallback));
            // The callback went along with the second attempt, so this one must not report a
            // result as well.
            return;
        }
        // A failed retry ends the session. A first sign-on either waits for an unreachable relay
        // or tells the delegate that its accounts are disconnected.
        if (isRetry)
            stopWithError(failure);
        else if (!keepAwaitingRelay(failure, accounts, mode, statusMessage))
            fireAccountDisconnectedOnError(failure, accounts);
        // Reported on a later turn, so the caller is not called back from within its own sign-on
        // call.
        if (progressCallback)
            RunLoop::performLater(progressTarget, 0,
                                  [callback = std::move(progressCallback)] { callback(false); });
    }
}

bool Server::mayFailOver(const std::shared_ptr<ZWError>& error) const
{
    // Without a fail-over address for this relay server the failure stands.
    return !failoverUrl_.isEmpty() && isErrorEligibleForFailover(error);
}

QString Server::failoverUrlForRelay()
{
    // The built-in fail-over server stands in for the built-in relay server only: a sign-on
    // meant for a server the user chose never goes to another one.
    return bootstrapURL().compare(Preferences::defaultBootstrapUrl(), Qt::CaseInsensitive) == 0
               ? Preferences::failoverUrl()
               : QString();
}

bool Server::isStoredAlready(const InstantMessage& message)
{
    // Without a server time there is nothing reliable to match, so such a message counts as new.
    // Outgoing ones are not looked up.
    if (!message.serverTime().isValid() || message.isOutgoing() || !message.userAccount())
        return false;
    try {
        // Only in the receiving account's chats: another own account may have had the same text
        // from the same person at the same moment. Every chat key of an account starts with its
        // key and "|".
        const QString prefix = message.userAccount()->key() + QLatin1Char('|');
        // The prefix is compared through substr rather than LIKE, so "%" or "_" in a user name
        // stands for itself. The closing "|" keeps the account "ann" from matching chats of
        // "anna". One row is enough for the answer.
        return !DomainPort::select(QStringLiteral("message"),
                                   QStringLiteral("Outgoing=0 AND Username=? AND ServerTime=? AND Message=? AND "
                                                  "ChatID IN (SELECT ChatID FROM Chat WHERE "
                                                  "substr(COALESCE(BuddyAccountKey,RoomKey),1,length(?))=?)"),
                                   {message.buddyUsername(), StoreTime::toStored(message.serverTime()),
                                    message.text(), prefix, prefix},
                                   QString(), 1)
                    .isEmpty();
    } catch (...) {
        logCurrentException(QStringLiteral("could not look for a stored message"));
        // A failed look-up counts as not stored: the message is then delivered, possibly twice,
        // instead of being dropped.
        return false;
    }
}

bool Server::isRelayOutOfReach(const std::shared_ptr<ZWError>& failure)
{
    if (!failure)
        return false;
    // The type alone is enough here, whereas isErrorEligibleForFailover() goes only by the
    // platform error.
    if (failure->type() == QLatin1String("OutOfCoverageException"))
        return true;
    return failure->nsError() && failure->nsError()->domain == UrlError::domainName() &&
           isTransportFailureCode(failure->nsError()->code);
}

bool Server::isErrorEligibleForFailover(const std::shared_ptr<ZWError>& error)
{
    // An error without a platform code, such as a refusal in the server's answer, does not lead to
    // another server.
    if (!error || !error->nsError())
        return false;
    const ZWError::PlatformError& platform = *error->nsError();
    if (platform.domain != UrlError::domainName() || !isTransportFailureCode(platform.code))
        return false;
    Log::error(
        [&] { return QStringLiteral("got error but can failover, ERROR CODE=%1").arg(platform.code); });
    return true;
}

void Server::handleLoginError(const std::shared_ptr<ZWError>& error, const Accounts& accounts, bool isRetry,
                              std::int32_t mode, const QString& statusMessage, bool canFailover)
{
    // The socket is tested again because one may have opened since the call was made; the accounts
    // would then join that session and need no other address.
    if (canFailover && !socket_ && mayFailOver(error)) {
        doLoginAccounts(accounts, isRetry, mode, statusMessage, true, Owner(), {});
        return;
    }
    // The same choice as for an error raised while the call was made; the two places have to stay
    // in step.
    if (isRetry)
        stopWithError(error);
    else if (!keepAwaitingRelay(error, accounts, mode, statusMessage))
        fireAccountDisconnectedOnError(error, accounts);
}

void Server::handleLoginPacket(const std::shared_ptr<Packet>& packet, const Accounts& accounts, bool isRetry)
{
    // The relay answered: whoever waited for it is signing on now or was told why not.
    stopAwaitingRelay();
    try {
        // A missing packet is treated like a bad response code, with -1 in its place.
        if (!packet)
            throw UnexpectedResponseCodeException(-1);
        packet->validateResponseCodeOK();
        const std::unique_ptr<Parser> parser = packet->openParser();
        if (!parser)
            throw XmlParsingException(QStringLiteral("empty sign-on answer"));
        parser->read();
        parser->requireBeginElement("body");
        // Has to run while the parser still stands on the opening body tag, before the read that
        // moves into the content.
        parser->checkCallResultIsSuccessful();
        parser->read();

        QString token;
        QString socketUrl;
        QString httpUrl;
        std::int32_t startingStanzaId = 0;
        std::int64_t timestamp = 0;
        // Results are only collected while reading. An answer that breaks off halfway therefore
        // signs nobody on.
        QList<LoginEntry> entries;
        while (!parser->isAtElementEnd()) {
            if (parser->isAtElementBegin()) {
                if (parser->isElement("sessionToken")) {
                    token = parser->readSessionToken(socketUrl, httpUrl, startingStanzaId, timestamp);
                } else if (parser->isElement("account")) {
                    LoginEntry entry;
                    bool rateLimited = false;
                    entry.key = parser->readLoginAccount(entry.isError, entry.message, rateLimited);
                    entries.append(entry);
                } else {
                    parser->handleUnexpectedTag(parser->name());
                }
            }
            // Steps past the end of the element just handled; without it the loop would take that
            // end for the end of the body.
            parser->read();
        }
        parser->requireEndElement("body");

        // The socket first: accounts are announced only once their session can be used.
        if (!socket_ && !socketUrl.isEmpty() && !token.isEmpty())
            openSessionSocket(socketUrl, token, httpUrl, startingStanzaId, timestamp);
        // Runs for a sign-on inside an existing session too, where no new socket was opened.
        applyLoginEntries(entries, accounts);
    } catch (...) {
        // Rethrows only to sort the exception by type. A bad response code may start a new
        // sign-on, but not from a retry, which could otherwise repeat itself.
        try {
            throw;
        } catch (const UnexpectedResponseCodeException& e) {
            if (!isRetry)
                tryReloginOnInvalidResponseCode(e);
        } catch (...) {
        }
        // The inner handlers have ended, so the current exception is again the one that stopped
        // the reading.
        logCurrentException(QStringLiteral("login error"));
        // Whatever the answer said, these accounts are not usable in this session.
        for (const auto& account : accounts)
            removeLoggedInAccount(account);
        fireAccountDisconnectedOnError(ZWError::errorWithException(std::current_exception()), accounts);
    }
    // Also runs after a failed answer, because the exception was dealt with above.
    if (isRetry)
        clearSocketError();
}

void Server::openSessionSocket(const QString& socketUrl, const QString& token, const QString& httpUrl,
                               std::int32_t startingStanzaId, std::int64_t timestamp)
{
    // Checked before any session field changes, so an invalid address leaves the previous values
    // in place.
    const std::optional<SocketUrl> address = SocketUrl::parse(socketUrl);
    if (!address) {
        Log::error([&] {
            return QStringLiteral("sign-on answer names an invalid socket address: %1").arg(socketUrl);
        });
        throw NetworkException(QStringLiteral("The server named an invalid session address."));
    }
    socketUrl_ = socketUrl;
    sessionToken_ = token;
    sessionHttpUrl_ = httpUrl;
    // A timestamp of 0 means the server gave no time; its clock is then taken to agree with the
    // local one.
    if (timestamp == 0) {
        serverTimeDiff_ = 0;
    } else {
        // Rounds milliseconds to the nearest second: 1700000000600 gives 1700000001. Near the top
        // of the range adding 500 would overflow, so there the largest value is divided instead.
        const std::int64_t serverSeconds = timestamp > std::numeric_limits<std::int64_t>::max() - 500
                                               ? std::numeric_limits<std::int64_t>::max() / 1000
                                               : (timestamp + 500) / 1000;
        // Positive when the server's clock is ahead, in whole seconds: a server at 1000 and a
        // local clock at 997.4 give 2.6, kept as 2.
        serverTimeDiff_ = std::trunc(static_cast<double>(serverSeconds) - nowSecondsSince1970());
    }
    std::shared_ptr<SocketConnection> socket =
        SocketConnection::create(address->host(), address->port(), token, startingStanzaId);
    if (!socket)
        throw NetworkException(QStringLiteral("unable to open the session socket"));
    // Assigned only once the socket exists, so a failed attempt leaves socket_ empty and the
    // sign-on is reported as failed.
    socket_ = std::move(socket);
    // Comes after the assignment, because the callback handler ignores packets from a socket other
    // than socket_.
    socket_->setDelegate(this);
}

void Server::applyLoginEntries(const QList<LoginEntry>& entries, const Accounts& accounts)
{
    // Each entry names the account it answers for; one that names none of the call's accounts
    // (or one already answered) is dropped, and an account left without an entry failed.
    QList<bool> answered(accounts.size(), false);
    // Failures are collected and handled after the loops, so the accounts that did connect are
    // announced first.
    QList<std::pair<std::shared_ptr<UserAccount>, std::shared_ptr<ZWError>>> failed;
    for (qsizetype n = 0; n < entries.size(); ++n) {
        const LoginEntry& entry = entries.at(n);
        const QString key = normalizedAccountKey(entry.key);
        qsizetype index = -1;
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            // Only accounts still without a result can match, so a repeated entry finds none and
            // changes nothing.
            if (!answered.at(i) && accounts.at(i)->key() == key) {
                index = i;
                break;
            }
        }
        // A different order is logged but still applied: for accounts A, B and entries B, A, the
        // entry at 0 finds index 1 and the one at 1 finds index 0.
        if (index != n)
            Log::error([&] {
                return QStringLiteral("UNEXPECTED ACCOUNT ORDER, EXPECTED: %1, ACTUAL: %2")
                    .arg(n < accounts.size() ? accounts.at(n)->key() : QStringLiteral("none"), entry.key);
            });
        if (index < 0)
            continue;
        answered[index] = true;
        const std::shared_ptr<UserAccount>& account = accounts.at(index);
        if (entry.isError) {
            failed.append({account, ZWError::errorWithType(QStringLiteral("login.error"), entry.message)});
            removeLoggedInAccount(account);
        } else {
            // Listed before the event is queued, so a delegate that sends from inside it passes
            // validateLoggedIn().
            addLoggedInAccount(account);
            fireEvent(ServerCallback::accountConnected, account);
        }
    }
    // Silence about an account counts as failure; otherwise it would stay in whatever state it had
    // before the call.
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        if (answered.at(i))
            continue;
        Log::error([&] { return QStringLiteral("no sign-on result for %1").arg(accounts.at(i)->key()); });
        failed.append({accounts.at(i), ZWError::errorWithException(
                                           NetworkException(QStringLiteral("unexpected account key")))});
        removeLoggedInAccount(accounts.at(i));
    }
    for (const auto& [account, error] : failed)
        handleDisconnect(account, error);
}

// ---- outgoing messages -------------------------------------------------------------------------

void Server::sendMessage(const std::shared_ptr<InstantMessage>& message)
{
    if (!message)
        return;
    // Raises before the message is queued, so a caller that gets the exception knows it will not
    // be sent later.
    validateLoggedIn(message->userAccount());
    sendMessageQueue_.queueMessage(message);
}

// The queue's send function. None means that the message could not be tried and stays at the head;
// the message itself means that this attempt is settled or under way, even if it failed.
std::shared_ptr<InstantMessage> Server::doSendMessage(const std::shared_ptr<InstantMessage>& message)
{
    Log::error(QStringLiteral("sending message in method"));
    try {
        // A separate try block, because a missing connection passes and the message should wait,
        // while an error in the block below fails it for good.
        validateSocketConnection();
    } catch (...) {
        // Already logged; the queue tries again shortly and the message keeps its state.
        return nullptr;
    }
    try {
        const std::shared_ptr<UserAccount> account = message->userAccount();
        if (!account)
            throw NetworkException(QStringLiteral("not.logged.in"));
        // Tested again: the account may have been signed off while the message waited in the
        // queue.
        validateLoggedIn(account);
        CallParameters params;
        params.insert(QStringLiteral("account"), account->key());
        params.insert(QStringLiteral("to"), message->configureToAddress());
        if (!message->roomName().isEmpty())
            params.insert(QStringLiteral("room"), message->roomName());
        params.insert(QStringLiteral("body"), message->text());
        params.insert(QStringLiteral("msgid"), QString::number(message->messageID()));

        const std::weak_ptr<const void> alive = lifetime_.watch();
        // The handler holds the message, so it stays alive until the answer even if the queue lets
        // go of it.
        auto handler = std::make_shared<InvocationBasedPacketHandler>(
            [this, alive, message](const std::shared_ptr<Packet>& packet) {
                if (!alive.expired())
                    onSendMessagePacket(packet, message);
            },
            [this, alive, message](const std::shared_ptr<ZWError>& error) {
                if (!alive.expired())
                    onSendMessageError(error, message);
            },
            QStringLiteral("sendmessage"));
        Log::error(QStringLiteral("sending before call"));
        socket_->call(QStringLiteral("sendmessage"), std::move(params), handler);
        if (Log::isErrorEnabled()) {
            Log::error(QStringLiteral("sending after call"));
            Log::error(QStringLiteral("sending before fire"));
        }
        // Fired after the call, so a call that raises goes straight to failed without being shown
        // as sending.
        fireSendMessageState(message, InstantMessage::OutgoingSending);
    } catch (...) {
        logCurrentException(QStringLiteral("send message error"));
        fireSendMessageState(message, InstantMessage::OutgoingFailed,
                             ZWError::errorWithException(std::current_exception()));
    }
    // Returned after a failure as well. The queue then marks it as in flight, and the failed
    // state, fired for a later turn, takes it out and lets the next one go.
    return message;
}

// The server answered: success confirms the message, and a refusal fails it without another
// attempt.
void Server::onSendMessagePacket(const std::shared_ptr<Packet>& packet,
                                 const std::shared_ptr<InstantMessage>& message)
{
    try {
        if (!packet)
            throw UnexpectedResponseCodeException(-1);
        packet->assertCallResultIsSuccessful();
        fireSendMessageState(message, InstantMessage::OutgoingConfirmed);
    } catch (...) {
        try {
            throw;
        } catch (const UnexpectedResponseCodeException& e) {
            // A new sign-on may follow from the response code, but this message is still reported
            // as failed below.
            tryReloginOnInvalidResponseCode(e);
        } catch (...) {
        }
        logCurrentException(QStringLiteral("call result error (default handler)"));
        fireSendMessageState(message, InstantMessage::OutgoingFailed,
                             ZWError::errorWithException(std::current_exception()));
    }
}

// No usable answer came, so the state is a send error and not a failure: the queue puts the
// message back at its head and tries again.
void Server::onSendMessageError(const std::shared_ptr<ZWError>& error,
                                const std::shared_ptr<InstantMessage>& message)
{
    Log::error([&] {
        return QStringLiteral("send message confirmFailed..., address: %1, %2")
            .arg(message->configureToAddress(),
                 error ? error->type() + QStringLiteral(": ") + error->message() : QString());
    });
    fireSendMessageState(message, InstantMessage::OutgoingSendError);
}

void Server::fireSendMessageState(const std::shared_ptr<InstantMessage>& message, std::int32_t state,
                                  const std::shared_ptr<ZWError>& failure)
{
    // Only announces the state; the message takes it when the event runs, in settleMessageState().
    // Several states of one message are therefore applied in the order they were fired.
    auto event = std::make_shared<SendMessageStateEvent>(message, state);
    event->setException(failure);
    fireEvent(ServerCallback::sendMessageStateUpdate, event);
}

// ---- time --------------------------------------------------------------------------------------

std::int64_t Server::toServerTimeMSec(const QDateTime& date) const
{
    // With the server 2 seconds ahead, local 1000.5 seconds becomes 1002500 milliseconds.
    const double seconds = static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
    return boundedMilliseconds((seconds + serverTimeDiff_) * 1000.0);
}

QDateTime Server::toLocalTime(std::int64_t serverMilliseconds) const
{
    // Works in whole server seconds: with the same 2 seconds, 1002500 becomes 1002 - 2 = 1000
    // seconds. A time converted there and back loses its fraction.
    const double local = static_cast<double>(serverMilliseconds / 1000) - serverTimeDiff_;
    // An instant in UTC: the local zone is only looked up when the date is shown.
    return QDateTime::fromMSecsSinceEpoch(boundedMilliseconds(std::round(local * 1000.0)), Qt::UTC);
}

std::int64_t Server::nextRequestId()
{
    // Set once per process from the current time and shared by all sessions, so a new session goes
    // on counting instead of repeating ids. The increment is not atomic.
    static std::int64_t counter = QDateTime::currentMSecsSinceEpoch() - kMSecsTo2001;
    return counter++;
}

// ---- events ------------------------------------------------------------------------------------

void Server::fireEvent(ServerCallback callback, EventArgument argument)
{
    // A message's state change is the session's own to record, whether or not anybody is told.
    if (delegate_ == nullptr && callback != ServerCallback::sendMessageStateUpdate)
        return;
    try {
        // Queued and not run here, so code that fires an event can finish its own changes before a
        // delegate reacts to them.
        afterFired(Fired{std::make_shared<const Event>(callback, std::move(argument)), {}});
    } catch (...) {
        logCurrentException(
            QStringLiteral("unable to fire event %1").arg(QLatin1String(Event::selectorName(callback))));
    }
}

// Puts a step in the same list as the events, which is how the batch code gets work done after the
// events fired before it.
void Server::afterFired(std::function<void()> step)
{
    afterFired(Fired{nullptr, std::move(step)});
}

void Server::afterFired(Fired fired)
{
    fired_.push_back(std::move(fired));
    // One scheduled run serves the whole list, however many entries are added before it starts.
    if (firedScheduled_)
        return;
    firedScheduled_ = true;
    RunLoop::performLater(lifetime_, 0, [this] { runFired(); });
}

void Server::runFired()
{
    // Cleared before the loop, so an event fired from inside a callback can schedule a run. If
    // this loop reaches that event first, the later run finds an empty list.
    firedScheduled_ = false;
    QDeadlineTimer turn(kFiredTurnMs);
    // A delegate may end this session from inside an event (a new one for a new address).
    const std::weak_ptr<const void> alive = lifetime_.watch();
    while (!fired_.empty()) {
        // Taken off the list before it runs, since a callback may add entries or destroy the
        // session that owns the list.
        const Fired fired = std::move(fired_.front());
        fired_.pop_front();
        // Caught for each entry, so one that fails does not hold up those behind it.
        try {
            if (fired.event)
                doFire(*fired.event);
            else
                fired.step();
        } catch (...) {
            logCurrentException(QStringLiteral("unexpected error in a fired event"));
        }
        // From here on the object may be gone; no member may be read before this test.
        if (alive.expired())
            return;
        // Tested after an entry has run, so each turn makes progress even when a single callback
        // uses up the whole time.
        if (turn.hasExpired())
            break;
    }
    // The time ran out with entries left. A callback may have scheduled a run already, and a
    // second one is not needed.
    if (!fired_.empty() && !firedScheduled_) {
        firedScheduled_ = true;
        RunLoop::performLater(lifetime_, 0, [this] { runFired(); });
    }
}

void Server::doFire(const Event& event)
{
    // Done outside the delegate's try block and ahead of it, so the delegate finds the new state
    // in place.
    if (event.selector() == ServerCallback::sendMessageStateUpdate)
        settleMessageState(event);
    try {
        if (delegate_ != nullptr)
            event.perform(*delegate_);
    } catch (...) {
        logCurrentException(QStringLiteral("Exception occured in fire event, event: %1, arg: %2")
                                .arg(QLatin1String(event.selectorName()), event.argumentDescription()));
    }
}

void Server::settleMessageState(const Event& event)
{
    // The one writer of a sent message's state: the message takes it (its bubble follows), the
    // store keeps it and the queue moves on, before the delegate hears of it for the sound and
    // the alert. A delegate that is missing or fails changes none of that.
    try {
        const auto& change = std::get<std::shared_ptr<SendMessageStateEvent>>(event.argument());
        if (!change || !change->message())
            return;
        const std::shared_ptr<InstantMessage>& message = change->message();
        // The message itself changes first, because the queue reads the state from it and not from
        // the event.
        message->setOutgoingMessageState(change->state());
        // A message sent again after a stop may be shown by a copy its chat read meanwhile.
        if (message->messageID() != 0) {
            // The chat may be unknown or hold no copy of the message; then there is nothing more
            // to update.
            if (const auto chat = user().chatFromChatID(message->chatID())) {
                if (const auto shown = chat->heldMessage(message->messageID()); shown && shown != message)
                    shown->setOutgoingMessageState(change->state());
            }
        }
        // At once: the queue may let go of the message now, and a stop must not find the store
        // behind the state the user saw.
        DomainPort::store(message);
        // The queue may drop its reference here, but the event still holds the message.
        sendMessageQueue_.onMessageStateChanged(message);
    } catch (...) {
        logCurrentException(QStringLiteral("unable to settle an outgoing message's state"));
    }
}

void Server::fireExceptionEvent(const std::shared_ptr<ZWError>& error)
{
    fireEvent(ServerCallback::exceptionOccurred, error);
}

void Server::onError(const std::shared_ptr<ZWError>& error, const Owner& progressTarget,
                     const ProgressCallback& progressCallback)
{
    fireExceptionEvent(error);
    // The failure is told on a later turn, tied to the target that asked for progress.
    if (progressCallback)
        RunLoop::performLater(progressTarget, 0, [progressCallback] { progressCallback(false); });
}

void Server::fireContactUpdates(QList<std::shared_ptr<BuddyAccount>>& contacts)
{
    if (contacts.isEmpty())
        return;
    // The event takes its own copy of the list, so clearing the caller's run afterwards leaves the
    // event intact.
    fireEvent(ServerCallback::contactChangesReceived, contacts);
    contacts.clear();
}

void Server::fireBuddyIconUpdates(QList<std::shared_ptr<BuddyIconEvent>>& events)
{
    // Icons go out one event each, whereas a run of contacts shares a single event.
    for (const auto& event : std::as_const(events))
        fireEvent(ServerCallback::buddyIconEventReceived, event);
    events.clear();
}

void Server::fireAccountDisconnectedOnError(const std::shared_ptr<ZWError>& error, const Accounts& accounts)
{
    fireEvent(ServerCallback::accountsDisconnectedOnError, std::make_shared<AccountDisconnectedOnErrorEvent>(
                                                               accounts, ZWError::errorWithException(error)));
}

// ---- the listen answer -------------------------------------------------------------------------

void Server::connectionDidReceiveCallbackPacket(SocketConnection& connection,
                                                const std::shared_ptr<Packet>& packet)
{
    try {
        // After a reconnect the old socket may still deliver; its stanza numbers say nothing about
        // the present session.
        if (&connection != socket_.get()) {
            Log::error(
                QStringLiteral("callback packet from a socket that is no longer the session's, ignored"));
            return;
        }
        Log::debug(QStringLiteral("Connection did receive packet"));
        // The next listen tells the server to drop this batch's stanzas: it goes once the
        // delegate has taken them (their callbacks run first, in order, on the coming turns), and
        // what those callbacks left for the end of their turn is done, so a crash in between
        // finds them at the server again.
        socket_->holdListen();
        auto batch = std::make_unique<CallbackBatch>();
        batch->packet = packet;
        // The batch may end the session and drop the socket; it is still the one it came on.
        batch->socket = socket_;
        // Both positions are noted now, because later answers move the socket on while this batch
        // is still being read.
        batch->fromStanza = socket_->stanzaIdBeforeAnswer();
        batch->throughStanza = socket_->lastStanzaId();
        // Answers are read strictly one after the other; a later one waits, so that its callbacks
        // cannot overtake these.
        if (batch_) {
            waitingBatches_.push_back(std::move(batch));
            return;
        }
        batch_ = std::move(batch);
        // The first slice is read within this call, so a short answer may be finished without
        // another turn.
        readCallbackBatchTurn();
    } catch (...) {
        logCurrentException(QStringLiteral("unexpected error after a callback batch"));
    }
}

void Server::readCallbackBatchTurn()
{
    while (batch_) {
        // Three outcomes: empty means that time ran out and reading goes on later, true that the
        // answer is dealt with, false that it failed.
        std::optional<bool> parsed;
        try {
            // Each turn gets a fresh deadline, so a long answer does not block the main thread in
            // one piece.
            parsed = readCallbackBatch(*batch_, QDeadlineTimer(kBatchTurnMs));
        } catch (...) {
            logCurrentException(QStringLiteral("unexpected error reading a callback batch"));
            parsed = false;
        }
        if (!parsed) {
            // The callbacks fired so far run first: they were queued before this.
            afterFired([this] { readCallbackBatchTurn(); });
            return;
        }
        // The next waiting batch moves up before this one is finished, so an answer arriving
        // meanwhile still lines up behind it.
        const std::unique_ptr<CallbackBatch> done = std::move(batch_);
        if (!waitingBatches_.empty()) {
            batch_ = std::move(waitingBatches_.front());
            waitingBatches_.pop_front();
        }
        finishCallbackBatch(*done, *parsed);
        if (batch_) {
            // The next batch starts from the list, behind the events of the one just finished.
            afterFired([this] { readCallbackBatchTurn(); });
            return;
        }
    }
}

// Runs once per batch, whether it was read or not, because the listen held on arrival has to be
// released in either case.
void Server::finishCallbackBatch(CallbackBatch& batch, bool parsed)
{
    try {
        // After the batch's callbacks, and then after what they left for the end of their turn;
        // an unreadable batch's wait before it is listened for again comes between.
        afterFired([this, weak = std::weak_ptr<SocketConnection>(batch.socket), delay = batch.listenDelay] {
            // The delay is 0 except for an answer kept as unreadable. Only a weak reference to the
            // socket is held, so waiting does not keep a dropped socket alive.
            RunLoop::performLater(lifetime_, delay, [this, weak] { acknowledgeBatchWhenStored(weak); });
        });
        // The look-up for messages already stored covers just the first batch after the session
        // was attached again.
        replayAfterReattach_ = false;
        // An answer kept by keepUnreadableBatch() counts as parsed and goes on from here; false
        // means that its failure was handled elsewhere or that there was no body to read.
        if (!parsed || !batch.socket)
            return;
        updateConnectionState(*batch.socket);
        clearSocketError();
        fireEvent(ServerCallback::callbackReceived);
        checkSendQueue();
    } catch (...) {
        logCurrentException(QStringLiteral("unexpected error after a callback batch"));
    }
}

void Server::acknowledgeBatchWhenStored(const std::weak_ptr<SocketConnection>& socket)
{
    // A socket dropped in the meantime has no listen left to release.
    const std::shared_ptr<SocketConnection> held = socket.lock();
    if (!held)
        return;
    try {
        const auto askAgain = [this, socket] { acknowledgeBatchWhenStored(socket); };
        // Either the batch is on disk, or askAgain brings this method back later. The listen stays
        // held until then, so the server still has the batch.
        bool stored = RecordBatch::whenOnDisk(lifetime_, askAgain);
        // The stanza number is recorded only after the batch itself. The other order could leave a
        // number on disk for messages that are not there. If recording is refused, the wait starts
        // over.
        if (stored && !recordHandledStanza(*held)) {
            RecordBatch::refused();
            stored = RecordBatch::whenOnDisk(lifetime_, askAgain);
        }
        if (!stored) {
            // Told once for each wait, since this method may come back many times before the store
            // can write.
            if (!toldListenHeld_)
                Log::error(
                    QStringLiteral("listen held: the store keeps the last batch in memory until it can "
                                   "write it"));
            toldListenHeld_ = true;
            return;
        }
        if (toldListenHeld_)
            Log::info(QStringLiteral("listening again: the store has the batch"));
        toldListenHeld_ = false;
    } catch (...) {
        logCurrentException(QStringLiteral("could not record the stanza taken"));
    }
    // Also reached after an exception, so an error in recording does not leave the session without
    // a listen.
    held->releaseListen();
}

// Reads a packet outside the listen cycle in one go. The deadline does not expire, so the result
// is never empty, and without a socket nothing is skipped or rewound.
bool Server::parseCallback(const std::shared_ptr<Packet>& packet)
{
    CallbackBatch batch;
    batch.packet = packet;
    return readCallbackBatch(batch, QDeadlineTimer(QDeadlineTimer::Forever)).value_or(false);
}

std::optional<bool> Server::readCallbackBatch(CallbackBatch& batch, const QDeadlineTimer& deadline)
{
    // References into the batch, so a run of contacts interrupted by the deadline continues on the
    // next turn.
    QList<std::shared_ptr<BuddyAccount>>& contacts = batch.contacts;
    QList<std::shared_ptr<BuddyIconEvent>>& icons = batch.icons;
    try {
        // Done on the first turn only; later turns find the parser open and go straight to the
        // loop.
        if (!batch.parser) {
            // The code first: an answer with a bad code may carry no body, or none that deciphers.
            batch.packet->validateResponseCodeOK();
            Log::debug([&] {
                // The size is tested first, so that a large body is not decoded as a whole just
                // for the log.
                if (batch.packet->bodyLength() > kLoggedBodyBytes)
                    return QStringLiteral("raw: (a body of %1 bytes, read as it is decoded)")
                        .arg(batch.packet->bodyLength());
                return QStringLiteral("raw: %1").arg(batch.packet->rawXmlForLog());
            });
            batch.parser = batch.packet->openStreamParser();
            if (!batch.parser)
                return false;
            // Found before the first callback is read, and kept for all turns of this answer.
            batch.skip = deliveredAlready(batch);
            batch.parser->read();
            batch.parser->requireBeginElement("body");
            // A batch without callbacks may be written as one tag: there is no end node to read to.
            if (batch.parser->isEmptyElement()) {
                settleUnreadableRun(batch);
                return true;
            }
            batch.parser->read();
        }
        Parser& parser = *batch.parser;
        while (!parser.isAtElementEnd()) {
            // Tested between nodes and not inside an element, so the parser stops where the next
            // turn can simply go on.
            if (deadline.hasExpired())
                return std::nullopt;
            if (!parser.isAtElementBegin()) {
                parser.read();
                continue;
            }
            // If an answer breaks after 6 callbacks and comes again from the same stanza, 6
            // elements are passed over and delivery starts at the seventh. Skipped ones count in
            // passed, so that number stays a position within the answer.
            if (batch.passed < batch.skip) {
                parser.skipCurrentElement();
                ++batch.passed;
                parser.read();
                continue;
            }
            // Another element ends the run of contacts, which keeps the document's order: two
            // contacts, a message and a contact give an event with two contacts, the message, then
            // an event with one.
            if (!parser.isElement("c")) {
                fireContactUpdates(contacts);
                fireBuddyIconUpdates(icons);
            }
            if (parser.isElement("e")) {
                const QString text = parser.readTextToEndElement("e");
                // Counted before reading on, so a fault right after this element does not make it
                // come a second time.
                ++batch.passed;
                Log::debug([&] { return QStringLiteral("end session: %1").arg(text); });
                Log::trace(QStringLiteral("next stanza"));
                parser.read();
                // Passes over text between tags to reach the next tag, which decides whether the
                // end notice was really the last element.
                while (!parser.isAtElementBegin() && !parser.isAtElementEnd())
                    parser.read();
                // Its own try block: an end notice with more callbacks behind it is ignored, and
                // the rest of the answer is still read.
                try {
                    parser.requireEndElement("body");
                    Log::debug(QStringLiteral("GOT END MESSAGE"));
                    endOfSession(text);
                } catch (const XmlParsingException&) {
                    Log::error(QStringLiteral("got out of order end token, ignoring..."));
                }
                // The parser already stands on the next tag; the read at the bottom of the loop
                // would lose it.
                continue;
            }
            handleCallbackElement(parser, contacts, icons);
            // Counted only after the element was handled, so one that breaks halfway is delivered
            // when the answer comes again.
            ++batch.passed;
            Log::trace(QStringLiteral("next stanza"));
            parser.read();
        }
        // Contacts at the end of the answer have no other element behind them to send them on.
        fireContactUpdates(contacts);
        fireBuddyIconUpdates(icons);
        Log::trace(QStringLiteral("end tag"));
        parser.requireEndElement("body");
        settleUnreadableRun(batch);
        return true;
    } catch (const XmlParsingException& e) {
        // The contacts counted so far will be skipped when the answer comes again, so they have to
        // go out now or they would be lost.
        fireContactUpdates(contacts);
        fireBuddyIconUpdates(icons);
        batch.listenDelay = keepUnreadableBatch(batch, e.reason());
        return true;
    } catch (const CryptoException& e) {
        // A body that does not decipher is kept at the server in the same way as one that does not
        // parse.
        fireContactUpdates(contacts);
        fireBuddyIconUpdates(icons);
        batch.listenDelay = keepUnreadableBatch(batch, e.reason());
        return true;
    } catch (...) {
        // What was read before the failure is delivered in document order like the rest.
        fireContactUpdates(contacts);
        fireBuddyIconUpdates(icons);
        // A failure that is neither malformed text nor a decryption error concerns the session, so
        // it may lead to a new sign-on or end it.
        handleParseFailure(std::current_exception());
        return false;
    }
}

qsizetype Server::deliveredAlready(const CallbackBatch& batch) const
{
    // The count holds only for the same session and the same starting stanza; any other answer
    // contains different callbacks and is read from its beginning.
    if (!unreadable_ || !batch.socket || unreadable_->token != batch.socket->sessionToken() ||
        unreadable_->fromStanza != batch.fromStanza)
        return 0;
    return unreadable_->delivered;
}

void Server::settleUnreadableRun(const CallbackBatch& batch)
{
    if (!unreadable_)
        return;
    // All callbacks delivered earlier were passed again and the answer was read to its end, so the
    // run of failures is over.
    if (batch.passed >= batch.skip) {
        Log::info([&] {
            return QStringLiteral("the answer that could not be read came whole, after %1 attempts")
                .arg(unreadable_->attempts);
        });
        unreadable_.reset();
        return;
    }
    // An answer shorter than what was delivered already (an empty one): the stanzas it held were
    // all among those, and the answers after it hold the rest.
    if (batch.throughStanza != batch.fromStanza && unreadable_->fromStanza == batch.fromStanza) {
        // If 6 callbacks were delivered before and this answer held only 4, the run now starts at
        // this answer's last stanza and 2 callbacks remain to be skipped in the next one.
        unreadable_->fromStanza = batch.throughStanza;
        unreadable_->delivered -= batch.passed;
    }
}

// Decides what becomes of an answer that could not be read to its end, and returns the seconds to
// wait before the next listen.
double Server::keepUnreadableBatch(CallbackBatch& batch, const QString& reason)
{
    const QString token = batch.socket ? batch.socket->sessionToken() : QString();
    const bool sameRun =
        unreadable_ && unreadable_->token == token && unreadable_->fromStanza == batch.fromStanza;
    // Another session or starting point begins a new run with nothing delivered and no attempts.
    if (!sameRun)
        unreadable_ = UnreadableRun{token, batch.fromStanza, 0, 0};
    UnreadableRun& run = *unreadable_;
    // Each answer that gets further starts the count again.
    if (batch.passed > run.delivered) {
        run.delivered = batch.passed;
        run.attempts = 0;
    }
    ++run.attempts;
    // Only the answer's shape is logged, never its texts.
    Log::error([&] {
        return QStringLiteral("unreadable callback batch kept at the server (attempt %1, %2 callbacks "
                              "delivered before the fault): %3; begins %4")
            .arg(QString::number(run.attempts), QString::number(run.delivered), reason,
                 batch.parser ? LogMask::xmlShape(batch.parser->xmlString()).left(kUnreadablePrefix)
                              : QString());
    });
    // The user hears of it once for each run, not at each attempt.
    if (!sameRun)
        fireExceptionEvent(ZWError::errorWithType(
            QString::fromLatin1(XmlParsingException::kName),
            QStringLiteral("Messages from the server could not be read. The server keeps them, and they are "
                           "asked for again.")));

    const UpkeepTimings& waits = upkeepTimings();
    // The wait doubles with each attempt up to the maximum: 1, 2, 4, then 8 times the base delay.
    // When an attempt gets further than the last, the count restarts and the wait is the base
    // delay again.
    const double wait =
        std::min(waits.unreadableRetryDelay * std::pow(2.0, run.attempts - 1), waits.unreadableRetryMax);
    // An answer without stanzas is retried without limit, since there would be nothing to skip by
    // acknowledging it.
    if (run.attempts < kUnreadableAttempts || batch.throughStanza == batch.fromStanza) {
        // Nothing acknowledged: the socket listens from where it stood before the answer (unless
        // another answer moved it on meanwhile).
        if (batch.socket && batch.socket->lastStanzaId() == batch.throughStanza)
            batch.socket->rewindStanzaId(batch.fromStanza);
        return wait;
    }
    Log::error([&] {
        return QStringLiteral("callbacks that could not be read in %1 attempts skipped: stanzas after %2 up "
                              "to %3 acknowledged")
            .arg(QString::number(run.attempts), QString::number(batch.fromStanza),
                 QString::number(batch.throughStanza));
    });
    fireExceptionEvent(ZWError::errorWithType(
        QString::fromLatin1(XmlParsingException::kName),
        QStringLiteral("Messages from the server could not be read and were skipped; some may be missing.")));
    // The socket keeps its position after the answer, so the next listen acknowledges these
    // stanzas and moves on. The cleared run keeps its skip count away from the answers that
    // follow.
    unreadable_.reset();
    return 0;
}

// Reads one callback element and fires the event for it. A reader that returns nothing means that
// there is nothing to tell; the caller still counts the element as passed.
void Server::handleCallbackElement(Parser& parser, QList<std::shared_ptr<BuddyAccount>>& contacts,
                                   QList<std::shared_ptr<BuddyIconEvent>>& icons)
{
    if (parser.isElement("m")) {
        auto message = parser.readMessage();
        // The flag is tested before the store is asked, so in normal running no message costs a
        // database query.
        if (message && replayAfterReattach_ && isStoredAlready(*message)) {
            Log::info([&] {
                return QStringLiteral("message from %1 already stored, skipped")
                    .arg(message->buddyUsername());
            });
            return;
        }
        if (message)
            fireEvent(ServerCallback::messageReceived, message);
    } else if (parser.isElement("c")) {
        auto contact = parser.readContact();
        if (!contact)
            return;
        // Held back rather than fired, so that neighbouring contacts reach the delegate together.
        contacts.append(contact);
        const QString hashName = QStringLiteral("buddyIconHash");
        const QString dataName = QStringLiteral("buddyIconData");
        const QString hash = contact->extendedProperty(hashName);
        // Only a null hash means that the contact says nothing of its icon; an empty one still
        // makes an event.
        if (!hash.isNull()) {
            icons.append(std::make_shared<BuddyIconEvent>(hash, contact->userAccount(), contact->username(),
                                                          contact->extendedProperty(dataName)));
            // The event has its own copy of both values. The contact in the list is this same
            // object, so it goes to the delegate without the icon data.
            contact->setExtendedProperty(hashName, QString());
            contact->setExtendedProperty(dataName, QString());
        }
    } else if (parser.isElement("s")) {
        auto change = parser.readAccountStatusChange();
        if (!change)
            return;
        // A status other than 0 shows that the server has the account signed on, so the list here
        // catches up with it.
        if (change->mode() != 0 && !isLoggedInForAccount(change->account()))
            addLoggedInAccount(change->account());
        fireEvent(ServerCallback::accountStatusChangesReceived,
                  QList<std::shared_ptr<AccountStatusChangeEvent>>{change});
    } else if (parser.isElement("cn")) {
        bool connected = false;
        std::shared_ptr<ZWError> error;
        auto account = parser.readConnectionEvent(connected, error);
        if (!account)
            return;
        if (connected) {
            fireEvent(ServerCallback::accountConnected, account);
            return;
        }
        // Taken off before the event is queued, so a delegate that signs the account on again does
        // not find it listed as connected.
        removeLoggedInAccount(account);
        if (error)
            fireAccountDisconnectedOnError(error, Accounts{account});
        else
            fireEvent(ServerCallback::accountDisconnected, account);
    } else if (parser.isElement("bi")) {
        if (auto event = parser.readBuddyIconEvent())
            fireEvent(ServerCallback::buddyIconEventReceived, event);
    } else if (parser.isElement("ce")) {
        if (auto event = parser.readContactEvent())
            fireEvent(ServerCallback::contactEventReceived, event);
    } else if (parser.isElement("ft")) {
        if (auto request = parser.readFileTransferRequest())
            fireEvent(ServerCallback::fileTransferRequestReceived, request);
    } else if (parser.isElement("ap")) {
        if (auto event = parser.readAccountProperty())
            fireEvent(ServerCallback::accountPropertyChanged, event);
    } else if (parser.isElement("sys")) {
        if (auto message = parser.readSystemMessage())
            fireEvent(ServerCallback::messageReceived, message);
    } else if (parser.isElement("i")) {
        if (auto event = parser.readInfoUpdate())
            fireEvent(ServerCallback::infoUpdated, event);
    } else if (parser.isElement("ir")) {
        // The text is dropped, but it has to be read so that the parser ends up behind the
        // element.
        parser.readTextToEndElement("ir");
    } else if (parser.isElement("ri")) {
        if (auto invite = parser.readRoomInvite())
            fireEvent(ServerCallback::chatRoomInviteReceived, invite);
    } else if (parser.isElement("re")) {
        if (auto event = parser.readRoomEvent())
            fireEvent(ServerCallback::chatRoomEventReceived, *event);
    } else if (parser.isElement("th")) {
        if (auto info = parser.readThreadInfo())
            fireEvent(ServerCallback::threadInfoReceived, info);
    } else if (parser.isElement("te")) {
        if (auto event = parser.readThreadEvent())
            fireEvent(ServerCallback::threadEventReceived, *event);
    } else {
        parser.handleUnexpectedTag(parser.name());
    }
}

// Reached only when the end notice was the last element of its answer. Signs all accounts off here
// and reports them in a single event.
void Server::endOfSession(const QString& text)
{
    // Copied first, because the next line empties the list and the event still needs the accounts.
    const Accounts accounts = loggedInAccounts_;
    removeAllLoggedInAccounts();
    // With nobody signed on there is no account to report, and a repeated end notice stays silent.
    if (accounts.isEmpty())
        return;
    fireAccountDisconnectedOnError(
        ZWError::errorWithType(QLatin1String(ZWError::kDisconnectedException),
                               text.isEmpty() ? QStringLiteral("The server ended the session.") : text),
        accounts);
}

void Server::handleParseFailure(const std::exception_ptr& failure)
{
    // Rethrown to sort it by type: a bad response code has its own handling, and the rest stops
    // the session.
    try {
        std::rethrow_exception(failure);
    } catch (const UnexpectedResponseCodeException& e) {
        handleInvalidResponseCode(e);
    } catch (...) {
        logCurrentException(QStringLiteral("unexpected error on parse callback, stopping with error"));
        stopWithError(ZWError::errorWithException(std::current_exception()));
    }
}

void Server::handleInvalidResponseCode(const UnexpectedResponseCodeException& failure)
{
    Log::error([&] { return QStringLiteral("invalid response code %1").arg(failure.responseCode()); });
    // Code 0 is handled as a broken connection: the session reconnects and no new sign-on is tried
    // first.
    if (failure.responseCode() == 0) {
        Log::error(QStringLiteral("RECONNECTING on RESPONSE CODE 0, CLOSING SOCKET AND RECONNECTING!!"));
        handleSocketError(socket_);
        return;
    }
    // The session stops only if the code did not lead to a new sign-on.
    if (!tryReloginOnInvalidResponseCode(failure))
        stopWithError(ZWError::errorWithException(failure));
}

void Server::updateConnectionState(const SocketConnection& socket)
{
    // Created with the first batch read, so a session that never got one has no state to resume
    // from.
    if (!connectionState_) {
        connectionState_ = std::make_unique<ConnectionState>();
        connectionState_->setSessionTimeout(Preferences::sessionTimeout());
    }
    // Kept in UTC, so a change of the local time zone does not shift the age of the last sign of
    // life.
    connectionState_->setLastHeartBeatTime(QDateTime::currentDateTimeUtc());
    connectionState_->setSessionToken(socket.sessionToken());
    connectionState_->setHost(socket.host());
    connectionState_->setPort(socket.port());
    // Taken from the socket after the batch was read: if the batch was kept as unreadable, this
    // can be the rewound number, and its stanzas are then asked for again.
    connectionState_->setLastStanzaId(socket.lastStanzaId());
    connectionState_->setServerTimeDiff(serverTimeDiff_);
}

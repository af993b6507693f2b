// The session's calls on accounts and contacts: status, roster entries, contact requests,
// properties, icons, the log upload and the ping.
#include "session/Server.h"

#include "foundation/DataCodecs.h"
#include "foundation/Log.h"
#include "foundation/PelluneParams.h"
#include "model/BuddyAccount.h"
#include "model/Icon.h"
#include "model/Resource.h"
#include "model/UserAccount.h"
#include "platform/core/Exception.h"
#include "platform/core/RunLoop.h"
#include "session/BuddyIconEvent.h"
#include "session/HttpConnection.h"
#include "session/InvocationBasedPacketHandler.h"
#include "session/LogCurrentException.h"
#include "session/LogMask.h"
#include "session/NetworkException.h"
#include "session/Packet.h"
#include "session/Parser.h"
#include "session/SocketConnection.h"
#include "session/XmlParsingException.h"
#include "session/ZWError.h"

#include <utility>

namespace {

// Twice the default (40 s): it follows the default, so that tests shorten both at once.
double longTimeout()
{
    return 2 * InvocationBasedPacketHandler::defaultTimeout();
}

// Leaves the parameter out for a null and for an empty value alike, so an empty text can't reach
// the server through this helper.
void putIfNotEmpty(CallParameters& params, const QString& name, const QString& value)
{
    if (!value.isEmpty())
        params.insert(name, value);
}

// Leaves out only a null value. A QString that is empty but not null is still sent, which lets a
// caller tell "no change given" (null) from "set to nothing" (empty).
void putIfGiven(CallParameters& params, const QString& name, const QString& value)
{
    if (!value.isNull())
        params.insert(name, value);
}

// A contact's own account, signed on in this session.
const std::shared_ptr<UserAccount>& accountOf(const std::shared_ptr<BuddyAccount>& contact)
{
    // The function returns a reference, so the empty pointer handed out for a null contact has to
    // outlive the call; a local one would dangle.
    static const std::shared_ptr<UserAccount> none;
    return contact ? contact->userAccount() : none;
}

// Dereferences the contact and its account without a check. Callers first run
// validateCallAccount(accountOf(contact)), which throws for a null contact as well as for a
// contact without an account.
CallParameters contactParameters(const std::shared_ptr<BuddyAccount>& contact)
{
    CallParameters params;
    params.insert(QStringLiteral("account"), accountOf(contact)->key());
    params.insert(QStringLiteral("contact"), contact->username());
    return params;
}

} // namespace

// ---- shared steps ------------------------------------------------------------------------------

void Server::reportCurrentException(const QString& text)
{
    // Call this only from inside a catch block: std::current_exception() is null when no exception
    // is being handled. The failure is both logged and fired as an exception event.
    logCurrentException(text);
    fireExceptionEvent(ZWError::errorWithException(std::current_exception()));
}

// The preconditions shared by the calls made for one account. The methods that change something
// run it outside their try block, so a missing login or socket is raised to the caller, while a
// failure in sending becomes an exception event.
void Server::validateCallAccount(const std::shared_ptr<UserAccount>& account) const
{
    // Has to come before the login check, which is given the account. It also catches the empty
    // pointer that accountOf returns for a null contact.
    if (!account)
        throw NetworkException(QStringLiteral("not.logged.in"));
    validateLoggedIn(account);
    validateSocketConnection();
}

std::shared_ptr<InvocationBasedPacketHandler>
Server::answerHandler(const QString& callName, double timeout,
                      std::function<void(const std::shared_ptr<Packet>&)> onPacket)
{
    // The handler can outlive this Server, as it is shared with the connection until the answer or
    // the timeout. Both callbacks test this weak pointer before they touch the server, and do
    // nothing once it has expired.
    const std::weak_ptr<const void> alive = lifetime_.watch();
    InvocationBasedPacketHandler::PacketAction action;
    // With no onPacket the action stays empty. Wrapping an empty function would give a non-empty
    // action that throws std::bad_function_call when a packet arrives.
    if (onPacket) {
        action = [alive, onPacket = std::move(onPacket)](const std::shared_ptr<Packet>& packet) {
            if (!alive.expired())
                onPacket(packet);
        };
    }
    return std::make_shared<InvocationBasedPacketHandler>(
        std::move(action),
        [this, alive](const std::shared_ptr<ZWError>& error) {
            // The raw this is captured here, so the fireExceptionEvent call is valid only behind
            // the expiry test.
            if (!alive.expired())
                fireExceptionEvent(error);
        },
        callName, timeout);
}

// For calls whose answer needs no processing of its own: no packet action is set, and errors given
// to the handler's error callback are fired as exception events.
std::shared_ptr<InvocationBasedPacketHandler> Server::reportingHandler(const QString& callName,
                                                                       double timeout)
{
    auto handler = answerHandler(callName, timeout, nullptr);
    // An error answer to these calls is only logged; the server's callbacks tell the real state.
    handler->setReportsFailedCheck(false);
    return handler;
}

void Server::sendOnSocket(const QString& callName, CallParameters params,
                          const std::shared_ptr<InvocationBasedPacketHandler>& handler, bool forceEncrypt)
{
    // Raised rather than reported, so each caller picks the outcome: sendReportedCall turns it
    // into an exception event, requestAdSettings only logs it.
    if (!socket_)
        throw NetworkException(QStringLiteral("Unable to send call %1").arg(callName));
    // Must stay ahead of the send, which moves params away. The values pass through LogMask before
    // they are written.
    Log::debug([&] { return QStringLiteral("call %1: %2").arg(callName, LogMask::parameters(params)); });
    socket_->call(callName, std::move(params), handler, forceEncrypt);
}

// Picks the route once, at the time of the call: the socket if there is one, otherwise HTTP to the
// bootstrap URL. An exception from the socket route is passed on and does not lead to a second try
// over HTTP. forceEncrypt applies to the socket route only.
void Server::sendOnSocketOrBootstrap(const QString& callName, CallParameters params,
                                     const std::shared_ptr<InvocationBasedPacketHandler>& handler,
                                     bool forceEncrypt)
{
    if (socket_) {
        sendOnSocket(callName, std::move(params), handler, forceEncrypt);
        return;
    }
    Log::debug(
        [&] { return QStringLiteral("call %1 over http: %2").arg(callName, LogMask::parameters(params)); });
    HttpConnection::callHttpUrl(bootstrapURL(), callName, std::move(params), handler);
}

// Step 5 of every call of the contact shape: a failure to build or queue the call is reported,
// not raised.
void Server::sendReportedCall(const QString& callName, CallParameters params, const QString& errorText,
                              double timeout)
{
    // Only what is thrown while the handler is made and the call is handed to the socket ends up
    // here. Errors that come later reach the handler's error callback instead.
    try {
        sendOnSocket(callName, std::move(params), reportingHandler(callName, timeout));
    } catch (...) {
        reportCurrentException(errorText);
    }
}

// ---- status and contacts -----------------------------------------------------------------------

void Server::setStatusForAccounts(const Accounts& accounts, std::int32_t mode, const QString& statusMessage)
{
    // Checks the session as a whole, which matters for an empty list, where the loop below checks
    // nothing.
    validateLoggedIn();
    // All accounts are checked before anything is built, so a single null or signed-off account
    // stops the call for the whole list and no status is sent for the others.
    for (const auto& account : accounts) {
        if (!account)
            throw NetworkException(QStringLiteral("not.logged.in"));
        validateLoggedIn(account);
    }
    validateSocketConnection();
    CallParameters params;
    // One call covers several accounts: the keys "a" and "b" go out as account=a|b. For an empty
    // list the parameter is left out altogether rather than sent empty.
    if (!accounts.isEmpty()) {
        QStringList keys;
        keys.reserve(accounts.size());
        for (const auto& account : accounts)
            keys.append(account->key());
        params.insert(QStringLiteral("account"), keys.join(QLatin1Char('|')));
    }
    params.insert(QStringLiteral("mode"), Resource::stringFromMode(mode));
    // A null message is not sent at all, while an empty one is sent as an empty "message".
    putIfGiven(params, QStringLiteral("message"), statusMessage);
    sendReportedCall(QStringLiteral("setstatus"), std::move(params),
                     QStringLiteral("unexpected set status error"),
                     InvocationBasedPacketHandler::defaultTimeout());
}

void Server::addContact(const std::shared_ptr<BuddyAccount>& contact, const QString& group)
{
    validateCallAccount(accountOf(contact));
    CallParameters params = contactParameters(contact);
    putIfNotEmpty(params, QStringLiteral("group"), group);
    // A new contact has no stored nickname to clear, so an empty one is simply left out, unlike in
    // updateContact.
    putIfNotEmpty(params, QStringLiteral("nickname"), contact->nickname());
    sendReportedCall(QStringLiteral("addcontact"), std::move(params), QStringLiteral("add contact error"),
                     InvocationBasedPacketHandler::defaultTimeout());
}

// Sends the new and the old group side by side, each only if it isn't empty: newGroup "Work" with
// an empty oldGroup gives group=Work and no "oldgroup".
void Server::updateContact(const std::shared_ptr<BuddyAccount>& contact, const QString& newGroup,
                           const QString& oldGroup)
{
    validateCallAccount(accountOf(contact));
    CallParameters params = contactParameters(contact);
    putIfNotEmpty(params, QStringLiteral("group"), newGroup);
    putIfNotEmpty(params, QStringLiteral("oldgroup"), oldGroup);
    // An empty nickname clears the one the server keeps.
    putIfGiven(params, QStringLiteral("nickname"), contact->nickname());
    sendReportedCall(QStringLiteral("editcontact"), std::move(params), QStringLiteral("edit contact error"),
                     InvocationBasedPacketHandler::defaultTimeout());
}

void Server::removeContact(const std::shared_ptr<BuddyAccount>& contact)
{
    validateCallAccount(accountOf(contact));
    // The contact is identified by account and username alone; no group is sent.
    sendReportedCall(QStringLiteral("removecontact"), contactParameters(contact),
                     QStringLiteral("remove contact error"), InvocationBasedPacketHandler::defaultTimeout());
}

void Server::setBuddyBlocking(bool block, const std::shared_ptr<BuddyAccount>& contact)
{
    validateCallAccount(accountOf(contact));
    // Blocking and unblocking differ only in the call name; the parameters and the error text are
    // the same.
    sendReportedCall(block ? QStringLiteral("blockcontact") : QStringLiteral("unblockcontact"),
                     contactParameters(contact), QStringLiteral("set block state error"),
                     InvocationBasedPacketHandler::defaultTimeout());
}

// Takes a bare username, not a BuddyAccount, so the parameters are built by hand under the same
// names that contactParameters uses. The username is sent as given, even if empty.
void Server::denyAddRequest(const QString& username, const std::shared_ptr<UserAccount>& account)
{
    validateCallAccount(account);
    CallParameters params;
    params.insert(QStringLiteral("account"), account->key());
    params.insert(QStringLiteral("contact"), username);
    sendReportedCall(QStringLiteral("denycontact"), std::move(params), QStringLiteral("deny contact error"),
                     InvocationBasedPacketHandler::defaultTimeout());
}

void Server::acceptAddRequest(const QString& username, const std::shared_ptr<UserAccount>& account,
                              bool alsoAdd, const QString& nickname, const QString& group)
{
    validateCallAccount(account);
    CallParameters params;
    params.insert(QStringLiteral("account"), account->key());
    params.insert(QStringLiteral("contact"), username);
    // Accepting a request and adding the sender go out as one call. Without alsoAdd, the nickname
    // and group arguments are ignored.
    if (alsoAdd) {
        params.insert(QStringLiteral("add"), QStringLiteral("true"));
        putIfNotEmpty(params, QStringLiteral("nickname"), nickname);
        putIfNotEmpty(params, QStringLiteral("group"), group);
    }
    sendReportedCall(QStringLiteral("acceptcontact"), std::move(params),
                     QStringLiteral("accept contact error"), InvocationBasedPacketHandler::defaultTimeout());
}

void Server::setAccountProperty(const std::shared_ptr<UserAccount>& account, const QString& name,
                                const QString& value, const Owner& progressTarget,
                                ProgressCallback progressCallback)
{
    validateCallAccount(account);
    CallParameters params;
    params.insert(QStringLiteral("account"), account->key());
    putIfGiven(params, QStringLiteral("name"), name);
    // An empty value is sent, so a property can be set to an empty text; a null value leaves the
    // parameter out.
    putIfGiven(params, QStringLiteral("value"), value);
    const QString callName = QStringLiteral("setproperty");
    // Repeats the try block of sendReportedCall because the handler must be given its progress
    // target before it is sent.
    try {
        auto handler = reportingHandler(callName, InvocationBasedPacketHandler::defaultTimeout());
        // The callback is copied here, not moved, because the catch block below still needs it to
        // report false.
        if (progressCallback)
            handler->setProgressTarget(progressTarget, progressCallback);
        sendOnSocket(callName, std::move(params), handler);
    } catch (...) {
        reportCurrentException(QStringLiteral("set account property error"));
        // Queued, never within the call: the caller hears of the failure as of any other.
        if (progressCallback)
            RunLoop::performLater(progressTarget, 0, [progressCallback] { progressCallback(false); });
    }
}

// ---- icons -------------------------------------------------------------------------------------

void Server::requestBuddyIconOnAccount(const std::shared_ptr<UserAccount>& account,
                                       const QString& buddyUsername)
{
    // Here a failed precondition is logged and the request dropped, where the other account calls
    // raise it. The caller gets neither an exception nor an event for it.
    try {
        validateCallAccount(account);
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("network not valid"), &e);
        return;
    }
    try {
        CallParameters params;
        params.insert(QStringLiteral("account"), account->key());
        // Without a buddy name the request carries only the account.
        putIfNotEmpty(params, QStringLiteral("buddy"), buddyUsername);
        // This handler is made from the call name alone, with no packet action or error callback
        // tied to this server.
        sendOnSocket(QStringLiteral("requestbuddyicon"), std::move(params),
                     std::make_shared<InvocationBasedPacketHandler>(QStringLiteral("requestbuddyicon")));
    } catch (...) {
        logCurrentException(QStringLiteral("request buddy icon error"));
    }
}

void Server::setBuddyIconOnAccount(const std::shared_ptr<UserAccount>& account, const QByteArray& iconData,
                                   const Owner& progressTarget, ProgressCallback progressCallback)
{
    validateCallAccount(account);
    try {
        const QString callName = QStringLiteral("requestsetbuddyicon");
        // Kept in a local because it is used twice: as the parameter sent now, and in the event
        // fired once the server has accepted the icon. Empty icon data leads to no "buddyIconData"
        // parameter.
        const QString iconBase64 = DataCodecs::base64EncodedString(iconData);
        CallParameters params;
        params.insert(QStringLiteral("account"), account->key());
        putIfNotEmpty(params, QStringLiteral("buddyIconData"), iconBase64);
        // The raw this is covered by the expiry test that answerHandler wraps around the packet
        // action. The lambda holds its own copies of account and iconBase64, since the answer
        // arrives after this method has returned. The upload gets twice the default timeout.
        auto handler = answerHandler(callName, longTimeout(),
                                     [this, account, iconBase64](const std::shared_ptr<Packet>& packet) {
                                         onSetBuddyIconResponsePacket(packet, account, iconBase64);
                                     });
        if (progressCallback)
            handler->setProgressTarget(progressTarget, std::move(progressCallback));
        sendOnSocket(callName, std::move(params), handler);
    } catch (...) {
        reportCurrentException(QStringLiteral("requestsetbuddyicon error"));
    }
}

// Raises after reporting a failure, so that the progress target hears false.
void Server::onSetBuddyIconResponsePacket(const std::shared_ptr<Packet>& packet,
                                          const std::shared_ptr<UserAccount>& account,
                                          const QString& iconBase64)
{
    try {
        if (!packet)
            throw XmlParsingException(QStringLiteral("Response has no body"));
        // The response code is checked before the body is opened, so an error answer isn't parsed
        // as a result.
        packet->validateResponseCodeOK();
        const std::unique_ptr<Parser> parser = packet->openParser();
        if (!parser)
            throw XmlParsingException(QStringLiteral("Response has no body"));
        parser->read();
        parser->requireBeginElement("body");
        parser->checkCallResultIsSuccessful();
        QString hash;
        // An empty body has no end tag to look for. It skips the loop, leaves the hash null and
        // ends without an event.
        if (!parser->isEmptyElement()) {
            parser->read();
            // Walks the children of body and stops at the first end tag met here, which must be
            // that of body. Each child therefore has to be consumed up to its own end before the
            // read at the bottom. For a body holding just an empty setIcon with
            // buddyIconHash="ab", the hash becomes "ab", that read lands on the end of body, and
            // the loop stops.
            while (!parser->isAtElementEnd()) {
                if (parser->isAtElementBegin()) {
                    if (parser->isElement("setIcon")) {
                        // Any other response value, or a missing one, counts as a failure even
                        // though the call result itself was successful.
                        if (parser->readAttribute("response") != QLatin1String("success"))
                            throw XmlParsingException(QStringLiteral("invalid set icon response"));
                        // Has to be read while the parser is still on the start tag; the reads
                        // below move past it.
                        hash = parser->readAttribute("buddyIconHash");
                        if (!parser->isEmptyElement()) {
                            // Skips whatever is nested in setIcon. Stopping on its own end tag
                            // keeps the outer loop from taking an inner end tag for that of body.
                            while (!(parser->isAtElementEnd() && parser->isElement("setIcon")))
                                parser->read();
                        }
                    } else {
                        parser->handleUnexpectedTag(parser->name());
                    }
                }
                parser->read();
            }
            parser->requireEndElement("body");
        }
        // A successful answer without a hash is accepted quietly: no event and no exception.
        if (hash.isNull())
            return;
        Log::info([&] {
            return QStringLiteral("got set icon hash result!, hash=%1, isNoIcon=%2")
                .arg(hash)
                .arg(Icon::isNoIconHash(hash) ? 1 : 0);
        });
        // Only the hash is taken from the answer; the image in the event is the base64 text that
        // was sent with the request.
        fireEvent(ServerCallback::buddyIconEventReceived,
                  std::make_shared<BuddyIconEvent>(hash, account, QString(), iconBase64));
    } catch (...) {
        // Fires the exception event for the application; the rethrow that follows is for the
        // handler.
        reportCurrentException(QStringLiteral("set buddy icon exception, account=%1").arg(account->key()));
        throw;
    }
}

// ---- the log, the ping and the ad settings -------------------------------------------------------

void Server::sendApplicationLogWithProgressTarget(const Owner& progressTarget,
                                                  ProgressCallback progressCallback)
{
    // Nothing is caught in this method, so a failed check, a missing log or a failed send is
    // raised to the caller. No signed-in account is asked for here.
    validateCoverageIsAvailable();
    const QString log = Log::logContent();
    // Only a null log is refused; an empty one is still uploaded.
    if (log.isNull())
        throw PelluneException(QStringLiteral("NSInvalidArgumentException"),
                               QStringLiteral("unable to log log"));
    CallParameters params;
    params.insert(QStringLiteral("deviceid"), PelluneParams::deviceId());
    params.insert(QStringLiteral("log"), log);
    const QString callName = QStringLiteral("emaillog");
    auto handler = reportingHandler(callName, longTimeout());
    if (progressCallback)
        handler->setProgressTarget(progressTarget, std::move(progressCallback));
    // The upload also works without a socket, as it then goes to the bootstrap URL.
    sendOnSocketOrBootstrap(callName, std::move(params), handler, false);
}

void Server::pingServerAsyncForTarget(const Owner& target, PingCallback callback)
{
    // The single way back to the caller: a null error means the ping succeeded. The callback is
    // queued on the run loop, so it doesn't run inside the packet handling. Target and callback
    // are captured by value because the handler uses them after this method has returned. An empty
    // callback is allowed.
    const auto tell = [target, callback](const std::shared_ptr<ZWError>& error) {
        if (callback)
            RunLoop::performLater(target, 0, [callback, error] { callback(error); });
    };
    try {
        // Neither lambda captures this, so the handler needs no lifetime test and can still answer
        // the target after the server is gone.
        auto handler = std::make_shared<InvocationBasedPacketHandler>(
            [tell](const std::shared_ptr<Packet>& packet) {
                if (!packet) {
                    tell(ZWError::errorWithType(QStringLiteral("NSError"), QStringLiteral("nil packet")));
                    return;
                }
                try {
                    // Throws when the answer reports a failure. The catch turns that into the
                    // error passed to the callback, so it doesn't escape into the handler.
                    packet->assertCallResultIsSuccessful();
                    tell(nullptr);
                } catch (...) {
                    tell(ZWError::errorWithException(std::current_exception()));
                }
            },
            tell, QStringLiteral("ping"));
        sendOnSocketOrBootstrap(QStringLiteral("ping"), {}, handler, false);
    } catch (...) {
        logCurrentException(QStringLiteral("ping server failed"));
    }
}

void Server::requestAdSettings()
{
    try {
        // Goes over the socket only, with no parameters and no account check. Without a socket,
        // sendOnSocket throws and the request ends as a log entry.
        sendOnSocket(QStringLiteral("requestAdSettings"), {},
                     std::make_shared<InvocationBasedPacketHandler>(QStringLiteral("requestAdSettings")));
    } catch (...) {
        logCurrentException(QStringLiteral("Error requesting ad settings"));
    }
}

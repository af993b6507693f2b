// The session's calls on chat rooms, room invitations and the thread service.
#include "session/Server.h"

#include "foundation/Log.h"
#include "foundation/PelluneParams.h"
#include "model/Account.h"
#include "model/BuddyAccount.h"
#include "model/ChatRoomEvent.h"
#include "model/ChatRoomInvite.h"
#include "model/HoxaAccount.h"
#include "model/RoomCallPort.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/RunLoop.h"
#include "session/InvocationBasedPacketHandler.h"
#include "session/LogCurrentException.h"
#include "session/NetworkException.h"
#include "session/Packet.h"
#include "session/Parser.h"
#include "session/SocketConnection.h"
#include "session/XmlParsingException.h"
#include "session/ZWError.h"

#include <utility>

namespace {

double defaultTimeout()
{
    return InvocationBasedPacketHandler::defaultTimeout();
}

// 40 s and 10 s with the default of 20 s; they follow the default, so that tests shorten all.
double longTimeout()
{
    return 2 * defaultTimeout();
}

double verifyTimeout()
{
    return defaultTimeout() / 2;
}

// An empty value leaves the parameter out of the call altogether; parameters that must be present,
// such as the account, are inserted directly.
void putIfNotEmpty(CallParameters& params, const QString& name, const QString& value)
{
    if (!value.isEmpty())
        params.insert(name, value);
}

// Comes before the account is dereferenced, so that a null one is thrown to the caller as
// not.logged.in.
void requireAccount(const std::shared_ptr<UserAccount>& account)
{
    if (!account)
        throw NetworkException(QStringLiteral("not.logged.in"));
}

// The parser on the answer's "body", once the code is 200 and the call result "success".
std::unique_ptr<Parser> openSuccessfulBody(const std::shared_ptr<Packet>& packet)
{
    // A missing packet and a packet without a parser give the same exception, so callers need no
    // null check of their own.
    if (!packet)
        throw XmlParsingException(QStringLiteral("Response has no body"));
    // Checked before the parser is opened, so that an error code is reported as such and not as a
    // parsing problem.
    packet->validateResponseCodeOK();
    std::unique_ptr<Parser> parser = packet->openParser();
    if (!parser)
        throw XmlParsingException(QStringLiteral("Response has no body"));
    parser->read();
    parser->requireBeginElement("body");
    // Leaves the reader on the opening body tag: callers go on with its text or call read() to
    // reach its first child.
    parser->checkCallResultIsSuccessful();
    return parser;
}

// Reads past the element the reader stands on; leaves the reader on its end (or on it, when empty).
void skipToEnd(Parser& parser, const char* name)
{
    // An element written as one tag has no end node; reading on would run into its siblings.
    if (parser.isEmptyElement())
        return;
    // Counts the elements open below the starting one. If it holds b, and b holds an empty c, then
    // b raises the depth to 1, c leaves it alone, the end of b brings it back to 0, and the next
    // end, met at 0, is the starting element's own.
    int depth = 0;
    for (;;) {
        parser.read();
        if (parser.isAtElementBegin() && !parser.isEmptyElement()) {
            ++depth;
        } else if (parser.isAtElementEnd()) {
            if (depth == 0)
                break;
            --depth;
        }
    }
    parser.requireEndElement(name);
}

// After an element that may have been written as one tag: the next node must end "body".
void requireBodyEnd(Parser& parser)
{
    parser.read();
    parser.requireEndElement("body");
}

// Raises unless the invitation's account can make the call now.
CallParameters invitationParameters(const std::shared_ptr<ChatRoomInvite>& invite)
{
    // Rejects a null invitation first, which lets the callers dereference it right after this
    // call. The account is not judged here: a missing one gives an empty key, and the callers run
    // validateCallAccount on it next.
    if (!invite)
        throw NetworkException(QStringLiteral("not.logged.in"));
    CallParameters params;
    params.insert(QStringLiteral("account"),
                  invite->userAccount() ? invite->userAccount()->key() : QString());
    putIfNotEmpty(params, QStringLiteral("from"), invite->from());
    putIfNotEmpty(params, QStringLiteral("chatToken"), invite->token());
    return params;
}

// For log and error texts, where a null account must not raise a second failure.
QString accountName(const std::shared_ptr<UserAccount>& account)
{
    return account ? account->key() : QStringLiteral("none");
}

} // namespace

namespace {

// The model's way to the session's room calls.
class SessionRoomCalls : public RoomCallPort {
public:
    explicit SessionRoomCalls(Server& server) : server_(server) {}
    void joinChatRoom(const std::shared_ptr<UserAccount>& account, const QString& room, const QString& server,
                      const QString& password, bool isAutoJoin, bool setRoomToAutoJoinOnSuccess) override
    {
        server_.joinChatRoom(account, room, server, password, isAutoJoin, setRoomToAutoJoinOnSuccess);
    }
    void acceptChatRoomInvite(const std::shared_ptr<ChatRoomInvite>& invite) override
    {
        server_.acceptChatRoomInvite(invite);
    }
    void denyChatRoomInvite(const std::shared_ptr<ChatRoomInvite>& invite) override
    {
        server_.denyChatRoomInvite(invite);
    }

private:
    // Not owned: the adapter does not keep the session alive, so removeRoomCallPort has to run
    // before the Server is gone.
    Server& server_;
};

} // namespace

void Server::installRoomCallPort()
{
    roomCallPort_ = std::make_shared<SessionRoomCalls>(*this);
    RoomCallPort::install(roomCallPort_);
}

// Does nothing when a different port is current, so an older session going away does not cut off a
// newer one.
void Server::removeRoomCallPort()
{
    if (RoomCallPort::current() == roomCallPort_.get())
        RoomCallPort::install(nullptr);
}

// Joins the user names with a bar. A null entry adds no name but keeps its bar: alice, null, bob
// gives alice||bob. An empty list gives an empty string.
QString Server::inviteesToString(const Invitees& invitees)
{
    QString text;
    text.reserve(invitees.size() * 40);
    for (qsizetype i = 0; i < invitees.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('|');
        if (invitees.at(i))
            text += invitees.at(i)->username();
    }
    return text;
}

// ---- rooms -------------------------------------------------------------------------------------

void Server::joinChatRoom(const std::shared_ptr<UserAccount>& account, const QString& room,
                          const QString& server, const QString& password, bool isAutoJoin,
                          bool setRoomToAutoJoinOnSuccess)
{
    // Stands before the try, so an account that cannot make the call is thrown to the caller.
    // Later failures do not throw: they are logged and, unless this is an automatic join, fired as
    // an exception event.
    validateCallAccount(account);
    try {
        CallParameters params;
        params.insert(QStringLiteral("account"), account->key());
        putIfNotEmpty(params, QStringLiteral("room"), room);
        putIfNotEmpty(params, QStringLiteral("server"), server);
        putIfNotEmpty(params, QStringLiteral("password"), password);
        const std::weak_ptr<const void> alive = lifetime_.watch();
        // Only a join that bookmarks the room keeps its password, for the automatic joins.
        const QString bookmarkPassword = setRoomToAutoJoinOnSuccess ? password : QString();
        // Built by hand and not through answerHandler, because the failure callback has to treat
        // automatic joins differently.
        auto handler = std::make_shared<InvocationBasedPacketHandler>(
            [this, alive, account, isAutoJoin, setRoomToAutoJoinOnSuccess,
             bookmarkPassword](const std::shared_ptr<Packet>& packet) {
                if (!alive.expired())
                    onStartChatRoomResponsePacket(packet, account, isAutoJoin, setRoomToAutoJoinOnSuccess,
                                                  bookmarkPassword);
            },
            [this, alive, isAutoJoin](const std::shared_ptr<ZWError>& error) {
                // A bookmarked room rejoined on its own fails silently.
                if (isAutoJoin) {
                    // Needs nothing from the session, so it comes before the lifetime check.
                    Log::error(QStringLiteral("auto-join failed"), error.get());
                    return;
                }
                if (!alive.expired())
                    fireExceptionEvent(error);
            },
            QStringLiteral("joinchat"), defaultTimeout());
        sendOnSocket(QStringLiteral("joinchat"), std::move(params), handler);
    } catch (...) {
        logCurrentException(QStringLiteral("joinchat error"));
        if (!isAutoJoin)
            fireExceptionEvent(ZWError::errorWithException(std::current_exception()));
    }
}

void Server::startChatRoom(const std::shared_ptr<UserAccount>& account, const QString& room,
                           const QString& server, const QString& message, const Invitees& invitees,
                           const Owner& progressTarget, ProgressCallback progressCallback)
{
    validateCallAccount(account);
    try {
        CallParameters params;
        params.insert(QStringLiteral("account"), account->key());
        putIfNotEmpty(params, QStringLiteral("room"), room);
        putIfNotEmpty(params, QStringLiteral("server"), server);
        putIfNotEmpty(params, QStringLiteral("msg"), message);
        if (!invitees.isEmpty())
            params.insert(QStringLiteral("invite"), inviteesToString(invitees));
        // The answer is handled like that of a join, with both flags false: the room is neither
        // marked as an automatic join nor bookmarked, and a bad answer is fired as an exception
        // event.
        auto handler = answerHandler(QStringLiteral("startchat"), defaultTimeout(),
                                     [this, account](const std::shared_ptr<Packet>& packet) {
                                         onStartChatRoomResponsePacket(packet, account, false, false);
                                     });
        // Attached before the call is sent, so that no answer can arrive while the handler does
        // not yet know who is waiting.
        if (progressCallback)
            handler->setProgressTarget(progressTarget, std::move(progressCallback));
        sendOnSocket(QStringLiteral("startchat"), std::move(params), handler);
    } catch (...) {
        reportCurrentException(QStringLiteral("startchat error"));
    }
}

// Raises after reporting a failure, so that a progress target hears false.
void Server::onStartChatRoomResponsePacket(const std::shared_ptr<Packet>& packet,
                                           const std::shared_ptr<UserAccount>& account, bool isAutoJoin,
                                           bool setRoomToAutoJoinOnSuccess, const QString& bookmarkPassword)
{
    // Turns a good answer into a room-joined event. The flags and the bookmark password are set
    // before fireEvent, so the delegate receives the event complete.
    try {
        const std::unique_ptr<Parser> parser = openSuccessfulBody(packet);
        // The whole text of the body is the room name. An empty one counts as success without an
        // event.
        const QString roomName = parser->readTextToEndElement("body");
        if (roomName.isEmpty())
            return;
        Log::info([&] { return QStringLiteral("got room name result, room=%1").arg(roomName); });
        auto event =
            ChatRoomEvent::initRoomJoinedWithUserAccount(account, roomName, QDateTime::currentDateTimeUtc());
        if (isAutoJoin)
            event->setAutoJoin();
        // joinChatRoom passes an empty password unless this flag is set, so a password reaches the
        // event through a bookmarking join alone.
        if (setRoomToAutoJoinOnSuccess) {
            event->setRoomToAutoJoinOnSuccess();
            event->setRoomPassword(bookmarkPassword);
        }
        fireEvent(ServerCallback::chatRoomEventReceived, event);
    } catch (...) {
        logCurrentException(QStringLiteral("start chatroom exception, account=%1").arg(accountName(account)));
        if (!isAutoJoin)
            fireExceptionEvent(ZWError::errorWithException(std::current_exception()));
        throw;
    }
}

void Server::inviteToChatRoom(const std::shared_ptr<UserAccount>& account, const QString& room,
                              const QString& message, const Invitees& invitees)
{
    // Comes before the validation: with nobody to invite, even an unusable account raises nothing.
    if (invitees.isEmpty())
        return;
    validateCallAccount(account);
    try {
        CallParameters params;
        params.insert(QStringLiteral("account"), account->key());
        putIfNotEmpty(params, QStringLiteral("room"), room);
        putIfNotEmpty(params, QStringLiteral("msg"), message);
        params.insert(QStringLiteral("invite"), inviteesToString(invitees));
        // A refused invitation or leave is an exception event: the user hears of it.
        sendOnSocket(QStringLiteral("invitechat"), std::move(params),
                     answerHandler(QStringLiteral("invitechat"), defaultTimeout(), nullptr));
    } catch (...) {
        reportCurrentException(QStringLiteral("inviteToChatRoom error"));
    }
}

void Server::leaveChatRoom(const std::shared_ptr<UserAccount>& account, const QString& room)
{
    // Throws to the caller, while a failure after this check is reported. The method sends the
    // request and leaves local room state alone.
    validateCallAccount(account);
    try {
        CallParameters params;
        params.insert(QStringLiteral("account"), account->key());
        putIfNotEmpty(params, QStringLiteral("room"), room);
        sendOnSocket(QStringLiteral("leavechat"), std::move(params),
                     answerHandler(QStringLiteral("leavechat"), longTimeout(), nullptr));
    } catch (...) {
        reportCurrentException(QStringLiteral("leavechat error"));
    }
}

// ---- invitations -------------------------------------------------------------------------------

void Server::acceptChatRoomInvite(const std::shared_ptr<ChatRoomInvite>& invite)
{
    // The validation sits inside the try, so this method reports its failures instead of throwing
    // them. The state goes to StateAcceptRequested once the call is sent, then to StateAccepted or
    // StateAcceptFailed when the outcome is known.
    try {
        CallParameters params = invitationParameters(invite);
        validateCallAccount(invite->userAccount());
        const std::weak_ptr<const void> alive = lifetime_.watch();
        auto handler = std::make_shared<InvocationBasedPacketHandler>(
            [this, alive, invite](const std::shared_ptr<Packet>& packet) {
                if (!alive.expired())
                    onInviteChatRoomAcceptResponsePacket(packet, invite);
            },
            [this, alive, invite](const std::shared_ptr<ZWError>& error) {
                if (!alive.expired())
                    onInviteChatRoomAcceptFailed(error, invite);
            },
            QStringLiteral("acceptchat"), defaultTimeout());
        sendOnSocket(QStringLiteral("acceptchat"), std::move(params), handler);
        // Skipped when sending throws, so an acceptance that did not go out leaves the state as it
        // was.
        invite->setInvitationState(ChatRoomInvite::StateAcceptRequested);
    } catch (...) {
        reportCurrentException(QStringLiteral("acceptchat error"));
    }
}

void Server::onInviteChatRoomAcceptResponsePacket(const std::shared_ptr<Packet>& packet,
                                                  const std::shared_ptr<ChatRoomInvite>& invite)
{
    try {
        // Called for its checks; the returned parser is dropped because nothing in the body is
        // needed.
        openSuccessfulBody(packet);
        // Without a room name there is no room to announce, but the invitation still becomes
        // accepted.
        if (!invite->roomName().isEmpty())
            fireEvent(ServerCallback::chatRoomEventReceived,
                      ChatRoomEvent::initRoomJoinedWithUserAccount(invite->userAccount(), invite->roomName(),
                                                                   QDateTime::currentDateTimeUtc()));
        invite->setInvitationState(ChatRoomInvite::StateAccepted);
    } catch (...) {
        // Not rethrown, in contrast to onStartChatRoomResponsePacket: acceptChatRoomInvite
        // attaches no progress target that would have to hear of it.
        reportCurrentException(QStringLiteral("invite accept chatroom exception, account=%1")
                                   .arg(accountName(invite->userAccount())));
        invite->setInvitationState(ChatRoomInvite::StateAcceptFailed);
    }
}

// Runs when the handler reports an error instead of an answer, and ends in the same state as an
// answer that is refused or malformed.
void Server::onInviteChatRoomAcceptFailed(const std::shared_ptr<ZWError>& error,
                                          const std::shared_ptr<ChatRoomInvite>& invite)
{
    fireExceptionEvent(error);
    invite->setInvitationState(ChatRoomInvite::StateAcceptFailed);
}

void Server::denyChatRoomInvite(const std::shared_ptr<ChatRoomInvite>& invite)
{
    try {
        CallParameters params = invitationParameters(invite);
        validateCallAccount(invite->userAccount());
        // The handler has a name but no callbacks, so nothing here reacts to the answer, and the
        // invitation's state is left as it is.
        sendOnSocket(QStringLiteral("denychat"), std::move(params),
                     std::make_shared<InvocationBasedPacketHandler>(QStringLiteral("denychat")));
    } catch (...) {
        reportCurrentException(QStringLiteral("denychat error"));
    }
}

// ---- threads -----------------------------------------------------------------------------------

void Server::startThread(const std::shared_ptr<UserAccount>& account, const QString& subject,
                         const QString& message, const Invitees& invitees, const Owner& progressTarget,
                         ProgressCallback progressCallback)
{
    validateCallAccount(account);
    try {
        CallParameters params;
        params.insert(QStringLiteral("account"), account->key());
        putIfNotEmpty(params, QStringLiteral("subject"), subject);
        putIfNotEmpty(params, QStringLiteral("msg"), message);
        if (!invitees.isEmpty())
            params.insert(QStringLiteral("invite"), inviteesToString(invitees));
        // No packet callback is given, so the answer's content is not read here.
        auto handler = reportingHandler(QStringLiteral("startthread"), longTimeout());
        if (progressCallback)
            handler->setProgressTarget(progressTarget, std::move(progressCallback));
        sendOnSocket(QStringLiteral("startthread"), std::move(params), handler);
    } catch (...) {
        reportCurrentException(QStringLiteral("startthread error"));
    }
}

void Server::loadThreadMembers(const QString& threadId, const std::shared_ptr<HoxaAccount>& account,
                               const Members& intoArray, const Owner& progressTarget,
                               ProgressCallback progressCallback)
{
    // These three checks throw to the caller. The null check precedes validateLoggedIn and the
    // reads of the account's ids further down.
    validateCoverageIsAvailable();
    requireAccount(account);
    validateLoggedIn(account);
    const QString callName = QStringLiteral("GetThreadUsers");
    if (!socket_) {
        // Nothing can be sent, but whoever waits on the list must not wait for ever.
        Log::error([&] {
            return QStringLiteral("no socket, thread members not loaded, threadId=%1").arg(threadId);
        });
        // Deferred even with a delay of 0, so the waiting side hears false after this method has
        // returned and not from inside it.
        if (progressCallback)
            RunLoop::performLater(progressTarget, 0,
                                  [callback = std::move(progressCallback)] { callback(false); });
        return;
    }
    CallParameters params;
    params.insert(QStringLiteral("_userId"), QString::number(account->hoxaUserId()));
    params.insert(QStringLiteral("_credId"), QString::number(account->credentialId()));
    putIfNotEmpty(params, QStringLiteral("threadId"), threadId);
    params.insert(QStringLiteral("account"), account->key());
    auto handler = answerHandler(callName, defaultTimeout(),
                                 [this, threadId, account, intoArray](const std::shared_ptr<Packet>& packet) {
                                     onLoadThreadMembersPacket(packet, threadId, account, intoArray);
                                 });
    if (progressCallback)
        handler->setProgressTarget(progressTarget, std::move(progressCallback));
    // Not inside a try: an exception from sending reaches the caller.
    sendOnSocket(callName, std::move(params), handler);
}

void Server::onLoadThreadMembersPacket(const std::shared_ptr<Packet>& packet, const QString& threadId,
                                       const std::shared_ptr<HoxaAccount>& account, const Members& intoArray)
{
    // Expects te inside the body, with one b for each member's name. With an account named Ann,
    // the entries ann and Bob add Bob alone, since the account's own name is left out whatever its
    // case.
    try {
        const std::unique_ptr<Parser> parser = openSuccessfulBody(packet);
        parser->read();
        parser->requireBeginElement("te");
        // A te written as one tag is a thread without members: the list stays as it is and this
        // counts as success.
        if (!parser->isEmptyElement()) {
            parser->read();
            // Each child is consumed up to its own end inside the loop, and the read() at the
            // bottom steps past it, so the end tag seen by the condition is that of te.
            while (!parser->isAtElementEnd()) {
                if (parser->isAtElementBegin()) {
                    if (parser->isElement("b")) {
                        const QString name = parser->readTextToEndElement("b");
                        if (!name.isEmpty() && name.compare(account->username(), Qt::CaseInsensitive) != 0) {
                            auto member = user().buddyAccountByHandle(name, account, true);
                            // The list is added to and not cleared, so this check keeps a repeated
                            // load from entering the same contact twice. Without a list the names
                            // are still read but nothing is collected.
                            if (member && intoArray && !intoArray->contains(member)) {
                                intoArray->append(member);
                                Log::error([&] { return QStringLiteral("ADDED PARTICIPANT: %1").arg(name); });
                            }
                        }
                    } else {
                        // The temporary byte array lives until the call returns, which keeps the
                        // name pointer valid while skipToEnd uses it.
                        skipToEnd(*parser, parser->name().toUtf8().constData());
                    }
                }
                parser->read();
            }
            parser->requireEndElement("te");
        }
        requireBodyEnd(*parser);
    } catch (...) {
        reportCurrentException(
            QStringLiteral("load thread members hoxa response exception, threadId=%1, acct=%2")
                .arg(threadId, accountName(account)));
        // Handed on to the handler, so that a waiting progress target hears false, as after a
        // failed room start. Members appended before the failure stay in the list.
        throw;
    }
}

// ---- the thread service's accounts --------------------------------------------------------------

void Server::registerThreads(const QString& username, const QString& displayName, const QString& password,
                             const Owner& progressTarget, ProgressCallback progressCallback)
{
    // No account is passed in, so coverage is the one thing checked. The user name and password
    // travel with the answer's callback, which needs them to set up the account once the service
    // has given its ids.
    validateCoverageIsAvailable();
    CallParameters params;
    params.insert(QStringLiteral("handle"), username);
    putIfNotEmpty(params, QStringLiteral("realName"), displayName);
    params.insert(QStringLiteral("deviceId"), PelluneParams::deviceId());
    params.insert(QStringLiteral("credType"), QStringLiteral("iPhoneLite"));
    params.insert(QStringLiteral("password"), password);
    // Written as a signed 32-bit number, so an id of 4294967295 would go out as -1.
    params.insert(QStringLiteral("_reqid"), QString::number(static_cast<std::int32_t>(nextRequestId())));
    const QString callName = QStringLiteral("CreateUser");
    auto handler = answerHandler(callName, defaultTimeout(),
                                 [this, username, password](const std::shared_ptr<Packet>& packet) {
                                     onRegisterHoxaResponsePacket(packet, username, password);
                                 });
    if (progressCallback)
        handler->setProgressTarget(progressTarget, std::move(progressCallback));
    sendOnSocketOrBootstrap(callName, std::move(params), handler, true);
}

void Server::onRegisterHoxaResponsePacket(const std::shared_ptr<Packet>& packet, const QString& username,
                                          const QString& password)
{
    try {
        const std::unique_ptr<Parser> parser = openSuccessfulBody(packet);
        parser->read();
        parser->requireBeginElement("userCreation");
        // The three attributes are read while the reader is still on the opening tag; skipToEnd
        // then moves past whatever the element contains.
        const std::int64_t userId = parser->readLongAttribute("userId");
        const std::int64_t credId = parser->readLongAttribute("credId");
        const bool verified = parser->readBooleanAttribute("verified");
        skipToEnd(*parser, "userCreation");
        requireBodyEnd(*parser);
        // Without both ids the service has not registered anyone.
        if (userId == 0 || credId == 0)
            throw XmlParsingException(QStringLiteral("invalid user creation response"));
        auto account = user().hoxaAccountFromUsername(username, userId, credId);
        account->setVerified(verified);
        // A password the account already holds is kept; the one just registered fills an empty
        // field.
        if (account->password().isEmpty())
            account->setPassword(password);
        delayLoginHoxaAccount(account);
    } catch (...) {
        reportCurrentException(QStringLiteral("register hoxa response exception, username=%1").arg(username));
        throw;
    }
}

void Server::verifyThreadsAccount(const std::shared_ptr<HoxaAccount>& account,
                                  const QString& verificationCode, const Owner& progressTarget,
                                  ProgressCallback progressCallback)
{
    // No validateLoggedIn here: a good answer is what leads to the account's sign-on.
    validateCoverageIsAvailable();
    requireAccount(account);
    CallParameters params;
    params.insert(QStringLiteral("emailAddress"), account->username());
    params.insert(QStringLiteral("verificationNum"), verificationCode);
    params.insert(QStringLiteral("credType"), QStringLiteral("Email"));
    params.insert(QStringLiteral("_reqid"), QString::number(static_cast<std::int32_t>(nextRequestId())));
    const QString callName = QStringLiteral("VerifyCredentials");
    auto handler =
        answerHandler(callName, verifyTimeout(), [this, account](const std::shared_ptr<Packet>& packet) {
            onVerifyThreadsResponsePacket(packet, account);
        });
    if (progressCallback)
        handler->setProgressTarget(progressTarget, std::move(progressCallback));
    sendOnSocketOrBootstrap(callName, std::move(params), handler, true);
}

void Server::onVerifyThreadsResponsePacket(const std::shared_ptr<Packet>& packet,
                                           const std::shared_ptr<HoxaAccount>& account)
{
    try {
        const std::unique_ptr<Parser> parser = openSuccessfulBody(packet);
        parser->readTextToEndElement("body");
        // Set before the sign-on is queued, so that the login finds the account already verified.
        account->setVerified(true);
        delayLoginHoxaAccount(account);
    } catch (...) {
        reportCurrentException(
            QStringLiteral("verify hoxa response exception, acct=%1").arg(accountName(account)));
        throw;
    }
}

void Server::delayLoginHoxaAccount(const std::shared_ptr<HoxaAccount>& account)
{
    // Runs on a later run-loop turn, after the answer has been dealt with. The task captures this
    // without owning the session, which is why it is tied to lifetime_.
    RunLoop::performLater(lifetime_, 0, [this, account] {
        try {
            loginAccounts(Accounts{account});
        } catch (...) {
            // No caller is left to catch an exception on that later turn, so it is logged. The
            // registration or verification stands even when the sign-on fails.
            logCurrentException(
                QStringLiteral("unable to sign on the thread service account %1").arg(account->key()));
        }
    });
}

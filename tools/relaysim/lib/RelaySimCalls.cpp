// The call catalogue of the relay simulator: one handler per call name.
#include "RelaySim.h"

#include "SimConnection.h"
#include "SimLog.h"
#include <QTimer>

namespace {

const QString kNotLoggedIn = QStringLiteral("not.logged.in");

// Empty parts are dropped, so "bob||amy|" gives bob and amy, and an empty text gives an empty list
// rather than one empty name.
QStringList splitList(const QString& text)
{
    return text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

} // namespace

// These handlers get the session as a pointer and look up accounts themselves. callSetStatus,
// callDeattach and callDisconnect dereference that pointer unchecked, so they must not be called
// without a session; callSignOn takes null as the request for a new one.
const QHash<QString, RelaySim::Handler>& RelaySim::handlers()
{
    // Names match with their exact case, as in "CreateUser" beside "signon". Calls that need
    // nothing but a success answer share callPing.
    static const QHash<QString, Handler> table = {
        {QStringLiteral("signon"), &RelaySim::callSignOn},
        {QStringLiteral("ping"), &RelaySim::callPing},
        {QStringLiteral("requestAdSettings"), &RelaySim::callPing},
        {QStringLiteral("emaillog"), &RelaySim::callPing},
        {QStringLiteral("denychat"), &RelaySim::callDenyChat},
        {QStringLiteral("denyfiletransfer"), &RelaySim::callDenyFileTransfer},
        {QStringLiteral("setstatus"), &RelaySim::callSetStatus},
        {QStringLiteral("CreateUser"), &RelaySim::callCreateUser},
        {QStringLiteral("VerifyCredentials"), &RelaySim::callVerifyCredentials},
        {QStringLiteral("deattach"), &RelaySim::callDeattach},
        {QStringLiteral("disconnect"), &RelaySim::callDisconnect},
    };
    return table;
}

// Calls about one own account, named by "account", that must be signed on in the calling session.
const QHash<QString, RelaySim::AccountHandler>& RelaySim::accountHandlers()
{
    // Handlers here take the session and account by reference and check neither, so both must be
    // resolved before one is called. "blockcontact" and "unblockcontact" share a handler that
    // tells them apart by the call's name, so renaming either here affects callBlockContact too.
    static const QHash<QString, AccountHandler> table = {
        {QStringLiteral("addcontact"), &RelaySim::callAddContact},
        {QStringLiteral("editcontact"), &RelaySim::callEditContact},
        {QStringLiteral("removecontact"), &RelaySim::callRemoveContact},
        {QStringLiteral("blockcontact"), &RelaySim::callBlockContact},
        {QStringLiteral("unblockcontact"), &RelaySim::callBlockContact},
        {QStringLiteral("acceptcontact"), &RelaySim::callAcceptContact},
        {QStringLiteral("denycontact"), &RelaySim::callDenyContact},
        {QStringLiteral("setproperty"), &RelaySim::callSetProperty},
        {QStringLiteral("requestbuddyicon"), &RelaySim::callRequestBuddyIcon},
        {QStringLiteral("requestsetbuddyicon"), &RelaySim::callSetBuddyIcon},
        {QStringLiteral("joinchat"), &RelaySim::callJoinChat},
        {QStringLiteral("startchat"), &RelaySim::callStartChat},
        {QStringLiteral("invitechat"), &RelaySim::callInviteChat},
        {QStringLiteral("leavechat"), &RelaySim::callLeaveChat},
        {QStringLiteral("acceptchat"), &RelaySim::callAcceptChat},
        {QStringLiteral("startthread"), &RelaySim::callStartThread},
        {QStringLiteral("GetThreadUsers"), &RelaySim::callGetThreadUsers},
        {QStringLiteral("sendmessage"), &RelaySim::callSendMessage},
        {QStringLiteral("requestsendfile"), &RelaySim::callRequestSendFile},
        {QStringLiteral("sendfile"), &RelaySim::callSendFile},
        {QStringLiteral("receivefile"), &RelaySim::callReceiveFile},
    };
    return table;
}

// Calls that may come without a session: over HTTP they never carry a token.
bool RelaySim::isSessionless(const QString& call)
{
    // A name belongs here only if its handler copes with a null session. "requestAdSettings"
    // shares callPing but is not listed, so it does not count as sessionless.
    static const QSet<QString> names = {QStringLiteral("signon"), QStringLiteral("ping"),
                                        QStringLiteral("CreateUser"), QStringLiteral("VerifyCredentials"),
                                        QStringLiteral("emaillog")};
    return names.contains(call);
}

// ---- sign-on and session -----------------------------------------------------------------------

RelaySim::Reply RelaySim::callSignOn(const SimCall& call, SimSession* s, SimReplyTo& to)
{
    // Collects the answer body in order: the session element first, if one was created, then one
    // login result per entry. A refused account does not undo the session or stop the others, so a
    // sign-on where every login fails still leaves a session behind.
    QString inner;
    if (s == nullptr) {
        // Only a call without a session opens one; a sign-on inside a session adds accounts to it
        // and gets no session element. The reply target is the caller's, passed by reference, so
        // setting its token here makes the new session known to whoever sends the answer.
        s = &createSession(call);
        to.token = s->token;
        inner += SimXml::sessionToken(s->token, bootstrapUrl(), socketUrl(), 0, serverTime());
    }
    struct Entry {
        SimAccountState* account;
        QString mode, message;
    };
    QList<Entry> accepted;
    // Parameters are numbered from 0, so accounts=2 reads service0, user0, service1, user1 and so
    // on. A missing or non-numeric count becomes 0 and gives no entries; anything above 64 is cut
    // to 64.
    const int count = qBound(0, call.param(QStringLiteral("accounts")).toInt(), 64);
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        const QString service = call.param(QStringLiteral("service") + n);
        const QString user = call.param(QStringLiteral("user") + n);
        const QString password = call.param(QStringLiteral("password") + n);
        // The key is the service as sent plus the lower-cased user: "fbim" and "Bob" make
        // "fbim:bob". Handlers that build a key themselves must lower the user in the same way or
        // they miss the account.
        const QString key = service + QLatin1Char(':') + user.toLower();
        SimAccountState* a = findAccount(key);
        // Facebook accounts sign on with the token of their Facebook sign-in.
        const bool facebook = service == QLatin1String("fbim");
        // The token must belong to this very user, compared in lower case like the account key.
        // For other services the check is skipped and the result is false.
        const bool tokenValid =
            facebook && m_facebook.isTokenValid(call.param(QStringLiteral("fbaccessToken") + n), user.toLower());
        // An unknown account is created on the spot when the scenario allows open sign-on or the
        // Facebook token holds. It stores the password just sent, so the comparison below passes
        // this first time and later sign-ons must repeat it.
        if (a == nullptr && (m_scenario.openSignOn || tokenValid) && !service.isEmpty() && !user.isEmpty()) {
            SimAccountState state;
            state.def.service = service;
            state.def.user = user.toLower();
            state.def.password = password;
            // The pointer leads into the map itself. Later inserts do not move the other entries
            // of a QMap, so pointers already gathered in the accepted list stay valid through the
            // loop.
            a = &*m_accounts.insert(key, state);
        }
        // The token alone decides for Facebook accounts, and their stored password is never
        // compared. An account made through open sign-on is therefore still refused here when its
        // token is not valid.
        if (facebook) {
            if (!tokenValid) {
                inner += SimXml::loginAccount(key, true, QStringLiteral("fbconnect.auth.error"));
                continue;
            }
        } else if (a == nullptr || a->def.password != password) {
            inner += SimXml::loginAccount(key, true, QStringLiteral("Invalid username or password"));
            continue;
        }
        inner += SimXml::loginAccount(key, false, {});
        accepted.append({a, call.param(QStringLiteral("mode") + n), call.param(QStringLiteral("msg") + n)});
    }
    // Accounts are signed on only after every entry has been judged, in the order the client
    // listed them.
    for (const Entry& entry : accepted)
        signOnAccount(*s, *entry.account, entry.mode, entry.message);
    return {200, SimXml::body(inner)};
}

// Reads neither the call nor the session, which is why it can also stand in for other calls that
// only need a success answer.
RelaySim::Reply RelaySim::callPing(const SimCall&, SimSession*, SimReplyTo&)
{
    return {200, SimXml::success()};
}

// Only marks the session: its accounts stay signed on and its queue is left as it is.
RelaySim::Reply RelaySim::callDeattach(const SimCall&, SimSession* s, SimReplyTo&)
{
    s->detached = true;
    return {200, SimXml::success()};
}

RelaySim::Reply RelaySim::callDisconnect(const SimCall& call, SimSession* s, SimReplyTo&)
{
    // The keys are a copy of the session's list, so the loop is not disturbed if signing an
    // account off changes that list. "all" counts only when it is exactly "true"; otherwise the
    // single "account" is used.
    const QStringList keys = call.param(QStringLiteral("all")) == QLatin1String("true")
                                 ? s->accounts
                                 : QStringList{call.param(QStringLiteral("account"))};
    QString inner;
    for (const QString& key : keys) {
        // An account that is not signed on in this session is passed over without an error, so the
        // answer lists just those that were really signed off and may be empty.
        if (SimAccountState* a = signedOnIn(s, key)) {
            signOffAccount(*a);
            inner += SimXml::disconnected(key, false, {});
        }
    }
    return {200, SimXml::body(inner)};
}

// Works in two passes so that a status change is all or nothing: every account is resolved first,
// and one that is not signed on fails the call before any mode or status has changed.
RelaySim::Reply RelaySim::callSetStatus(const SimCall& call, SimSession* s, SimReplyTo&)
{
    // "account" may name several keys parted by "|". Leaving it out means every account of the
    // session, while sending it empty means none, which still answers success.
    const QStringList keys =
        call.has(QStringLiteral("account")) ? splitList(call.param(QStringLiteral("account"))) : s->accounts;
    QList<SimAccountState*> accounts;
    for (const QString& key : keys) {
        SimAccountState* a = signedOnIn(s, key);
        if (a == nullptr)
            return {200, SimXml::failure(kNotLoggedIn)};
        accounts.append(a);
    }
    for (SimAccountState* a : accounts) {
        a->mode = call.param(QStringLiteral("mode"));
        a->status = call.param(QStringLiteral("message"));
        // The session hears of its own change through a stanza, and announce then passes the
        // account's new state on. Both read the fields set just above, so those must be assigned
        // first.
        queue(*s, SimXml::accountStatus(a->key(), a->mode, a->status));
        announce(*a);
    }
    return {200, SimXml::success()};
}

// ---- contacts and properties ---------------------------------------------------------------------

RelaySim::Reply RelaySim::callAddContact(const SimCall& call, SimSession& s, SimAccountState& a, SimReplyTo&)
{
    // Adds a contact or updates the one already there, so repeating the call makes no second
    // entry. Fields the call does not mention keep their values.
    const QString user = call.param(QStringLiteral("contact"));
    // Refusals in these handlers travel as a failure body under code 200; the code itself does not
    // tell success from failure.
    if (user.isEmpty())
        return {200, SimXml::failure(QStringLiteral("contact required"))};
    SimContact* c = a.contact(user);
    if (c == nullptr) {
        a.def.contacts.append(SimContact{});
        // The pointer is taken after the append, because growing the list may move its elements.
        // For the same reason it must not be kept across another append.
        c = &a.def.contacts.last();
        c->user = user.toLower();
    }
    // A given group replaces the whole group list, so adding an existing contact again with group
    // "Work" leaves it in "Work" alone.
    if (call.has(QStringLiteral("group")))
        c->groups = QStringList{call.param(QStringLiteral("group"))};
    if (call.has(QStringLiteral("nickname")))
        c->nickname = call.param(QStringLiteral("nickname"));
    // The answer carries only success; the contact as it now stands reaches the client as a queued
    // stanza.
    queue(s, SimXml::contact(contactXml(a, *c)));
    return {200, SimXml::success()};
}

// Changes an existing contact only; unlike callAddContact it never creates one.
RelaySim::Reply RelaySim::callEditContact(const SimCall& call, SimSession& s, SimAccountState& a, SimReplyTo&)
{
    SimContact* c = a.contact(call.param(QStringLiteral("contact")));
    if (c == nullptr)
        return {200, SimXml::failure(QStringLiteral("no such contact"))};
    // With groups A and B, oldgroup=A and group=C gives B and C, a move. group=C alone gives just
    // C, and oldgroup=A alone gives B. With neither parameter the groups stay as they are.
    if (call.has(QStringLiteral("oldgroup")))
        c->groups.removeAll(call.param(QStringLiteral("oldgroup")));
    else if (call.has(QStringLiteral("group")))
        c->groups.clear();
    // The check keeps a group from being listed twice: moving from A to B when the contact is
    // already in B leaves a single B.
    if (call.has(QStringLiteral("group")) && !c->groups.contains(call.param(QStringLiteral("group"))))
        c->groups.append(call.param(QStringLiteral("group")));
    if (call.has(QStringLiteral("nickname")))
        c->nickname = call.param(QStringLiteral("nickname"));
    queue(s, SimXml::contact(contactXml(a, *c)));
    return {200, SimXml::success()};
}

// Removing a contact that is not there also succeeds and queues the "removed" event, with the name
// spelled as the client sent it.
RelaySim::Reply RelaySim::callRemoveContact(const SimCall& call, SimSession& s, SimAccountState& a,
                                            SimReplyTo&)
{
    const QString user = call.param(QStringLiteral("contact"));
    a.def.contacts.removeIf(
        [&](const SimContact& c) { return c.user.compare(user, Qt::CaseInsensitive) == 0; });
    queue(s, SimXml::contactEvent(a.key(), user, QStringLiteral("removed"), {}));
    return {200, SimXml::success()};
}

RelaySim::Reply RelaySim::callBlockContact(const SimCall& call, SimSession& s, SimAccountState& a,
                                           SimReplyTo&)
{
    SimContact* c = a.contact(call.param(QStringLiteral("contact")));
    if (c == nullptr)
        return {200, SimXml::failure(QStringLiteral("no such contact"))};
    // Any name other than "blockcontact" unblocks, so a further call name mapped to this handler
    // would clear the flag.
    c->blocked = call.name == QLatin1String("blockcontact");
    queue(s, SimXml::contact(contactXml(a, *c)));
    return {200, SimXml::success()};
}

// Clears the pending request, whatever the case of its name, and does not insist that there was
// one. With add=true the same call is handed to callAddContact, so its "group" and "nickname"
// apply too, and a failure there becomes the answer.
RelaySim::Reply RelaySim::callAcceptContact(const SimCall& call, SimSession& s, SimAccountState& a,
                                            SimReplyTo& to)
{
    const QString user = call.param(QStringLiteral("contact"));
    a.addRequests.removeIf([&](const QString& u) { return u.compare(user, Qt::CaseInsensitive) == 0; });
    if (call.param(QStringLiteral("add")) == QLatin1String("true"))
        return callAddContact(call, s, a, to);
    return {200, SimXml::success()};
}

// Succeeds whether or not a request was pending, and queues nothing.
RelaySim::Reply RelaySim::callDenyContact(const SimCall& call, SimSession& s, SimAccountState& a, SimReplyTo&)
{
    const QString user = call.param(QStringLiteral("contact"));
    a.addRequests.removeIf([&](const QString& u) { return u.compare(user, Qt::CaseInsensitive) == 0; });
    return {200, SimXml::success()};
}

RelaySim::Reply RelaySim::callSetProperty(const SimCall& call, SimSession& s, SimAccountState& a, SimReplyTo&)
{
    const QString name = call.param(QStringLiteral("name")), value = call.param(QStringLiteral("value"));
    // Removing before appending keeps one entry per name and moves a changed property to the end.
    // Names are compared with their exact case, and an empty value is stored like any other.
    a.def.properties.removeIf([&](const QPair<QString, QString>& p) { return p.first == name; });
    a.def.properties.append({name, value});
    queue(s, SimXml::accountProperty(a.key(), name, value));
    return {200, SimXml::success()};
}

RelaySim::Reply RelaySim::callRequestBuddyIcon(const SimCall& call, SimSession& s, SimAccountState& a,
                                               SimReplyTo&)
{
    const QString buddy = call.param(QStringLiteral("buddy"));
    // An empty "buddy" asks for the account's own icon.
    QByteArray icon = a.def.icon;
    if (!buddy.isEmpty()) {
        const SimAccountState* live = peerAccount(a, buddy);
        const SimContact* c = a.contact(buddy);
        // Another simulated account's current icon wins over the one scripted on the contact, even
        // when it is empty. A buddy known in neither way gets an empty icon, and the stanza is
        // still queued, so the client does get a reply.
        icon = live != nullptr ? live->def.icon : (c != nullptr ? c->icon : QByteArray());
    }
    queue(s, SimXml::buddyIcon(a.key(), buddy, iconHash(icon), QString::fromLatin1(icon.toBase64())));
    return {200, SimXml::success()};
}

// The new icon's hash comes back in the answer itself, not in a stanza. Empty data clears the
// icon, and the hash is taken from the decoded bytes, after they are stored.
RelaySim::Reply RelaySim::callSetBuddyIcon(const SimCall& call, SimSession& s, SimAccountState& a,
                                           SimReplyTo&)
{
    a.def.icon = QByteArray::fromBase64(call.param(QStringLiteral("buddyIconData")).toLatin1());
    announce(a);
    return {200, SimXml::body(SimXml::setIcon(QStringLiteral("success"), iconHash(a.def.icon)))};
}

// ---- rooms ------------------------------------------------------------------------------------------

RelaySim::Reply RelaySim::callJoinChat(const SimCall& call, SimSession& s, SimAccountState& a, SimReplyTo&)
{
    // Without a "room" parameter a fresh name is made up, and the answer's body is how the client
    // learns it.
    const QString name = call.has(QStringLiteral("room")) ? call.param(QStringLiteral("room"))
                                                          : nextId(QStringLiteral("room-"));
    Room& room = roomFor(a.key(), name);
    // Checked before joining, so a refused account is not recorded as joined. A room without a
    // password accepts whatever password is sent.
    if (!room.def.password.isEmpty() && room.def.password != call.param(QStringLiteral("password")))
        return {200, SimXml::failure(QStringLiteral("not.authorized"))};
    room.joined.insert(a.key());
    if (!room.def.members.isEmpty())
        queue(s, SimXml::roomEvent(a.key(), name, QStringLiteral("a"), serverTime(), room.def.members));
    return {200, SimXml::body(SimXml::escape(name))};
}

// Unlike callJoinChat this checks no password, and it adds the invitees to the room's members
// straight away.
RelaySim::Reply RelaySim::callStartChat(const SimCall& call, SimSession& s, SimAccountState& a, SimReplyTo&)
{
    const QString name = call.has(QStringLiteral("room")) ? call.param(QStringLiteral("room"))
                                                          : nextId(QStringLiteral("room-"));
    Room& room = roomFor(a.key(), name);
    room.joined.insert(a.key());
    const QStringList invitees = splitList(call.param(QStringLiteral("invite")));
    for (const QString& invitee : invitees) {
        if (!room.def.members.contains(invitee))
            room.def.members.append(invitee);
    }
    // The event names every invitee of this call, including those who were already members, and is
    // left out when nobody was invited.
    if (!invitees.isEmpty())
        queue(s, SimXml::roomEvent(a.key(), name, QStringLiteral("a"), serverTime(), invitees));
    return {200, SimXml::body(SimXml::escape(name))};
}

// Adds members without joining the calling account to the room. The event lists only this call's
// invitees, not the full membership, and is queued even when that list is empty.
RelaySim::Reply RelaySim::callInviteChat(const SimCall& call, SimSession& s, SimAccountState& a, SimReplyTo&)
{
    const QString name = call.param(QStringLiteral("room"));
    Room& room = roomFor(a.key(), name);
    const QStringList invitees = splitList(call.param(QStringLiteral("invite")));
    for (const QString& invitee : invitees) {
        if (!room.def.members.contains(invitee))
            room.def.members.append(invitee);
    }
    queue(s, SimXml::roomEvent(a.key(), name, QStringLiteral("a"), serverTime(), invitees));
    return {200, SimXml::success()};
}

// Only the account's own joined mark goes; the room and its members stay, so joining again finds
// the same people.
RelaySim::Reply RelaySim::callLeaveChat(const SimCall& call, SimSession& s, SimAccountState& a, SimReplyTo&)
{
    const QString name = call.param(QStringLiteral("room"));
    roomFor(a.key(), name).joined.remove(a.key());
    queue(s, SimXml::roomEvent(a.key(), name, QStringLiteral("e"), serverTime()));
    return {200, SimXml::success()};
}

// Turns an invitation into a joined room. The token works once, and a token meant for another
// account is refused without being used up, so its owner can still accept.
RelaySim::Reply RelaySim::callAcceptChat(const SimCall& call, SimSession& s, SimAccountState& a, SimReplyTo&)
{
    const auto it = m_invites.constFind(call.param(QStringLiteral("chatToken")));
    if (it == m_invites.constEnd() || it->account != a.key())
        return {200, SimXml::failure(QStringLiteral("invitation not found"))};
    // A copy is needed because erasing the entry would leave the iterator's data dangling, and the
    // room and inviter are used below.
    const Invite invite = *it;
    m_invites.erase(it);
    Room& room = roomFor(a.key(), invite.room);
    room.joined.insert(a.key());
    // The inviter is put in front if missing, before the event is queued, so the member list the
    // client receives includes them.
    if (!room.def.members.contains(invite.from))
        room.def.members.prepend(invite.from);
    queue(s, SimXml::roomEvent(a.key(), invite.room, QStringLiteral("a"), serverTime(), room.def.members));
    return {200, SimXml::success()};
}

// Needs no account, only the token, and an unknown or already used token still gives success.
RelaySim::Reply RelaySim::callDenyChat(const SimCall& call, SimSession*, SimReplyTo&)
{
    m_invites.remove(call.param(QStringLiteral("chatToken")));
    return {200, SimXml::success()};
}

// ---- threads and the thread service ---------------------------------------------------------------------

RelaySim::Reply RelaySim::callStartThread(const SimCall& call, SimSession& s, SimAccountState& a, SimReplyTo&)
{
    // The thread's members are just the invitees; the calling account is not added to the list.
    // The unique name is simply the generated thread id.
    SimThread thread;
    thread.account = a.key();
    thread.id = nextId(QStringLiteral("thread-"));
    thread.membershipId = nextId(QStringLiteral("mb-"));
    thread.subject = call.param(QStringLiteral("subject"));
    thread.uniqueName = thread.id;
    thread.members = splitList(call.param(QStringLiteral("invite")));
    m_threads.append(thread);
    // The thread is described before the member event and message that refer to its id, so a
    // client reading stanzas in order knows it by then.
    queue(s, SimXml::threadInfo(a.key(), thread.id, thread.membershipId, thread.subject, thread.uniqueName));
    queue(s, SimXml::threadEvent(a.key(), thread.id, QStringLiteral("l"), serverTime(), thread.members));
    // An opening text comes back as the account's own message, marked self. It is not routed to
    // the members or recorded as a delivery, and an empty text queues nothing.
    if (const QString text = call.param(QStringLiteral("msg")); !text.isEmpty()) {
        queue(s, SimXml::message({.account = a.key(),
                                  .from = a.def.user,
                                  .text = text,
                                  .threadId = thread.id,
                                  .msgId = nextId(QStringLiteral("srv-")),
                                  .ts = serverTime(),
                                  .self = true}));
    }
    return {200, SimXml::success()};
}

// Threads are matched by account and id together, so an account cannot list a thread kept for
// another one.
RelaySim::Reply RelaySim::callGetThreadUsers(const SimCall& call, SimSession&, SimAccountState& a,
                                             SimReplyTo&)
{
    for (const SimThread& thread : std::as_const(m_threads)) {
        if (thread.account == a.key() && thread.id == call.param(QStringLiteral("threadId")))
            return {200, SimXml::body(SimXml::threadMembers(thread.members))};
    }
    return {200, SimXml::failure(QStringLiteral("no such thread"))};
}

// Repeating the call with the same password is harmless and answers the same ids again; a
// different password for a known handle is refused. Handles are lower-cased, so "Bob" and "bob"
// are one user under "hoxa:bob".
RelaySim::Reply RelaySim::callCreateUser(const SimCall& call, SimSession*, SimReplyTo&)
{
    const QString handle = call.param(QStringLiteral("handle")).toLower();
    if (handle.isEmpty())
        return {200, SimXml::failure(QStringLiteral("handle required"))};
    const QString key = QStringLiteral("hoxa:") + handle;
    SimAccountState* a = findAccount(key);
    if (a == nullptr) {
        SimAccountState state;
        state.def.service = QStringLiteral("hoxa");
        state.def.user = handle;
        state.def.password = call.param(QStringLiteral("password"));
        state.def.verified = false;
        a = &*m_accounts.insert(key, state);
    } else if (a->def.password != call.param(QStringLiteral("password"))) {
        return {200, SimXml::failure(QStringLiteral("user exists"))};
    }
    // Zero means no ids yet, which is also how an account from elsewhere gets its ids on its first
    // call here. Both come from one counter starting at 5000, so the first user gets 5000 and
    // 5001, the next 5002 and 5003.
    if (a->def.userId == 0) {
        a->def.userId = m_nextUserId++;
        a->def.credId = m_nextUserId++;
    }
    return {200, SimXml::body(SimXml::userCreation(a->def.userId, a->def.credId, a->def.verified))};
}

RelaySim::Reply RelaySim::callVerifyCredentials(const SimCall& call, SimSession*, SimReplyTo&)
{
    SimAccountState* a =
        findAccount(QStringLiteral("hoxa:") + call.param(QStringLiteral("emailAddress")).toLower());
    // One code from the scenario serves every account. An unknown address and a wrong code give
    // the same failure text.
    if (a == nullptr || call.param(QStringLiteral("verificationNum")) != m_scenario.verificationCode)
        return {200, SimXml::failure(QStringLiteral("invalid verification code"))};
    a->def.verified = true;
    return {200, SimXml::success()};
}

// ---- messages ------------------------------------------------------------------------------------------

RelaySim::Reply RelaySim::callSendMessage(const SimCall& call, SimSession& s, SimAccountState& a, SimReplyTo&)
{
    // A resent message (its answer was lost) is confirmed again but delivered once.
    const QString msgId = call.param(QStringLiteral("msgid"));
    // Ids are remembered per account, as in "hoxa:amy|m1", so two accounts may use the same one. A
    // repeat leaves before the delivery is recorded, which keeps the delivery list free of
    // duplicates. Messages without an id are not checked at all.
    if (!msgId.isEmpty()) {
        const QString seen = a.key() + QLatin1Char('|') + msgId;
        if (m_seenMessageIds.contains(seen))
            return {200, SimXml::success()};
        m_seenMessageIds.insert(seen);
    }
    // Drops everything from the first slash on, so "bob@host/phone" is delivered to "bob@host".
    const QString to = call.param(QStringLiteral("to")).section(QLatin1Char('/'), 0, 0);
    const QString room = call.param(QStringLiteral("room"));
    // A room message is recorded with an empty recipient, so a delivery names either a person or a
    // room, not both.
    m_deliveries.append(
        {a.key(), room.isEmpty() ? to : QString(), room, call.param(QStringLiteral("body")), msgId});
    routeMessage(a, to, room, call.param(QStringLiteral("body")));
    return {200, SimXml::success()};
}

// ---- files ------------------------------------------------------------------------------------------

RelaySim::Reply RelaySim::callRequestSendFile(const SimCall& call, SimSession& s, SimAccountState& a,
                                              SimReplyTo&)
{
    // Decides from the contact's scripted policy before looking at the length, so a denied or
    // ignored offer with a bad length is still denied or ignored. Any policy other than "ignore"
    // and "deny" accepts.
    const QString to = call.param(QStringLiteral("to"));
    const SimContact* c = a.contact(to);
    // Another scenario account cannot take a stream here; the client falls back to a link.
    const QString policy =
        c == nullptr || peerAccount(a, to) != nullptr ? QStringLiteral("deny") : c->fileOffers;
    // The deferred reply is never completed: the client is left waiting, as when a contact does
    // not react to an offer.
    if (policy == QLatin1String("ignore"))
        return {200, {}, true};
    if (policy == QLatin1String("deny"))
        return {200, SimXml::body(SimXml::transfer(QStringLiteral("deny"), {}))};
    bool ok = false;
    const qint64 length = call.param(QStringLiteral("filelength")).toLongLong(&ok);
    // The flag is needed because a failed conversion yields 0, and 0 is a valid length for an
    // empty file.
    if (!ok || length < 0 || length > SimConnection::kMaxRaw)
        return {200, SimXml::failure(QStringLiteral("invalid file length"))};
    const QString token = nextId(QStringLiteral("transfer-"));
    // callSendFile finds the recipient, name and length again by this token, so they need not be
    // sent twice.
    m_uploads.insert(token, Upload{a.key(), to, call.param(QStringLiteral("filename")), length});
    return {200, SimXml::body(SimXml::transfer(QStringLiteral("accept"), token))};
}

// Once the offer is gone, a later "receivefile" with its token finds nothing and has its channel
// closed.
RelaySim::Reply RelaySim::callDenyFileTransfer(const SimCall& call, SimSession*, SimReplyTo&)
{
    m_offers.remove(call.param(QStringLiteral("transfertoken")));
    return {200, SimXml::success()};
}

// Only prepares the channel: the file's bytes follow the call, so every path returns a deferred
// reply and the answer is sent from the callback once they are in.
RelaySim::Reply RelaySim::callSendFile(const SimCall& call, SimSession&, SimAccountState& a, SimReplyTo& to)
{
    SimReceivedFile file;
    file.account = a.key();
    // Stays -1 unless a usable length is found, so an unknown token, another account's token and
    // an unreadable length all end in the one check below.
    qint64 length = -1;
    const QString token = call.param(QStringLiteral("transfertoken"));
    // With a token the file belongs to an accepted transfer and its details come from there, once.
    // Without one it is sent by link, and the call itself must name the file, its length and the
    // recipient or room.
    if (!token.isEmpty()) {
        const auto it = m_uploads.constFind(token);
        if (it != m_uploads.constEnd() && it->account == a.key()) {
            file.to = it->to;
            file.fileName = it->fileName;
            length = it->length;
            m_uploads.erase(it);
        }
    } else {
        file.byLink = true;
        file.fileName = call.param(QStringLiteral("filename"));
        file.to = call.param(QStringLiteral("to"));
        file.room = call.param(QStringLiteral("room"));
        bool ok = false;
        length = call.param(QStringLiteral("filelength")).toLongLong(&ok);
        if (!ok)
            length = -1;
    }
    // Without a sound length there is no telling where the raw bytes end and the next frame
    // begins, so the channel is closed instead of answered.
    if (length < 0 || length > SimConnection::kMaxRaw) {
        qCWarning(lcRelaySim) << "sendfile without a known transfer or length; closing the channel";
        to.connection->close();
        return {200, {}, true};
    }
    // Must come before the callback below copies the reply target, or the copy would still carry
    // the fault into the answer.
    const std::optional<SimFault::Action> fileFault = takeFileFault(to);
    if (fileFault == SimFault::Action::CutFile) {
        // Breaks the channel after half the bytes: for a length of 1001 it waits for 500, then
        // aborts without an answer.
        to.connection->expectRaw(length / 2, [to](const QByteArray&) { to.connection->abort(); });
        return {200, {}, true};
    }
    // Runs after this method has returned, so it holds its own copies of the reply target and
    // file. It is mutable because it fills in the file's data and link.
    to.connection->expectRaw(length, [this, to, file, fileFault](const QByteArray& data) mutable {
        file.data = data;
        // All bytes have been taken in by now, but the file is neither stored nor listed among the
        // received ones.
        if (fileFault == SimFault::Action::FailFile) {
            answer(to, 200, SimXml::failure(QStringLiteral("simulated file error")));
            return;
        }
        QString xml = SimXml::success();
        if (file.byLink) {
            // storeLinkFile gets a copy, so the link has to be written back here before the file
            // is recorded.
            file.url = storeLinkFile(file);
            xml = SimXml::body(SimXml::url(file.url));
        }
        m_files.append(file);
        answer(to, 200, xml);
    });
    return {200, {}, true};
}

RelaySim::Reply RelaySim::callReceiveFile(const SimCall& call, SimSession&, SimAccountState& a,
                                          SimReplyTo& to)
{
    const auto it = m_offers.constFind(call.param(QStringLiteral("transfertoken")));
    // Another account's offer is treated like an unknown one and is not used up.
    if (it == m_offers.constEnd() || it->account != a.key()) {
        qCWarning(lcRelaySim) << "receivefile for an unknown offer; closing the channel";
        to.connection->close();
        return {200, {}, true};
    }
    // The bytes are copied out because the offer is erased next. It is spent even if a fault then
    // spoils the transfer, so a second try with the same token counts as unknown.
    const QByteArray data = it->data;
    m_offers.erase(it);
    if (to.fault && to.fault->action == SimFault::Action::Delay) {
        // The file's bytes wait too: the channel stays silent meanwhile.
        const int delayMs = to.fault->delayMs;
        // The delay is read first, then the fault is cleared, so that the copy held by the timer
        // does not carry the delay into the answer again.
        to.fault.reset();
        // With the connection as its context, the timer does not fire if the connection is
        // destroyed first.
        QTimer::singleShot(delayMs, to.connection.data(), [this, to, data] {
            to.connection->write(data);
            answer(to, 200, SimXml::success());
        });
        return {200, {}, true};
    }
    const std::optional<SimFault::Action> fileFault = takeFileFault(to);
    if (fileFault == SimFault::Action::CutFile || fileFault == SimFault::Action::StallFile) {
        // Five bytes would send two. A cut closes the channel after them, while a stall leaves it
        // open and silent; neither gets an answer.
        to.connection->write(data.left(data.size() / 2));
        if (fileFault == SimFault::Action::CutFile)
            to.connection->close();
        return {200, {}, true};
    }
    // The bytes are written before returning, so they go ahead of the answer on the channel. A
    // simulated failure therefore reaches the client after the complete file.
    to.connection->write(data);
    if (fileFault == SimFault::Action::FailFile)
        return {200, SimXml::failure(QStringLiteral("simulated file error"))};
    return {200, SimXml::success()};
}

// Claims only the three file actions and clears them from the reply target, so the later answer
// goes out unspoiled. Any other fault stays in place for the code that sends the answer.
std::optional<SimFault::Action> RelaySim::takeFileFault(SimReplyTo& to)
{
    if (!to.fault ||
        (to.fault->action != SimFault::Action::CutFile && to.fault->action != SimFault::Action::FailFile &&
         to.fault->action != SimFault::Action::StallFile))
        return std::nullopt;
    const SimFault::Action action = to.fault->action;
    to.fault.reset();
    return action;
}

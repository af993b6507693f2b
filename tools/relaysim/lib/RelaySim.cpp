/*
 * Plays the relay server on a loopback port. Calls come in as socket frames or HTTP posts, are
 * deciphered and logged, and go through dispatch() to the listen handling or to a handler from a
 * table. In the other direction queue() adds stanzas to a session, and deliver() sends them as the
 * answer to that session's waiting listen. Accounts, sessions and connections are separate tables
 * tied together by the session token, so a sign-off, expiry or lost connection has to be undone on
 * each side. Delayed work keeps tokens or account keys, not pointers, and looks them up again when
 * it runs.
 */
#include "RelaySim.h"

#include "SimCodec.h"
#include "SimConnection.h"
#include "SimDeflater.h"
#include "SimFrame.h"
#include "SimHttp.h"
#include "SimLog.h"
#include "SimPng.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrl>

namespace {

// Four random 32-bit words, 16 bytes, written as 32 hexadecimal digits.
QString randomToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

bool isLoopback(const QHostAddress& address)
{
    return address.isLoopback();
}

} // namespace

RelaySim::RelaySim(QObject* parent) : QObject(parent), m_cipher(SimCipher::buildKey())
{
    connect(&m_server, &QTcpServer::newConnection, this, &RelaySim::onNewConnection);
}

RelaySim::~RelaySim()
{
    stop();
}

// ---- listening -------------------------------------------------------------------------------

bool RelaySim::start(quint16 port, const QHostAddress& address)
{
    // The check comes before anything is touched, so a refused address leaves a listening server
    // as it was.
    if (!isLoopback(address)) {
        m_error = QStringLiteral("the relay simulator listens on loopback only");
        return false;
    }
    if (m_server.isListening())
        m_server.close();
    if (!m_server.listen(address, port)) {
        m_error = m_server.errorString();
        return false;
    }
    m_address = address;
    // With port 0 the system picks the port, and only the server knows which. It is kept because
    // the URLs need it and refuseConnections() must later listen on the same one.
    m_port = m_server.serverPort();
    m_error.clear();
    return true;
}

void RelaySim::stop()
{
    m_server.close();
    // A closing connection takes itself out of m_connections through onConnectionClosed(), so the
    // loop walks a copy.
    const auto connections = m_connections.values();
    for (const auto& connection : connections) {
        if (connection)
            connection->abort();
    }
}

bool RelaySim::isListening() const
{
    return m_server.isListening();
}

QString RelaySim::bootstrapUrl() const
{
    return QStringLiteral("http://%1:%2").arg(m_address.toString()).arg(m_port);
}

QString RelaySim::socketUrl() const
{
    return QStringLiteral("socket://%1:%2").arg(m_address.toString()).arg(m_port);
}

// Closing the listener turns away new connections only; those already accepted go on. Listening
// again needs the address and port of an earlier start(), and a port of 0 means there was none.
void RelaySim::refuseConnections(bool refuse)
{
    if (refuse) {
        m_server.close();
        return;
    }
    if (!m_server.isListening() && m_port != 0 && !m_server.listen(m_address, m_port)) {
        m_error = m_server.errorString();
        qCWarning(lcRelaySim) << "cannot listen again on port" << m_port << m_error;
    }
}

int RelaySim::openConnections() const
{
    int n = 0;
    for (const auto& connection : m_connections) {
        if (connection && connection->isOpen())
            ++n;
    }
    return n;
}

// ---- settings ----------------------------------------------------------------------------------

void RelaySim::loadScenario(const SimScenario& scenario)
{
    m_scenario = scenario;
    // An empty key, like a heartbeat of 0 below, leaves the present setting in force.
    if (!scenario.key.isEmpty())
        setKey(scenario.key);
    if (scenario.heartbeatSeconds > 0)
        m_heartbeatMs = scenario.heartbeatSeconds * 1000;
    // Accounts begin anew, without a session, and pointers obtained from account() before this
    // point no longer hold.
    m_accounts.clear();
    for (const SimAccount& account : scenario.accounts) {
        SimAccountState state;
        state.def = account;
        m_accounts.insert(account.key(), state);
        // New user ids must not meet any the scenario uses: with a user id of 7 and a credential
        // id of 12, the next one is at least 13.
        m_nextUserId = qMax(m_nextUserId, qMax(account.userId, account.credId) + 1);
    }
    m_rooms.clear();
    for (const SimRoom& room : scenario.rooms)
        m_rooms.append(Room{room, {}});
    m_threads = scenario.threads;
}

bool RelaySim::loadScenarioFile(const QString& path, QString* error)
{
    const auto scenario = SimScenario::fromFile(path, error);
    if (!scenario)
        return false;
    loadScenario(*scenario);
    return true;
}

// The new cipher is tried out before it replaces the old one, so an unusable key answers false and
// changes nothing.
bool RelaySim::setKey(const QByteArray& key)
{
    SimCipher cipher(key);
    if (!cipher.isValid())
        return false;
    m_cipher = cipher;
    return true;
}

void RelaySim::setHeartbeatInterval(int ms)
{
    m_heartbeatMs = qMax(1, ms);
}

// A negative value leaves each session its own timeout; from 0 up, the value replaces it for all
// sessions whose expiry is armed afterwards.
void RelaySim::setSessionExpiry(int ms)
{
    m_sessionExpiryMs = ms;
}

// Multiplies the delays of scripted events: 0.5 halves them, and 0 lets them all run as soon as
// the event loop gets to them.
void RelaySim::setScriptTimeScale(double scale)
{
    m_timeScale = qMax(0.0, scale);
}

void RelaySim::setServerClockOffset(qint64 ms)
{
    m_clockOffsetMs = ms;
}

void RelaySim::setCompression(bool on)
{
    m_compress = on;
}

void RelaySim::setPlainAnswers(bool on)
{
    m_plainAnswers = on;
}

qint64 RelaySim::serverTime() const
{
    return QDateTime::currentMSecsSinceEpoch() + m_clockOffsetMs;
}

// ---- inspection ----------------------------------------------------------------------------------

QList<SimCall> RelaySim::calls(const QString& name) const
{
    QList<SimCall> found;
    for (const SimCall& call : m_calls) {
        if (call.name == name)
            found += call;
    }
    return found;
}

// Searches from the newest call back. An empty name matches any call, which gives the latest of
// all.
std::optional<SimCall> RelaySim::lastCall(const QString& name) const
{
    for (auto it = m_calls.crbegin(); it != m_calls.crend(); ++it) {
        if (name.isEmpty() || it->name == name)
            return *it;
    }
    return std::nullopt;
}

// Counts within the kept log. dispatch() drops the oldest entries once kKeptCalls is reached, so
// on a long run this is not the total since the start.
int RelaySim::callCount(const QString& name) const
{
    return static_cast<int>(calls(name).size());
}

QStringList RelaySim::sessionTokens() const
{
    QStringList tokens;
    for (const auto& entry : m_sessions)
        tokens += entry.first;
    return tokens;
}

// Empty both for an unknown account and for one that is signed off, as signOffAccount() clears the
// session.
QString RelaySim::sessionOfAccount(const QString& accountKey) const
{
    const auto it = m_accounts.constFind(accountKey);
    return it == m_accounts.constEnd() ? QString() : it->session;
}

QStringList RelaySim::signedOnAccounts(const QString& token) const
{
    const auto it = m_sessions.find(token);
    return it == m_sessions.end() ? QStringList() : it->second->accounts;
}

bool RelaySim::hasPendingListen(const QString& token) const
{
    const auto it = m_sessions.find(token);
    return it != m_sessions.end() && it->second->pendingListen.has_value();
}

// Stanzas that went out in an answer still count, because deliver() leaves them in the list.
int RelaySim::queuedStanzas(const QString& token) const
{
    const auto it = m_sessions.find(token);
    return it == m_sessions.end() ? 0 : static_cast<int>(it->second->stanzas.size());
}

int RelaySim::acknowledgedStanza(const QString& token) const
{
    const auto it = m_sessions.find(token);
    return it == m_sessions.end() ? 0 : it->second->acknowledged;
}

int RelaySim::lastQueuedStanza(const QString& token) const
{
    const auto it = m_sessions.find(token);
    return it == m_sessions.end() ? 0 : it->second->nextStanzaId - 1;
}

// Points into m_accounts, so the result must not be kept across a change of that table such as
// loadScenario().
const SimAccountState* RelaySim::account(const QString& accountKey) const
{
    const auto it = m_accounts.constFind(accountKey);
    return it == m_accounts.constEnd() ? nullptr : &*it;
}

// ---- faults --------------------------------------------------------------------------------------

void RelaySim::fault(const SimFault& fault)
{
    // Faults are kept in order, and takeFault() uses the oldest one that matches.
    m_faults.append(fault);
}

void RelaySim::delayAnswer(const QString& call, int ms, int count)
{
    fault({.call = call, .action = SimFault::Action::Delay, .delayMs = ms, .count = count});
}

void RelaySim::dropAnswer(const QString& call, int count)
{
    fault({.call = call, .action = SimFault::Action::Drop, .count = count});
}

void RelaySim::answerCode(const QString& call, int code, int count)
{
    fault({.call = call, .action = SimFault::Action::Code, .code = code, .count = count});
}

void RelaySim::answerWith(const QString& call, const QString& xml, int count)
{
    fault({.call = call, .action = SimFault::Action::Answer, .code = 200, .count = count, .body = xml});
}

// Finds the first fault for the call and uses up one of its turns. "*" matches any name and an
// empty token any session. A fault with count 2 serves two matching calls and is then removed; a
// count that is not positive is left as it is, so that fault stays.
std::optional<SimFault> RelaySim::takeFault(const SimCall& call)
{
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        SimFault& f = m_faults[i];
        if ((f.call != QLatin1String("*") && f.call != call.name) ||
            (!f.token.isEmpty() && f.token != call.token))
            continue;
        // Copied before the count goes down, since f refers to a list entry that removeAt() may
        // take away.
        const SimFault taken = f;
        if (f.count > 0 && --f.count == 0)
            m_faults.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

SimConnection* RelaySim::socketOf(const QString& token) const
{
    const auto it = m_sessions.find(token);
    return it == m_sessions.end() ? nullptr : it->second->socket();
}

// Ends the session's ordinary connections and leaves its file channels alone. The session itself
// stays, with its expiry armed once no live socket is left.
void RelaySim::closeSocket(const QString& token)
{
    const auto it = m_sessions.find(token);
    if (it == m_sessions.end())
        return;
    // Closing can lead to onConnectionClosed(), which edits this very list, hence the copy.
    const auto connections = it->second->connections;
    for (const auto& connection : connections) {
        if (connection && !connection->isFileChannel)
            connection->close();
    }
}

void RelaySim::sendRaw(const QString& token, const QByteArray& bytes)
{
    if (SimConnection* connection = socketOf(token))
        connection->write(bytes);
}

void RelaySim::sendGarbage(const QString& token, int size)
{
    // At least two bytes go out, so there is always a first byte to overwrite below.
    QByteArray bytes(qMax(2, size), Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    bytes[0] = '!'; // never the frame magic
    sendRaw(token, bytes);
}

void RelaySim::sendTruncatedFrame(const QString& token, bool thenClose)
{
    SimConnection* connection = socketOf(token);
    if (connection == nullptr)
        return;
    // The frame carries the request id of the waiting listen, so its beginning looks like the
    // answer to it. The listen is not taken off the session and can still be answered in full
    // later.
    SimReplyTo to;
    to.token = token;
    if (SimSession* s = session(token); s && s->pendingListen)
        to.requestId = s->pendingListen->requestId;
    const QByteArray frame = encodeAnswer(
        to, 200, SimXml::batch({SimXml::info(QStringLiteral("cut"), QStringLiteral("short"))}), {});
    connection->write(frame.left(frame.size() / 2));
    if (thenClose)
        connection->close();
}

// ---- transport -------------------------------------------------------------------------------------

void RelaySim::onNewConnection()
{
    // One signal can stand for several waiting sockets, so they are taken until none is left.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (!isLoopback(socket->peerAddress())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* connection = new SimConnection(socket, m_nextConnectionId++, this);
        m_connections.insert(connection->id(), connection);
        connect(connection, &SimConnection::frameReceived, this, &RelaySim::onFrame);
        connect(connection, &SimConnection::requestReceived, this, &RelaySim::onHttpRequest);
        connect(connection, &SimConnection::closed, this, &RelaySim::onConnectionClosed);
    }
}

namespace {

// Splits a deciphered body into the call's name and parameters. "call=listen&token=ab&_r_=5" gives
// the name "listen" and the token "ab"; the token also stays among the parameters, while "_r_" is
// left out.
SimCall callFromBody(const QByteArray& plain)
{
    SimCall call;
    call.plainBody = plain;
    for (const auto& [key, value] : SimCodec::parseQuery(plain)) {
        if (key == QLatin1String("call"))
            call.name = value;
        else if (key != QLatin1String("_r_"))
            call.params.insert(key, value);
    }
    call.token = call.params.value(QStringLiteral("token"));
    return call;
}

} // namespace

// Takes one frame from a socket, deciphers it and passes it on. A body that does not decipher is
// answered with 400 right here: it enters no call log and uses up no fault.
void RelaySim::onFrame(SimConnection* connection, const SimFrame& frame)
{
    bool ok = false;
    const int requestId = frame.header("reqid").toInt(&ok);
    SimReplyTo to;
    to.connection = connection;
    // A frame without a usable request id is still served; its answer then carries -1.
    to.requestId = ok ? requestId : -1;
    // A client that sends its body in the clear, marked "nc", gets its answer in the clear too.
    to.plain = frame.header("t") == "nc";
    QByteArray plain = frame.body;
    if (!to.plain) {
        const auto deciphered = m_cipher.decrypt(frame.body);
        if (!deciphered) {
            qCWarning(lcRelaySim) << "connection" << connection->id() << "sent a body that does not decipher";
            answer(to, 400, SimXml::failure(QStringLiteral("undecipherable body")));
            return;
        }
        plain = *deciphered;
    }
    SimCall call = callFromBody(plain);
    // The call names are tested as well because dispatch() marks a connection as a file channel
    // only later, so the first call on it would otherwise be logged as a socket call.
    call.transport = connection->isFileChannel || call.name == QLatin1String("sendfile") ||
                             call.name == QLatin1String("receivefile")
                         ? SimCall::Transport::FileChannel
                         : SimCall::Transport::Socket;
    call.requestId = to.requestId;
    call.enciphered = !to.plain;
    call.connection = connection->id();
    dispatch(call, to);
}

// "/tiles/3/5/2.png" splits into "", "tiles", "3", "5" and "2.png", hence the five parts. The tile
// is valid because 5 and 2 are both below 2^3 = 8.
void RelaySim::answerTile(SimConnection* connection, const SimHttpRequest& request, const QByteArray& path)
{
    // "/tiles/z/x/y.png"
    const QList<QByteArray> parts = path.split('/');
    bool okZ = false, okX = false, okY = false;
    const int z = parts.size() == 5 ? parts.at(2).toInt(&okZ) : -1;
    const int x = parts.size() == 5 ? parts.at(3).toInt(&okX) : -1;
    QByteArray last = parts.size() == 5 ? parts.at(4) : QByteArray();
    const bool png = last.endsWith(".png");
    const int y = png ? last.chopped(4).toInt(&okY) : -1;
    // The zoom is checked before the shifts, and && stops at the first failure, so 1 << z is
    // evaluated only for z from 0 to 22.
    const bool valid =
        okZ && okX && okY && png && z >= 0 && z <= 22 && x >= 0 && y >= 0 && x < (1 << z) && y < (1 << z);
    // Counted before the answer is chosen, so refused tile requests are in the number as well.
    ++m_tileRequests;
    if (!valid)
        connection->write(SimHttp::response(404, {}, {}, request.keepAlive));
    else
        connection->write(SimHttp::response(200, {{"Content-Type", "image/png"}}, SimPng::tile(z, x, y),
                                            request.keepAlive));
    if (!request.keepAlive)
        connection->close();
}

// Offers the request to the helper services and static folders in turn; the first that serves it
// ends the matter. Next come stored files and map tiles, and what remains must be a POST to /c2
// carrying an enciphered call.
void RelaySim::onHttpRequest(SimConnection* connection, const SimHttpRequest& request)
{
    if (m_pictures.serve(*connection, request) || m_geocoder.serve(*connection, request) ||
        m_pages.serve(*connection, request) || m_facebook.serve(*connection, request))
        return;
    if (m_staticFolders.serve(*connection, request))
        return;
    const QByteArray path = request.path.split('?').constFirst();
    if (request.method == "GET" && path.startsWith("/files/")) {
        const QList<QByteArray> parts = path.split('/');
        // Only the id in the third part is looked up: "/files/f3/photo.png" finds "f3", and the
        // file name after it plays no part.
        const auto it = parts.size() >= 3 ? m_linkFiles.constFind(QString::fromLatin1(parts.at(2)))
                                          : m_linkFiles.constEnd();
        if (it == m_linkFiles.constEnd()) {
            connection->write(SimHttp::response(404, {}, {}, request.keepAlive));
        } else {
            connection->write(SimHttp::response(200, {{"Content-Type", "application/octet-stream"}}, it->data,
                                                request.keepAlive));
        }
        if (!request.keepAlive)
            connection->close();
        return;
    }
    if (request.method == "GET" && path.startsWith("/tiles/")) {
        answerTile(connection, request, path);
        return;
    }
    if (path != "/c2" || request.method != "POST") {
        // The known path with a wrong method gets 405, any other path 404. The connection is
        // closed either way, whatever the request asked.
        connection->write(SimHttp::response(path == "/c2" ? 405 : 404, {}, {}, false));
        connection->close();
        return;
    }
    SimReplyTo to;
    to.connection = connection;
    to.http = true;
    to.keepAlive = request.keepAlive;
    const auto plain = m_cipher.decrypt(request.body);
    if (!plain) {
        qCWarning(lcRelaySim) << "HTTP call on connection" << connection->id() << "does not decipher";
        connection->write(SimHttp::response(400, {}, {}, false));
        connection->close();
        return;
    }
    SimCall call = callFromBody(*plain);
    call.transport = SimCall::Transport::Http;
    call.connection = connection->id();
    dispatch(call, to);
}

// Undoes what bind() and handleListen() set up for the connection. Stanzas stay queued, so a
// client that returns before the expiry gets them with its next listen.
void RelaySim::onConnectionClosed(SimConnection* connection)
{
    m_connections.remove(connection->id());
    SimSession* s = session(connection->token);
    if (s == nullptr)
        return;
    // Entries whose connection object has already been destroyed are cleared out along with this
    // one.
    s->connections.removeIf([connection](const QPointer<SimConnection>& c) { return !c || c == connection; });
    if (s->pendingListen && s->pendingListen->connection == connection) {
        s->pendingListen.reset();
        s->heartbeat.stop();
    }
    // Without a live socket the session gets a limited time for the client to come back; bind()
    // stops that clock.
    if (!s->hasLiveSocket())
        armExpiry(*s);
}

// Carries a call from log to answer in a fixed order: log and signal, faults, session, handler.
// Faults come before the session check, so they work on calls with a stale token too, and the log
// holds calls that are refused further down.
void RelaySim::dispatch(SimCall call, SimReplyTo to)
{
    to.call = call.name;
    to.token = call.token;
    if (m_calls.size() >= kKeptCalls)
        m_calls.remove(0, kKeptCalls / 10); // a long-running simulator keeps the recent ones
    m_calls.append(call);
    qCInfo(lcRelaySim).noquote() << "call" << call.name << "on connection" << call.connection << "with"
                                 << call.params.keys().join(QLatin1Char(','));
    Q_EMIT callReceived(call);
    // The client may have gone, or a slot of callReceived may have closed the connection, so it is
    // checked before any work is done.
    if (!to.connection || !to.connection->isOpen())
        return;
    if (call.name.isEmpty()) {
        answer(to, 400, SimXml::failure(QStringLiteral("no call")));
        return;
    }
    // Answer and Code faults take the place of the call, which is then not carried out. Other
    // faults travel on in to.fault: with a Drop, the handler does its work and only the answer is
    // held back.
    const std::optional<SimFault> fault = takeFault(call);
    if (fault && fault->action == SimFault::Action::Answer) {
        answer(to, fault->code, fault->body);
        return;
    }
    if (fault && fault->action == SimFault::Action::Code) {
        answer(to, fault->code,
               fault->code == 200 ? SimXml::success() : SimXml::failure(QStringLiteral("simulated error")));
        // A refused file channel ends: its file bytes could not be told from frames.
        if (call.name == QLatin1String("sendfile") || call.name == QLatin1String("receivefile"))
            to.connection->close();
        return;
    }
    to.fault = fault;
    // Must be set before bind(), which stops a session's expiry only for connections that are not
    // file channels.
    if (call.name == QLatin1String("sendfile") || call.name == QLatin1String("receivefile"))
        to.connection->isFileChannel = true;
    SimSession* s = nullptr;
    if (!call.token.isEmpty()) {
        s = session(call.token);
        if (s == nullptr) {
            answer(to, 401, SimXml::failure(QStringLiteral("invalid.session")));
            return;
        }
        // An HTTP call is not bound to the session, so it does not stop the expiry clock.
        if (!to.http)
            bind(*s, to.connection);
    } else if (!isSessionless(call.name)) {
        answer(to, 401, SimXml::failure(QStringLiteral("no.session")));
        return;
    }
    if (call.name == QLatin1String("listen")) {
        // The session is dereferenced here, so isSessionless() must not accept "listen".
        handleListen(call, *s, to);
        return;
    }
    Reply reply;
    // The first table holds calls that need no account and may run without a session, so those
    // handlers get a pointer. Handlers of the second table run only when the named account is
    // signed on in this very session.
    if (const auto handler = handlers().value(call.name)) {
        reply = (this->*handler)(call, s, to);
    } else if (const auto accountHandler = accountHandlers().value(call.name)) {
        SimAccountState* a = signedOnIn(s, call.param(QStringLiteral("account")));
        if (a == nullptr && to.connection->isFileChannel) {
            to.connection->close(); // the file bytes that follow could not be told from frames
            return;
        }
        reply = a == nullptr ? Reply{200, SimXml::failure(QStringLiteral("not.logged.in"))}
                             : (this->*accountHandler)(call, *s, *a, to);
    } else {
        reply = {200, SimXml::failure(QStringLiteral("unknown.call"))};
    }
    // A deferred reply means that nothing is sent now and the answer is left to the handler's
    // side, which has a copy of "to" for it.
    if (!reply.deferred)
        answer(to, reply.code, reply.xml);
}

void RelaySim::answer(SimReplyTo to, int code, const QString& xml,
                      const QList<QPair<QByteArray, QByteArray>>& extra)
{
    answerPieces(std::move(to), code, {xml.toUtf8()}, extra);
}

// Sends an answer, applying the fault that came along with the call. The pieces are joined only
// while encoding, so a large backlog need not be built as one document first.
void RelaySim::answerPieces(SimReplyTo to, int code, const QList<QByteArray>& pieces,
                            const QList<QPair<QByteArray, QByteArray>>& extra)
{
    if (!to.connection || !to.connection->isOpen())
        return;
    // Drop serves as "no body fault" here: a real Drop returns from the switch below and does not
    // reach the encoding.
    SimFault::Action bodyFault = SimFault::Action::Drop;
    if (to.fault) {
        const SimFault fault = *to.fault;
        // Cleared first, so that the second run after a Delay sends the answer instead of delaying
        // it again.
        to.fault.reset();
        switch (fault.action) {
        case SimFault::Action::Delay:
            // The connection is the timer's context object, so a delayed answer is discarded if
            // the connection is destroyed before it is due.
            QTimer::singleShot(fault.delayMs, to.connection.data(),
                               [this, to, code, pieces, extra] { answerPieces(to, code, pieces, extra); });
            return;
        case SimFault::Action::Drop:
            return;
        case SimFault::Action::Close:
            to.connection->close();
            return;
        case SimFault::Action::Garbage:
            to.connection->write(QByteArrayLiteral("\x01\x02 this is no frame \xff\xfe"));
            return;
        case SimFault::Action::Truncate: {
            const QByteArray bytes = encodeAnswer(to, code, pieces, extra);
            to.connection->write(bytes.left(bytes.size() / 2));
            return;
        }
        // These damage only the body. The frame around it stays whole, so the work is left to
        // encodeAnswer().
        case SimFault::Action::GarbageBody:
        case SimFault::Action::WrongKey:
        case SimFault::Action::CutBody:
            bodyFault = fault.action;
            break;
        // Code and Answer were dealt with in dispatch(), and the file faults do not alter the
        // answer itself, which goes out as usual.
        case SimFault::Action::Code:
        case SimFault::Action::CutFile:
        case SimFault::Action::FailFile:
        case SimFault::Action::StallFile:
        case SimFault::Action::Answer:
            break;
        }
    }
    if (to.http && code == 0) {
        to.connection->abort(); // HTTP has no code 0: the connection just breaks
        return;
    }
    to.connection->write(encodeAnswer(to, code, pieces, extra, bodyFault));
    if (to.http && !to.keepAlive)
        to.connection->close();
}

QByteArray RelaySim::encodeAnswer(const SimReplyTo& to, int code, const QString& xml,
                                  const QList<QPair<QByteArray, QByteArray>>& extra) const
{
    return encodeAnswer(to, code, QList<QByteArray>{xml.toUtf8()}, extra);
}

// Builds the bytes of an answer in the order compress, encipher, frame. A body fault is applied at
// the stage it is meant to break, so moving a step changes what the client can still read.
QByteArray RelaySim::encodeAnswer(const SimReplyTo& to, int code, const QList<QByteArray>& pieces,
                                  const QList<QPair<QByteArray, QByteArray>>& extra,
                                  SimFault::Action bodyFault) const
{
    const auto it = m_sessions.find(to.token);
    // Compression needs the simulator's own switch and a session that asked for it. Answers to a
    // token no longer in the table go out uncompressed.
    const bool zip = m_compress && it != m_sessions.end() && it->second->zip;
    const bool plain = m_plainAnswers || to.plain;
    // The size before compression, which the "cl" header reports for a compressed body.
    qsizetype length = 0;
    for (const QByteArray& piece : pieces)
        length += piece.size();
    QByteArray body;
    if (zip && pieces.size() == 1) {
        body = SimCodec::compress(pieces.front());
    } else if (zip) {
        SimDeflater deflater;
        for (const QByteArray& piece : pieces)
            deflater.add(piece);
        body = deflater.finish();
    } else {
        body.reserve(length);
        for (const QByteArray& piece : pieces)
            body += piece;
    }
    // Cut before enciphering, so the result still deciphers but yields half the content: of 100
    // bytes, 50 are left.
    if (bodyFault == SimFault::Action::CutBody)
        body.truncate(body.size() / 2);
    // A plain answer is not enciphered at all, so the WrongKey fault has no effect on it.
    if (!plain)
        body = bodyFault == SimFault::Action::WrongKey ? SimCipher("wrong-key-16byte").encrypt(body)
                                                       : m_cipher.encrypt(body);
    // Replaced after enciphering and with the length kept, so the frame still matches its body.
    if (bodyFault == SimFault::Action::GarbageBody) {
        for (char& byte : body)
            byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
        if (plain && !body.isEmpty())
            body[0] = '!'; // never the start of a document
    }
    QList<QPair<QByteArray, QByteArray>> headers;
    if (zip)
        headers.append({"cl", QByteArray::number(length)});
    if (plain)
        headers.append({QByteArrayLiteral("pl"), QByteArrayLiteral("t")});
    headers += extra;
    if (to.http) {
        headers.prepend({"Content-Type", "application/octet-stream"});
        return SimHttp::response(code, headers, body, to.keepAlive);
    }
    SimFrame frame;
    frame.headers = {{"reqid", QByteArray::number(to.requestId)}, {"code", QByteArray::number(code)}};
    frame.headers += headers;
    frame.body = body;
    return frame.encode();
}

// ---- sessions and the listen poll -------------------------------------------------------------------

SimSession* RelaySim::session(const QString& token)
{
    if (token.isEmpty())
        return nullptr;
    const auto it = m_sessions.find(token);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

// Creates a session and arms its expiry at once. The timeout is the call's own if positive, else
// the scenario's, else 1200 seconds.
SimSession& RelaySim::createSession(const SimCall& call)
{
    auto s = std::make_unique<SimSession>();
    s->token = randomToken();
    s->zip = call.param(QStringLiteral("zip")) == QLatin1String("true");
    const int timeout = call.param(QStringLiteral("timeout")).toInt();
    s->timeoutSeconds =
        timeout > 0 ? timeout
                    : (m_scenario.sessionTimeoutSeconds > 0 ? m_scenario.sessionTimeoutSeconds : 1200);
    // The timers below capture this copy of the token and look the session up when they fire, so
    // they hold no pointer to a session that may be gone.
    const QString token = s->token;
    s->heartbeat.setSingleShot(true);
    s->expiry.setSingleShot(true);
    connect(&s->heartbeat, &QTimer::timeout, this, [this, token] {
        if (SimSession* live = session(token))
            deliver(*live);
    });
    connect(&s->expiry, &QTimer::timeout, this, [this, token] {
        qCInfo(lcRelaySim) << "session expired";
        removeSession(token);
    });
    // Stays valid after the move below, because the map takes over the pointer and the session
    // object itself does not move.
    SimSession& created = *s;
    m_sessions.emplace(token, std::move(s));
    m_lastToken = token;
    armExpiry(created); // until its socket arrives
    Q_EMIT sessionStarted(token);
    return created;
}

// Ties a connection to the session whose token came with a call. Repeated calls do not add it
// twice. An ordinary socket stops the expiry; a file channel by itself does not keep a session
// alive.
void RelaySim::bind(SimSession& s, SimConnection* connection)
{
    if (connection == nullptr)
        return;
    connection->token = s.token;
    if (!s.connections.contains(connection))
        s.connections.append(connection);
    if (!connection->isFileChannel)
        s.expiry.stop();
}

// The interval is in milliseconds: a timeout of 1200 seconds gives 1200000. Starting a timer that
// already runs begins its time anew.
void RelaySim::armExpiry(SimSession& s)
{
    s.expiry.start(m_sessionExpiryMs >= 0 ? m_sessionExpiryMs : s.timeoutSeconds * 1000);
}

// Signs the session's accounts off while it is still in the table, then takes it out, answers a
// waiting listen and reports the end. An unknown token does nothing, so a second call does no
// harm.
void RelaySim::removeSession(const QString& token)
{
    auto it = m_sessions.find(token);
    if (it == m_sessions.end())
        return;
    // signOffAccount() removes the key from the session's own list, so the loop needs a copy.
    const QStringList keys = it->second->accounts;
    for (const QString& key : keys) {
        if (SimAccountState* a = findAccount(key); a && a->session == token)
            signOffAccount(*a);
    }
    // Taken out of the map but kept alive, since the waiting listen is still to be read from it
    // after the token has stopped being valid.
    std::unique_ptr<SimSession> gone = std::move(it->second);
    m_sessions.erase(it);
    // A listen left waiting hears that the session is gone rather than nothing at all.
    if (gone->pendingListen) {
        const SimReplyTo waiting = *gone->pendingListen;
        gone->pendingListen.reset();
        answer(waiting, 401, SimXml::failure(QStringLiteral("invalid.session")));
    }
    Q_EMIT sessionEnded(token);
}

void RelaySim::expireSession(const QString& token)
{
    removeSession(token);
}

void RelaySim::restart()
{
    qCInfo(lcRelaySim) << "restart: every session is forgotten";
    // Both loops walk copies, because closing connections and removing sessions change the tables
    // they come from.
    const auto connections = m_connections.values();
    for (const auto& connection : connections) {
        if (connection)
            connection->abort();
    }
    const QStringList tokens = sessionTokens();
    for (const QString& token : tokens)
        removeSession(token);
}

bool RelaySim::isDetached(const QString& token) const
{
    const auto it = m_sessions.find(token);
    return it != m_sessions.end() && it->second->detached;
}

// Makes this call the session's waiting listen. It is answered at once when stanzas are left or
// the client asks for that; otherwise it waits for the next queued stanza or for the heartbeat,
// whichever comes first.
void RelaySim::handleListen(const SimCall& call, SimSession& s, SimReplyTo to)
{
    s.detached = false;
    if (const int timeout = call.param(QStringLiteral("timeout")).toInt(); timeout > 0)
        s.timeoutSeconds = timeout;
    bool ok = false;
    const int lastStanza = call.param(QStringLiteral("lastStanza")).toInt(&ok);
    // Has to come before the test for queued stanzas below. Otherwise a listen that confirms
    // everything would be answered immediately with what the client already has.
    if (ok)
        s.acknowledge(lastStanza);
    s.heartbeat.stop();
    // A session holds one waiting listen. The older one gets a plain success without stanzas, and
    // what is queued goes to the new one.
    if (s.pendingListen) {
        const SimReplyTo older = *s.pendingListen;
        s.pendingListen.reset();
        answer(older, 200, SimXml::success()); // superseded
    }
    s.pendingListen = to;
    if (call.param(QStringLiteral("immediate")) == QLatin1String("true") || !s.stanzas.isEmpty())
        deliver(s);
    else
        s.heartbeat.start(m_heartbeatMs);
}

// Answers the waiting listen with all queued stanzas. They stay in the list, so an answer lost on
// the way is repeated with the next listen unless that acknowledges them. Without a waiting listen
// nothing happens, and handleListen() sends them later.
void RelaySim::deliver(SimSession& s)
{
    if (!s.pendingListen)
        return;
    const SimReplyTo to = *s.pendingListen;
    // Cleared before sending, so that one listen cannot be answered twice.
    s.pendingListen.reset();
    s.heartbeat.stop();
    // SimXml::batch's document, walked stanza by stanza.
    const QByteArray whole = SimXml::batch({QStringLiteral("<x/>")}).toUtf8();
    const qsizetype inner = whole.indexOf("<x/>");
    QList<QByteArray> pieces;
    pieces.reserve(s.stanzas.size() + 2);
    pieces.append(whole.left(inner));
    for (const SimStanza& stanza : s.stanzas)
        pieces.append(stanza.xml);
    pieces.append(whole.mid(inner + 4));
    QList<QPair<QByteArray, QByteArray>> extra;
    // The id of the last stanza sent; a listen hands such an id back as lastStanza. An empty batch
    // has none to report.
    if (!s.stanzas.isEmpty())
        extra.append({"Murrovan-Last-StanzaId", QByteArray::number(s.stanzas.last().id)});
    answerPieces(to, 200, pieces, extra);
}

// Adds a stanza under the session's next id and plans one delivery for the next turn of the event
// loop. Three stanzas queued in one go find the flag set after the first and leave together in one
// answer.
int RelaySim::queue(SimSession& s, const QString& xml)
{
    const int id = s.nextStanzaId++;
    s.stanzas.append({id, xml.toUtf8()});
    if (!s.deliveryScheduled) {
        s.deliveryScheduled = true;
        const QString token = s.token;
        QTimer::singleShot(0, this, [this, token] {
            if (SimSession* live = session(token)) {
                live->deliveryScheduled = false;
                deliver(*live);
            }
        });
    }
    return id;
}

// Answers -1 when the account has no session, and the stanza is then dropped. Only routeMessage()
// keeps messages for later.
int RelaySim::queueFor(const SimAccountState& account, const QString& xml)
{
    SimSession* s = session(account.session);
    return s == nullptr ? -1 : queue(*s, xml);
}

int RelaySim::injectCallback(const QString& token, const QString& xml)
{
    SimSession* s = session(token);
    return s == nullptr ? -1 : queue(*s, xml);
}

int RelaySim::injectForAccount(const QString& accountKey, const QString& xml)
{
    const SimAccountState* a = findAccount(accountKey);
    return a == nullptr ? -1 : queueFor(*a, xml);
}

// Queues the notice and signs the accounts off but leaves the session in the table, as the notice
// could not be delivered otherwise.
void RelaySim::endSession(const QString& token, const QString& text)
{
    SimSession* s = session(token);
    if (s == nullptr)
        return;
    queue(*s, SimXml::endSession(text));
    const QStringList keys = s->accounts;
    for (const QString& key : keys) {
        if (SimAccountState* a = findAccount(key))
            signOffAccount(*a);
    }
}

void RelaySim::dropAccountOnError(const QString& accountKey, const QString& text)
{
    SimAccountState* a = findAccount(accountKey);
    if (a == nullptr || !a->isOnline())
        return;
    // The notice comes before the sign-off, which clears a->session; after that queueFor() would
    // find no session to send it to.
    queueFor(*a, SimXml::disconnected(a->key(), true, text));
    signOffAccount(*a);
}

// ---- the simulated services ---------------------------------------------------------------------------

QString RelaySim::iconHash(const QByteArray& data)
{
    if (data.isEmpty())
        return noIconHash();
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toBase64());
}

// One counter serves all prefixes, so the numbers differ across kinds as well: "srv-1" may be
// followed by "offer-2".
QString RelaySim::nextId(const QString& prefix)
{
    return prefix + QString::number(++m_idCounter);
}

SimAccountState* RelaySim::findAccount(const QString& key)
{
    const auto it = m_accounts.find(key);
    return it == m_accounts.end() ? nullptr : &*it;
}

// Answers the account only if it is signed on in this very session. A sign-on elsewhere, an
// unknown key and a missing session all give null.
SimAccountState* RelaySim::signedOnIn(SimSession* s, const QString& key)
{
    SimAccountState* a = findAccount(key);
    return a != nullptr && s != nullptr && a->session == s->token ? a : nullptr;
}

// Finds another simulated account of the same service by user name. The key is built as the
// service, a colon and the name in lower case, and has to match SimAccountState::key(). The
// owner's own name gives null, so nobody is their own peer.
SimAccountState* RelaySim::peerAccount(const SimAccountState& owner, const QString& user)
{
    const QString key = owner.def.service + QLatin1Char(':') + user.toLower();
    return key == owner.key() ? nullptr : findAccount(key);
}

// Ties the account to the session, then queues its welcome, plans its scripts and tells its
// watchers. It also runs for an account already signed on, in which case the scripts start over.
void RelaySim::signOnAccount(SimSession& s, SimAccountState& a, const QString& mode, const QString& message)
{
    // An account lives in one session at a time. The old session loses it and is told, but the
    // account is not signed off in between, so its contacts do not see it go offline.
    if (a.isOnline() && a.session != s.token) {
        if (SimSession* old = session(a.session)) {
            old->accounts.removeAll(a.key());
            queue(*old,
                  SimXml::disconnected(a.key(), true, QStringLiteral("Signed on from another location")));
        }
    }
    a.session = s.token;
    if (!s.accounts.contains(a.key()))
        s.accounts.append(a.key());
    a.mode = mode.isEmpty() || mode == QLatin1String("offline") ? QStringLiteral("available") : mode;
    a.status = message;
    // Marks a new sign-on. It has to go up before scheduleScripts(), which stores the number so
    // that events planned for an earlier sign-on do nothing when they fire.
    ++a.generation;
    welcome(s, a);
    scheduleScripts(a);
    announce(a);
}

// Unties the account and its session from each other and turns it offline. The watchers come last,
// because contactXml() reads the mode and status set here.
void RelaySim::signOffAccount(SimAccountState& a)
{
    if (SimSession* s = session(a.session))
        s->accounts.removeAll(a.key());
    a.session.clear();
    a.mode = QStringLiteral("offline");
    a.status.clear();
    ++a.generation;
    announce(a);
}

// Queues what a client has to know after signing on, its own status first and messages kept while
// it was offline last.
void RelaySim::welcome(SimSession& s, SimAccountState& a)
{
    queue(s, SimXml::accountStatus(a.key(), a.mode, a.status));
    for (const SimContact& contact : a.def.contacts)
        queue(s, SimXml::contact(contactXml(a, contact)));
    if (!a.def.icon.isEmpty())
        queue(s, SimXml::buddyIcon(a.key(), {}, iconHash(a.def.icon), {}));
    for (const auto& [name, value] : a.def.properties)
        queue(s, SimXml::accountProperty(a.key(), name, value));
    for (const SimThread& thread : m_threads) {
        if (thread.account != a.key())
            continue;
        queue(s,
              SimXml::threadInfo(a.key(), thread.id, thread.membershipId, thread.subject, thread.uniqueName));
        queue(s, SimXml::threadEvent(a.key(), thread.id, QStringLiteral("l"), serverTime(), thread.members));
    }
    for (const QString& xml : std::as_const(a.offlineMessages))
        queue(s, xml);
    // Emptied once they are queued, so the next sign-on does not bring them again.
    a.offlineMessages.clear();
}

void RelaySim::scheduleScripts(const SimAccountState& a)
{
    QList<SimEvent> events = a.def.events;
    for (const SimContact& contact : a.def.contacts)
        events += contact.script;
    const QString key = a.key();
    const quint64 generation = a.generation;
    for (const SimEvent& event : events) {
        // An event after 2 seconds at a scale of 0.5 fires after 1000 ms. The upper bound keeps
        // the value within the range of int.
        const int ms = static_cast<int>(qBound(0.0, event.after * 1000.0 * m_timeScale, 2.0e9));
        QTimer::singleShot(ms, this, [this, key, generation, event] {
            // By the time this fires the account may have signed off or on again, so it is looked
            // up anew and its generation compared.
            const SimAccountState* live = findAccount(key);
            if (live != nullptr && live->generation == generation && live->isOnline())
                runEvent(key, event);
        });
    }
}

SimXml::Contact RelaySim::contactXml(SimAccountState& owner, const SimContact& c)
{
    SimXml::Contact x;
    x.account = owner.key();
    x.user = c.user;
    x.nickname = c.nickname;
    x.blocked = c.blocked;
    x.subscription = c.subscription;
    x.pending = c.pending;
    x.pelluneUser = c.pelluneUser;
    x.extended = c.extended;
    x.groups = c.groups;
    QString mode = c.mode, status = c.status, resource = c.resource;
    QByteArray icon = c.icon;
    // A contact that is itself a simulated account shows its live mode, status and icon instead of
    // the values in the scenario.
    if (const SimAccountState* live = peerAccount(owner, c.user)) {
        mode = live->mode;
        status = live->status;
        resource = QStringLiteral("pellune");
        icon = live->def.icon;
        x.pelluneUser = true;
    }
    x.online = mode != QLatin1String("offline") && !mode.isEmpty();
    // An offline contact is sent without any resource.
    if (x.online)
        x.resources.append({resource, mode, status, c.priority});
    if (!icon.isEmpty())
        x.extended.append({QStringLiteral("buddyIconHash"), iconHash(icon)});
    return x;
}

// Tells each signed-on account of the same service that has this one as a contact. Every watcher
// gets its own view of the contact, with its own nickname and groups.
void RelaySim::announce(const SimAccountState& a)
{
    for (auto it = m_accounts.begin(); it != m_accounts.end(); ++it) {
        SimAccountState& watcher = *it;
        if (!watcher.isOnline() || watcher.key() == a.key() || watcher.def.service != a.def.service)
            continue;
        if (const SimContact* contact = watcher.contact(a.def.user))
            queueFor(watcher, SimXml::contact(contactXml(watcher, *contact)));
    }
}

void RelaySim::routeMessage(SimAccountState& from, const QString& to, const QString& room,
                            const QString& body)
{
    if (!room.isEmpty()) {
        roomMessage(from, room, body);
        return;
    }
    // The resource is cut off: "bob/phone" is looked up as "bob".
    const QString user = to.section(QLatin1Char('/'), 0, 0);
    if (SimAccountState* target = peerAccount(from, user)) {
        SimXml::Message m{.account = target->key(),
                          .from = from.def.user,
                          .text = body,
                          .msgId = nextId(QStringLiteral("srv-")),
                          .ts = serverTime()};
        // A message to an account that is signed off is marked as offline and kept until welcome()
        // queues it.
        m.offline = !target->isOnline();
        if (target->isOnline())
            queueFor(*target, SimXml::message(m));
        else
            target->offlineMessages.append(SimXml::message(m));
        return;
    }
    // A peer without an account of its own can only echo, and only if the scenario says so;
    // otherwise the message ends here.
    const SimContact* contact = from.contact(user);
    if (contact == nullptr || !contact->echo)
        return;
    // The values are copied for the timer, because the contact may have been removed by the time
    // it fires.
    const QString key = from.key(), peer = contact->user, text = contact->echoPrefix + body;
    const quint64 generation = from.generation;
    QTimer::singleShot(qMax(0, contact->echoDelayMs), this, [this, key, peer, text, generation] {
        const SimAccountState* live = findAccount(key);
        if (live == nullptr || live->generation != generation || !live->isOnline())
            return;
        queueFor(*live, SimXml::message({.account = key,
                                         .from = peer,
                                         .text = text,
                                         .msgId = nextId(QStringLiteral("srv-")),
                                         .ts = serverTime()}));
    });
}

// Finds the room or creates an empty one on first use. The reference points into m_rooms and must
// not be held while another room is added.
RelaySim::Room& RelaySim::roomFor(const QString& account, const QString& name)
{
    for (Room& room : m_rooms) {
        if (room.def.account == account && room.def.name == name)
            return room;
    }
    SimRoom def;
    def.account = account;
    def.name = name;
    m_rooms.append(Room{def, {}});
    return m_rooms.last();
}

// Picks who answers in a room: the first member who is also an echoing contact, else the first
// member if the room itself echoes. An empty result means that nobody does.
QString RelaySim::roomMessageEcho(const SimAccountState& from, const Room& room)
{
    for (const QString& member : room.def.members) {
        for (const SimContact& contact : from.def.contacts) {
            if (contact.echo && contact.user.compare(member, Qt::CaseInsensitive) == 0)
                return member;
        }
    }
    return room.def.echo && !room.def.members.isEmpty() ? room.def.members.first() : QString();
}

void RelaySim::roomMessage(SimAccountState& from, const QString& roomName, const QString& body)
{
    const Room& room = roomFor(from.key(), roomName);
    const QString member = roomMessageEcho(from, room);
    if (member.isEmpty())
        return;
    const QString key = from.key();
    const quint64 generation = from.generation;
    // The room is captured by name and not by the reference above, which may no longer hold after
    // the delay.
    QTimer::singleShot(300, this, [this, key, roomName, member, body, generation] {
        const SimAccountState* live = findAccount(key);
        if (live == nullptr || live->generation != generation || !live->isOnline())
            return;
        queueFor(*live, SimXml::message({.account = key,
                                         .from = member,
                                         .text = body,
                                         .room = roomName,
                                         .msgId = nextId(QStringLiteral("srv-")),
                                         .ts = serverTime()}));
    });
}

QString RelaySim::storeLinkFile(SimReceivedFile file)
{
    const QString id = nextId(QStringLiteral("f"));
    // The name is percent-encoded so that it stays one path part: "my photo.png" with id "f3" ends
    // in "/files/f3/my%20photo.png". onHttpRequest() finds the file by the id alone.
    file.url = bootstrapUrl() + QStringLiteral("/files/") + id + QLatin1Char('/') +
               QString::fromLatin1(QUrl::toPercentEncoding(file.fileName));
    m_linkFiles.insert(id, file);
    return file.url;
}

QString RelaySim::offerFile(const QString& accountKey, const QString& from, const QString& fileName,
                            const QByteArray& data, const QString& message)
{
    const QString token = nextId(QStringLiteral("offer-"));
    // Stored before the offer is queued, so the token is known by the time a client can use it.
    // The entry is made even when the account is signed off and the offer reaches nobody.
    m_offers.insert(token, Offer{accountKey, from, fileName, data});
    injectForAccount(accountKey, SimXml::fileOffer(accountKey, from, token, fileName, data.size(), message));
    return token;
}

QString RelaySim::inviteToRoom(const QString& accountKey, const QString& from, const QString& room,
                               const QString& message)
{
    const QString token = nextId(QStringLiteral("invite-"));
    m_invites.insert(token, Invite{accountKey, room, from});
    injectForAccount(accountKey, SimXml::roomInvite(accountKey, room, from, token, message));
    return token;
}

// Carries out one event, whether from a script or a command. Stanzas go through queueFor() and are
// lost while the account is signed off, but changes to contacts, requests and icons are kept all
// the same.
void RelaySim::runEvent(const QString& accountKey, const SimEvent& e)
{
    SimAccountState* a = findAccount(accountKey);
    if (a == nullptr)
        return;
    const QString key = a->key();
    const qint64 now = serverTime();
    switch (e.kind) {
    case SimEvent::Kind::Message:
        queueFor(*a, SimXml::message({.account = key,
                                      .from = e.from,
                                      .text = e.text,
                                      .room = e.room,
                                      .threadId = e.thread,
                                      .msgId = nextId(QStringLiteral("srv-")),
                                      .ts = now}));
        break;
    case SimEvent::Kind::Presence:
        if (SimContact* c = a->contact(e.from)) {
            // Stored in the contact, so a later sign-on shows the same presence. For a contact
            // that is a simulated account contactXml() still prefers the live one.
            c->mode = e.mode.isEmpty() ? QStringLiteral("available") : e.mode;
            c->status = e.status;
            queueFor(*a, SimXml::contact(contactXml(*a, *c)));
        }
        break;
    case SimEvent::Kind::ContactRequest:
        // A repeated request is listed once, whatever its case, yet the client is told each time.
        if (!a->addRequests.contains(e.from, Qt::CaseInsensitive))
            a->addRequests.append(e.from);
        queueFor(*a, SimXml::contactEvent(key, e.from, QStringLiteral("addreq"), e.text));
        break;
    case SimEvent::Kind::RemoveRequest:
        queueFor(*a, SimXml::contactEvent(key, e.from, QStringLiteral("removereq"), e.text));
        break;
    case SimEvent::Kind::ContactRemoved:
        // Removed from the account first, so the contact is missing from the next welcome() too.
        a->def.contacts.removeIf(
            [&](const SimContact& c) { return c.user.compare(e.from, Qt::CaseInsensitive) == 0; });
        queueFor(*a, SimXml::contactEvent(key, e.from, QStringLiteral("removed"), e.text));
        break;
    case SimEvent::Kind::FileOffer:
        offerFile(key, e.from, e.name, e.data, e.text);
        break;
    case SimEvent::Kind::FileLink: {
        const QString url =
            storeLinkFile({.account = key, .to = e.from, .fileName = e.name, .data = e.data, .byLink = true});
        queueFor(*a, SimXml::message({.account = key,
                                      .from = e.from,
                                      .msgId = nextId(QStringLiteral("srv-")),
                                      .ts = now,
                                      .fileUrl = url,
                                      .fileName = e.name,
                                      .fileLength = e.data.size()}));
        break;
    }
    case SimEvent::Kind::RoomInvite: {
        inviteToRoom(key, e.from, e.room, e.text);
        break;
    }
    case SimEvent::Kind::System:
        queueFor(*a, SimXml::systemMessage(nextId(QStringLiteral("sys-")), e.from, now, e.text));
        break;
    case SimEvent::Kind::Info:
        queueFor(*a, SimXml::info(e.name, e.value));
        break;
    case SimEvent::Kind::Property:
        queueFor(*a, SimXml::accountProperty(key, e.name, e.value));
        break;
    case SimEvent::Kind::Icon:
        // Without a sender the icon is the account's own; with one, it belongs to that contact,
        // and an unknown contact changes nothing.
        if (e.from.isEmpty()) {
            a->def.icon = e.data;
            queueFor(*a, SimXml::buddyIcon(key, {}, iconHash(e.data), {}));
        } else if (SimContact* c = a->contact(e.from)) {
            c->icon = e.data;
            queueFor(*a, SimXml::contact(contactXml(*a, *c)));
        }
        break;
    case SimEvent::Kind::Raw:
        queueFor(*a, e.xml);
        break;
    case SimEvent::Kind::EndSession:
        endSession(a->session, e.text);
        break;
    case SimEvent::Kind::Disconnect:
        // Queued before the sign-off for the same reason as in dropAccountOnError(): afterwards
        // the account has no session to carry it.
        queueFor(*a, SimXml::disconnected(key, true, e.text));
        signOffAccount(*a);
        break;
    }
}

#pragma once

#include "SimAccountState.h"
#include "SimCall.h"
#include "SimCipher.h"
#include "SimFacebook.h"
#include "SimFault.h"
#include "SimGeocoder.h"
#include "SimPages.h"
#include "SimPictures.h"
#include "SimRecords.h"
#include "SimReplyTo.h"
#include "SimScenario.h"
#include "SimSession.h"
#include "SimStaticFolders.h"
#include "SimXml.h"

#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QTcpServer>

#include <map>
#include <memory>
#include <optional>

struct SimFrame;
struct SimHttpRequest;

// Our own relay server: framed and enciphered calls on session sockets, the HTTP "/c2" call
// endpoint, sign-on, the listen long poll with stanza ids, heartbeat, re-attach, rooms, threads,
// file channels, scripted rosters and peers, and faults on demand. One loopback port serves
// frames, HTTP and file links alike. Everything runs on the thread that owns it.
//
//     RelaySim sim;
//     sim.loadScenario(scenario);
//     sim.start();                        // ephemeral loopback port
//     ... point the client at sim.bootstrapUrl() ...
//     sim.injectCallback(sim.lastSessionToken(), SimXml::message({...}));
//     sim.answerCode("sendmessage", 401);
//     EXPECT_EQ(sim.lastCall("sendmessage")->param("to"), "bob");
class RelaySim : public QObject {
    Q_OBJECT
public:
    explicit RelaySim(QObject* parent = nullptr);
    ~RelaySim() override;

    // Listening. Only loopback addresses are accepted.
    bool start(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);
    void stop();
    bool isListening() const;
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }
    QString bootstrapUrl() const; // "http://127.0.0.1:PORT", also the sessions' "directUrl"
    QString socketUrl() const;    // "socket://127.0.0.1:PORT"

    // Scenario and settings.
    void loadScenario(const SimScenario& scenario);
    bool loadScenarioFile(const QString& path, QString* error = nullptr);
    const SimScenario& scenario() const { return m_scenario; }
    bool setKey(const QByteArray& key); // 16 bytes; the build's key until set
    QByteArray key() const { return m_cipher.key(); }
    void setHeartbeatInterval(int ms); // a waiting listen is answered empty after this
    int heartbeatInterval() const { return m_heartbeatMs; }
    void setSessionExpiry(int ms);         // overrides the client's timeout; -1 to follow it
    void setScriptTimeScale(double scale); // 0.001 runs a scenario's seconds as milliseconds
    void setServerClockOffset(qint64 ms);  // the server clock runs this far ahead of the device's
    void setCompression(bool on);          // honour "zip"; on by default
    void setPlainAnswers(bool on);         // answer every call with "pl=t" bodies
    qint64 serverTime() const;

    // What arrived.
    QList<SimCall> receivedCalls() const { return m_calls; }
    QList<SimCall> calls(const QString& name) const;
    std::optional<SimCall> lastCall(const QString& name = {}) const;
    int callCount(const QString& name) const;
    void clearCalls() { m_calls.clear(); }
    QList<SimDelivery> deliveredMessages() const { return m_deliveries; }
    QList<SimReceivedFile> receivedFiles() const { return m_files; }
    // Map tiles asked for at "/tiles/z/x/y.png" (HTTP GET), answered or not.
    int tileRequests() const { return m_tileRequests; }
    int connectionsAccepted() const { return static_cast<int>(m_nextConnectionId - 1); }
    int openConnections() const;

    // Sessions and accounts.
    QStringList sessionTokens() const;
    QString lastSessionToken() const { return m_lastToken; }
    bool hasSession(const QString& token) const { return m_sessions.count(token) != 0; }
    QString sessionOfAccount(const QString& accountKey) const;
    QStringList signedOnAccounts(const QString& token) const;
    bool hasPendingListen(const QString& token) const;
    int queuedStanzas(const QString& token) const;
    // The last stanza id a listen of the session acknowledged, and the last one queued for it.
    int acknowledgedStanza(const QString& token) const;
    int lastQueuedStanza(const QString& token) const;
    const SimAccountState* account(const QString& accountKey) const;

    // Callbacks. Stanzas queued in one run-loop turn go out in one listen answer.
    int injectCallback(const QString& token, const QString& xml); // the stanza id; -1 without session
    int injectForAccount(const QString& accountKey, const QString& xml);
    void runEvent(const QString& accountKey, const SimEvent& event); // a scenario event, now
    // Offers a file to an account as its contact would ("ft"); answers the transfer token.
    QString offerFile(const QString& accountKey, const QString& from, const QString& fileName,
                      const QByteArray& data, const QString& message = {});
    // Invites an account into a room as its contact would ("ri"); answers the invitation token.
    QString inviteToRoom(const QString& accountKey, const QString& from, const QString& room,
                         const QString& message = {});
    void endSession(const QString& token, const QString& text = {}); // "e"; the accounts are signed off
    // Forgotten: its token gets 401 from then on, and so does a listen it has waiting.
    void expireSession(const QString& token);
    // As a restarted server: every connection breaks and every session is forgotten; the port
    // takes new connections at once.
    void restart();
    // The session's "deattach" came and no listen since.
    bool isDetached(const QString& token) const;

    // Faults.
    void fault(const SimFault& fault);
    void delayAnswer(const QString& call, int ms, int count = 1);
    void dropAnswer(const QString& call, int count = 1);
    void answerCode(const QString& call, int code, int count = 1);
    // Answers 200 with this body instead of carrying the call out (SimXml::body(...), failure(...)).
    void answerWith(const QString& call, const QString& xml, int count = 1);
    void clearFaults() { m_faults.clear(); }
    void closeSocket(const QString& token); // every session socket of the session
    void sendRaw(const QString& token, const QByteArray& bytes);
    void sendGarbage(const QString& token, int size = 64);
    void sendTruncatedFrame(const QString& token, bool thenClose = false);
    void refuseConnections(bool refuse); // stops listening; the port is taken again on false

    // Pictures served at "/pictures/<name>" (SimPictures::url).
    SimPictures& pictures() { return m_pictures; }
    // Reverse-geocoder answers at "/geocode/reverse" (SimGeocoder::urlTemplate).
    SimGeocoder& geocoder() { return m_geocoder; }
    // Pages and documents served at "/pages/<name>" (SimPages::url).
    SimPages& pages() { return m_pages; }
    // Folders served as a web server would, each under its path prefix.
    SimStaticFolders& staticFolders() { return m_staticFolders; }
    // The made-up Facebook at "/fb/": its sign-in gives the tokens "fbim" accounts sign on with.
    SimFacebook& facebook() { return m_facebook; }
    // The account is signed off with an error, as when its service stops taking its login
    // ("fbconnect.auth.error" for an expired Facebook token).
    void dropAccountOnError(const QString& accountKey, const QString& text);

    static QString noIconHash() { return QStringLiteral("AgHSBHI="); }
    static QString iconHash(const QByteArray& data);

Q_SIGNALS:
    void callReceived(const SimCall& call);
    void sessionStarted(const QString& token);
    void sessionEnded(const QString& token);

private:
    struct Reply {
        int code = 200;
        QString xml;
        bool deferred = false; // answered later (file data, an offer left unanswered)
    };
    using Handler = Reply (RelaySim::*)(const SimCall&, SimSession*, SimReplyTo&);
    using AccountHandler = Reply (RelaySim::*)(const SimCall&, SimSession&, SimAccountState&, SimReplyTo&);
    struct Offer {
        QString account, from, fileName;
        QByteArray data;
    };
    struct Upload {
        QString account, to, fileName;
        qint64 length = 0;
    };
    struct Invite {
        QString account, room, from;
    };
    struct Room {
        SimRoom def;
        QSet<QString> joined; // own account keys
    };

    // Transport.
    void onNewConnection();
    void onFrame(SimConnection* connection, const SimFrame& frame);
    void onHttpRequest(SimConnection* connection, const SimHttpRequest& request);
    void answerTile(SimConnection* connection, const SimHttpRequest& request, const QByteArray& path);
    void onConnectionClosed(SimConnection* connection);
    void dispatch(SimCall call, SimReplyTo to);
    void answer(SimReplyTo to, int code, const QString& xml,
                const QList<QPair<QByteArray, QByteArray>>& extra = {});
    // An answer whose body is the UTF-8 pieces in order: a backlog goes out without being joined.
    void answerPieces(SimReplyTo to, int code, const QList<QByteArray>& pieces,
                      const QList<QPair<QByteArray, QByteArray>>& extra);
    QByteArray encodeAnswer(const SimReplyTo& to, int code, const QString& xml,
                            const QList<QPair<QByteArray, QByteArray>>& extra) const;
    // bodyFault: GarbageBody, WrongKey or CutBody spoil the body; any other action leaves it.
    QByteArray encodeAnswer(const SimReplyTo& to, int code, const QList<QByteArray>& pieces,
                            const QList<QPair<QByteArray, QByteArray>>& extra,
                            SimFault::Action bodyFault = SimFault::Action::Drop) const;
    std::optional<SimFault> takeFault(const SimCall& call);
    SimConnection* socketOf(const QString& token) const;

    // Sessions and the listen poll.
    SimSession* session(const QString& token);
    SimSession& createSession(const SimCall& call);
    void bind(SimSession& session, SimConnection* connection);
    void armExpiry(SimSession& session);
    void removeSession(const QString& token);
    void handleListen(const SimCall& call, SimSession& session, SimReplyTo to);
    void deliver(SimSession& session);
    int queue(SimSession& session, const QString& xml);
    int queueFor(const SimAccountState& account, const QString& xml);

    // The simulated services.
    SimAccountState* findAccount(const QString& key);
    SimAccountState* signedOnIn(SimSession* session, const QString& key);
    SimAccountState* peerAccount(const SimAccountState& owner, const QString& user);
    void signOnAccount(SimSession& session, SimAccountState& account, const QString& mode,
                       const QString& message);
    void signOffAccount(SimAccountState& account);
    void welcome(SimSession& session, SimAccountState& account);
    void scheduleScripts(const SimAccountState& account);
    void announce(const SimAccountState& account);
    SimXml::Contact contactXml(SimAccountState& owner, const SimContact& contact);
    void routeMessage(SimAccountState& from, const QString& to, const QString& room, const QString& body);
    void roomMessage(SimAccountState& from, const QString& room, const QString& body);
    QString roomMessageEcho(const SimAccountState& from, const Room& room);
    Room& roomFor(const QString& account, const QString& name);
    QString storeLinkFile(SimReceivedFile file);
    // A file-channel fault on the call, taken off the answer.
    static std::optional<SimFault::Action> takeFileFault(SimReplyTo& to);
    QString nextId(const QString& prefix);

    // The call catalogue (RelaySimCalls.cpp).
    static const QHash<QString, Handler>& handlers();
    static const QHash<QString, AccountHandler>& accountHandlers();
    static bool isSessionless(const QString& call);
    Reply callSignOn(const SimCall& call, SimSession* session, SimReplyTo& to);
    Reply callPing(const SimCall& call, SimSession* session, SimReplyTo& to);
    Reply callSetStatus(const SimCall& call, SimSession* session, SimReplyTo& to);
    Reply callAddContact(const SimCall& call, SimSession& session, SimAccountState& account, SimReplyTo& to);
    Reply callEditContact(const SimCall& call, SimSession& session, SimAccountState& account, SimReplyTo& to);
    Reply callRemoveContact(const SimCall& call, SimSession& session, SimAccountState& account,
                            SimReplyTo& to);
    Reply callBlockContact(const SimCall& call, SimSession& session, SimAccountState& account,
                           SimReplyTo& to);
    Reply callAcceptContact(const SimCall& call, SimSession& session, SimAccountState& account,
                            SimReplyTo& to);
    Reply callDenyContact(const SimCall& call, SimSession& session, SimAccountState& account, SimReplyTo& to);
    Reply callSetProperty(const SimCall& call, SimSession& session, SimAccountState& account, SimReplyTo& to);
    Reply callRequestBuddyIcon(const SimCall& call, SimSession& session, SimAccountState& account,
                               SimReplyTo& to);
    Reply callSetBuddyIcon(const SimCall& call, SimSession& session, SimAccountState& account,
                           SimReplyTo& to);
    Reply callJoinChat(const SimCall& call, SimSession& session, SimAccountState& account, SimReplyTo& to);
    Reply callStartChat(const SimCall& call, SimSession& session, SimAccountState& account, SimReplyTo& to);
    Reply callInviteChat(const SimCall& call, SimSession& session, SimAccountState& account, SimReplyTo& to);
    Reply callLeaveChat(const SimCall& call, SimSession& session, SimAccountState& account, SimReplyTo& to);
    Reply callAcceptChat(const SimCall& call, SimSession& session, SimAccountState& account, SimReplyTo& to);
    Reply callDenyChat(const SimCall& call, SimSession* session, SimReplyTo& to);
    Reply callStartThread(const SimCall& call, SimSession& session, SimAccountState& account, SimReplyTo& to);
    Reply callGetThreadUsers(const SimCall& call, SimSession& session, SimAccountState& account,
                             SimReplyTo& to);
    Reply callCreateUser(const SimCall& call, SimSession* session, SimReplyTo& to);
    Reply callVerifyCredentials(const SimCall& call, SimSession* session, SimReplyTo& to);
    Reply callSendMessage(const SimCall& call, SimSession& session, SimAccountState& account, SimReplyTo& to);
    Reply callRequestSendFile(const SimCall& call, SimSession& session, SimAccountState& account,
                              SimReplyTo& to);
    Reply callDenyFileTransfer(const SimCall& call, SimSession* session, SimReplyTo& to);
    Reply callDeattach(const SimCall& call, SimSession* session, SimReplyTo& to);
    Reply callDisconnect(const SimCall& call, SimSession* session, SimReplyTo& to);
    Reply callSendFile(const SimCall& call, SimSession& session, SimAccountState& account, SimReplyTo& to);
    Reply callReceiveFile(const SimCall& call, SimSession& session, SimAccountState& account, SimReplyTo& to);

    static constexpr qsizetype kKeptCalls = 20000;

    QTcpServer m_server;
    QHostAddress m_address = QHostAddress(QHostAddress::LocalHost);
    quint16 m_port = 0;
    QString m_error;
    SimCipher m_cipher;
    SimScenario m_scenario;
    int m_heartbeatMs = 90000;
    int m_sessionExpiryMs = -1;
    double m_timeScale = 1.0;
    qint64 m_clockOffsetMs = 0;
    bool m_compress = true;
    bool m_plainAnswers = false;

    quint64 m_nextConnectionId = 1;
    QHash<quint64, QPointer<SimConnection>> m_connections;
    std::map<QString, std::unique_ptr<SimSession>> m_sessions;
    QString m_lastToken;
    QMap<QString, SimAccountState> m_accounts;
    QList<Room> m_rooms;
    QList<SimThread> m_threads;
    QHash<QString, Offer> m_offers;
    QHash<QString, Upload> m_uploads;
    QHash<QString, Invite> m_invites;
    QSet<QString> m_seenMessageIds;
    QHash<QString, SimReceivedFile> m_linkFiles; // by id, served at /files/<id>/<name>
    SimPictures m_pictures;
    SimGeocoder m_geocoder;
    SimPages m_pages;
    SimStaticFolders m_staticFolders;
    SimFacebook m_facebook;
    QList<SimFault> m_faults;
    QList<SimCall> m_calls;
    QList<SimDelivery> m_deliveries;
    QList<SimReceivedFile> m_files;
    int m_tileRequests = 0;
    quint64 m_idCounter = 0;
    qint64 m_nextUserId = 5000;
};

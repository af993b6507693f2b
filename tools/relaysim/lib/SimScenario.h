#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// One scripted happening on an account, "after" seconds after the account signed on.
struct SimEvent {
    enum class Kind {
        Message,        // from, text, room or thread optional
        Presence,       // from (a contact), mode, status
        ContactRequest, // from, text
        RemoveRequest,  // from
        ContactRemoved, // from
        FileOffer,      // from, name, data, text (the offer's message)
        FileLink,       // from, name, data: a file sent as a link
        RoomInvite,     // from, room, text
        System,         // from, text
        Info,           // name, value
        Property,       // name, value
        Icon,           // from (empty: the account itself), data
        Raw,            // xml, queued as it is
        EndSession,     // text
        Disconnect,     // text: the service drops the account with an error
    };
    Kind kind = Kind::Message;
    double after = 0;
    QString from{};
    QString text{};
    QString room{};
    QString thread{};
    QString name{};
    QString value{};
    QString mode{};
    QString status{};
    QString xml{};
    QByteArray data{};

    static std::optional<Kind> kindFromName(const QString& name);
};

// A roster entry; its behaviour makes it a scripted peer.
struct SimContact {
    QString user{};
    QString nickname{};
    QStringList groups{};
    QString mode = QStringLiteral("offline"); // presence of a peer that is not itself a scenario account
    QString status{};
    QString resource = QStringLiteral("mobile");
    int priority = 0;
    QByteArray icon{};
    bool blocked = false;
    QString subscription = QStringLiteral("both");
    QString pending{};
    bool pelluneUser = false;
    QList<QPair<QString, QString>> extended{};

    bool echo = false;
    QString echoPrefix{};
    int echoDelayMs = 300;
    QString fileOffers = QStringLiteral("accept"); // accept, deny or ignore an offered file
    QList<SimEvent> script{};                      // "from" defaults to this contact
};

struct SimAccount {
    QString service{}; // short identifier: "aim", "gtalk", "jabber", "msn", "yahoo", "fbim", "hoxa", ...
    QString user{};
    QString password{};
    QByteArray icon{};
    QList<SimContact> contacts{};
    QList<SimEvent> events{};
    QList<QPair<QString, QString>> properties{}; // sent as "ap" after sign-on
    qint64 userId = 0;                           // thread service ids
    qint64 credId = 0;
    bool verified = true;

    QString key() const { return service + QLatin1Char(':') + user.toLower(); }
};

struct SimRoom {
    QString account{}; // own account key
    QString name{};
    QStringList members{};
    QString password{};
    bool echo = false; // the first member repeats what is said in the room
};

struct SimThread {
    QString account{}; // thread service account key
    QString id{};
    QString subject{};
    QString membershipId{};
    QString uniqueName{};
    QStringList members{};
};

// What the simulator knows at start: accounts with rosters and scripts, rooms, threads.
struct SimScenario {
    QByteArray key{};        // cipher key; empty for the build's key
    bool openSignOn = false; // unknown accounts sign on with any password and an empty roster
    QString verificationCode = QStringLiteral("1234");
    int heartbeatSeconds = 0;      // 0 keeps the simulator's setting
    int sessionTimeoutSeconds = 0; // when the client names none; 0 keeps the default
    QList<SimAccount> accounts{};
    QList<SimRoom> rooms{};
    QList<SimThread> threads{};

    // JSON (see tools/relaysim/README.md); relative file names are taken from baseDir.
    static std::optional<SimScenario> fromJson(const QByteArray& json, QString* error,
                                               const QString& baseDir = {});
    static std::optional<SimScenario> fromFile(const QString& path, QString* error);
};

#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Builders of the relay's answer and callback XML, exactly as the client's parser reads them:
// elements that carry text always get an explicit end tag, attribute-only ones ("bi", "ri") are
// self-closing, and envelopes hold no whitespace. Also used to write parser fixtures.
class SimXml {
public:
    static QString escape(const QString& text);

    // Envelopes.
    static QString success();                       // <body callResult="success"></body>
    static QString failure(const QString& message); // callResult="error" with "msg"
    static QString body(const QString& inner);      // success envelope around children or text
    static QString batch(const QStringList& elements);

    // Callback elements.
    struct Resource {
        QString name{};
        QString mode = QStringLiteral("available");
        QString status{};
        int priority = 0;
    };
    struct Contact {
        QString account{};
        QString user{};
        QString nickname{};
        bool online = false;
        bool blocked = false;
        QString subscription{};
        QString pending{};
        bool pelluneUser = false;
        QList<QPair<QString, QString>> extended{}; // written as "x_" attributes
        QList<Resource> resources{};
        QStringList groups{};
    };
    static QString contact(const Contact& c);

    struct Message {
        QString account{};
        QString from{}; // user name, optionally "/" and a resource
        QString text{};
        QString room{};
        QString threadId{};
        QString msgId{};
        qint64 ts = 0;
        bool self = false;
        bool offline = false;
        bool autoReply = false;
        QString errorCode{};
        QString errorMessage{};
        QString fileUrl{}; // a file sent as a link
        QString fileName{};
        qint64 fileLength = -1;
    };
    static QString message(const Message& m);

    static QString disconnected(const QString& account, bool isError, const QString& text);
    static QString buddyIcon(const QString& account, const QString& contact, const QString& hash,
                             const QString& dataBase64);
    // type: "removed", "addreq" or "removereq"
    static QString contactEvent(const QString& account, const QString& contact, const QString& type,
                                const QString& message);
    static QString fileOffer(const QString& account, const QString& from, const QString& token,
                             const QString& fileName, qint64 size, const QString& message);
    static QString accountProperty(const QString& account, const QString& name, const QString& value);
    static QString endSession(const QString& text);
    static QString systemMessage(const QString& msgId, const QString& from, qint64 ts, const QString& text);
    static QString info(const QString& name, const QString& value);
    static QString accountStatus(const QString& account, const QString& mode, const QString& message);
    static QString roomInvite(const QString& account, const QString& room, const QString& from,
                              const QString& token, const QString& message);
    // type: "a" added, "r" removed, "e" ended, "j" joined; members are written only for "a" and "r".
    static QString roomEvent(const QString& account, const QString& room, const QString& type, qint64 ts,
                             const QStringList& members = {});
    static QString threadInfo(const QString& account, const QString& threadId, const QString& membershipId,
                              const QString& subject, const QString& uniqueName);
    // type: "a", "r", "e", "j", "c" closed, "l" member list; members only for "a", "r" and "l".
    static QString threadEvent(const QString& account, const QString& threadId, const QString& type,
                               qint64 ts, const QStringList& members = {});

    // Any other element ("ir", or a tag the parser does not know), with an explicit end tag.
    static QString element(const QString& name, const QList<QPair<QString, QString>>& attributes,
                           const QString& text = {});

    // Children of particular answers.
    static QString sessionToken(const QString& token, const QString& directUrl, const QString& socketUrl,
                                int startingStanzaId, qint64 timestamp);
    static QString loginAccount(const QString& key, bool isError, const QString& message);
    static QString setIcon(const QString& response, const QString& hash);
    static QString transfer(const QString& response, const QString& token);
    static QString url(const QString& address);
    static QString userCreation(qint64 userId, qint64 credId, bool verified);
    static QString threadMembers(const QStringList& members);

private:
    class Element;
    static QString memberEvent(const QString& name, const QString& idName, const QString& account,
                               const QString& id, const QString& type, qint64 ts, const QStringList& members,
                               bool listed);
};

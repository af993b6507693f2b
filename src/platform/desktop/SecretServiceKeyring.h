#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVariantList>

// The user's keyring through the Secret Service (org.freedesktop.secrets on the session bus),
// items going into the default collection. Unlike the other desktop services its calls wait for
// the answer, a few seconds at most: the archives are read and written in one go, and the keyring
// is always another process. A locked keyring is not prompted for (that would hold the archive
// half written): it answers Locked. Secrets travel in a "plain" session on the user's own bus.
class SecretServiceKeyring {
public:
    using Attributes = QMap<QString, QString>;
    enum class Answer {
        Done,
        NotFound,
        // No keyring runs (or it stopped answering).
        Unavailable,
        Locked,
        // The keyring answered with an error (no collection to keep items in, a refused prompt).
        Refused,
    };

    SecretServiceKeyring();
    explicit SecretServiceKeyring(const QDBusConnection& bus);

    // Whether a keyring answers now and can take secrets without asking the user.
    bool isAvailable();
    // Replaces the item with these attributes.
    Answer store(const QString& label, const Attributes& attributes, const QString& secret);
    Answer lookup(const Attributes& attributes, QString* secret);
    // NotFound when there was none.
    Answer remove(const Attributes& attributes);

    static constexpr int kCallTimeoutMs = 5000;

private:
    struct Reply {
        Answer answer = Answer::Unavailable;
        QDBusMessage message;
    };
    Reply call(const QString& path, const QString& interface, const QString& method,
               const QVariantList& args);
    Answer openSession();
    // The unlocked items with the attributes; NotFound or Locked when there is none.
    Answer search(const Attributes& attributes, QStringList* unlocked, bool* anyLocked);
    void logOnce(const QString& text);

    QDBusConnection bus_;
    QString session_;
    // After the service went away or stopped answering, no call waits again in this run.
    bool gone_ = false;
    // What the keyring holds as this client last stored or read it, by attributes: a save that
    // changes nothing makes no call.
    QHash<QString, QString> known_;
    QString lastLogged_;
};

#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Which own accounts' rosters the contacts archive holds, and of which session. The relay sends
// an account's roster once, after its sign-on, and never again what the client acknowledged: a
// start that re-attaches a session with an account not named here signs that account on again
// in it, for its roster (or for the account itself, when the session never had it). Main thread
// only.
class SavedRosters {
public:
    // What a contacts save holds: the rosters that were in when it began, of that session.
    struct Held {
        QString token;
        QSet<QString> accounts;
    };

    // The sign-on of the account in the session was answered: its roster follows.
    void accountSignedOn(const QString& token, const QString& accountKey);
    // A callback batch of the session is handled and its contacts are in the registry: the rosters
    // of the accounts signed on before it came with it.
    void batchApplied(const QString& token);
    // The account went offline; a roster it gets later comes with a new sign-on.
    void accountGone(const QString& accountKey);

    // For a contacts save that begins now.
    Held heldNow() const;
    // That save is on disk; answers whether the saved rosters changed.
    bool saved(const Held& held);
    // The accounts whose roster of the session the archive holds; none for another session.
    QStringList savedFor(const QString& token) const;
    bool isSaved(const QString& token, const QString& accountKey) const;
    // At start, from the saved session, once the contacts archive was read whole.
    void restore(const QString& token, const QStringList& accountKeys);

private:
    // Another session starts: nothing of the one before is in it.
    void follow(const QString& token);

    QString token_;
    QSet<QString> awaited_;
    QSet<QString> arrived_;
    QString savedToken_;
    QSet<QString> saved_;
};

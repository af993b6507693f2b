#pragma once

#include "platform/core/ArchiveValue.h"
#include "platform/core/Lifetime.h"
#include "shell/FileAlerts.h"
#include "shell/SavedRosters.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class BuddyAccount;
class ConnectionState;
class Timer;

// The profile's keyed archives in the documents folder: the accounts, the contacts and what
// hangs on them (favourites, pounces, bookmarked rooms, collapsed groups, open invitations, the
// last chat) and the session's position. Reads them into the registry, writes them back a few
// seconds after any change the registry announces, keeps the keyring in step with the passwords
// the archives name, and never writes over a file it could not read. Main thread only.

class ProfileArchives {
public:
    // What the archives save but do not keep: the key of the chat on screen and the session.
    struct Sources {
        std::function<QStringList()> visibleChatKey;
        std::function<const ConnectionState*()> connectionState;
    };

    // How long after a change the accounts and contacts are saved; process-wide, so that tests
    // can shorten it. A value not above 0 restores the default.
    static constexpr double kSaveDelay = 3.0;
    static void setSaveDelay(double seconds);
    static double saveDelay();
    // The stanza position and heartbeat are written at most this often.
    static constexpr double kConnectionStateSaveInterval = 2.0;
    // A draft being typed is written at most this often.
    static constexpr double kLastChatSaveInterval = 1.0;

    explicit ProfileArchives(Sources sources = {});
    ~ProfileArchives();
    ProfileArchives(const ProfileArchives&) = delete;
    ProfileArchives& operator=(const ProfileArchives&) = delete;

    // Tells the user of files that may not be read, from now on.
    void start();

    static QString path(const QString& name);
    // Writes the archive atomically, readable by the owner only; false when it could not, or
    // when the file there could not be read and is kept in place.
    bool saveToArchive(const QString& name, const ArchiveValue& rootObject);
    // Nothing for a missing file. A file that cannot be read is set aside and reads as nothing.
    std::optional<ArchiveValue> loadFromArchive(const QString& name);

    // Reading

    void loadUserAccounts();
    bool userAccountsLoaded() const { return userAcctsLoadedFromPersistence_; }
    // The contacts and everything that names them, into the registry.
    void loadBuddyAccounts();
    // The same across run-loop turns, each working at most kLoadSlice, so a large roster does
    // not hold the window; `done` runs once everything is in.
    static constexpr std::chrono::milliseconds kLoadSlice{20};
    void loadBuddyAccounts(std::function<void()> done);
    void loadPounces();
    // The last chat as saved (contact key, room, input text), read once.
    const QStringList& lastChat();
    // The saved session, with the rosters the contacts archive holds of it.
    std::shared_ptr<ConnectionState> loadConnectionState();
    // The contacts archive was there but could not be read: it holds no roster.
    bool contactsLost() const { return contactsLost_; }
    // Which rosters the contacts archive holds; the session's events keep it in step.
    SavedRosters& rosters() { return rosters_; }
    const SavedRosters& rosters() const { return rosters_; }

    // Writing

    // The contacts of a save are encoded this long a run-loop turn, then their file is written
    // at once.
    static constexpr std::chrono::milliseconds kSaveSlice{20};

    void queueSave();
    // A save of accounts and contacts is scheduled or under way.
    bool isSavePending() const;
    // A save from the timer: its contacts are encoded across run-loop turns; a change meanwhile
    // makes another save follow.
    void checkSave(Timer* timer);
    // Everything at once, a save under way included. What could not be written stays to be saved
    // with the next change or at quit.
    void save();
    // Nothing waits to be saved.
    void clearDirty() { dirty_ = false; }
    // False when nothing was written.
    bool saveUserAccounts();
    // False when a file could not be written. A save under way ends here.
    bool saveBuddyAccounts();
    void saveConnectionState();
    // A new session (token, host or port) is written at once, the stanza position and heartbeat
    // at most every kConnectionStateSaveInterval seconds.
    void saveConnectionStateSoon();
    // The chat on screen and its draft: written kLastChatSaveInterval seconds after the first
    // change, or at once (a sent message's text never comes back as a draft). Nothing before the
    // contacts were read.
    void saveLastChatSoon();
    bool saveLastChat();

private:
    class ContactsSave;
    struct BuddiesLoad;
    void loadBuddiesSlice();
    // The steps before and after the contacts archive itself, and what its root gives.
    void beginBuddiesLoad();
    QList<std::shared_ptr<BuddyAccount>> takeContacts(const std::optional<ArchiveValue>& buddies);
    void endBuddiesLoad(qsizetype contacts);
    void logStep(const QString& text, qsizetype count);
    // An archive that could not be read nor set aside: never written over.
    void keptUnread(const QString& name);
    // Writes the file with write (given its path) unless it could not be read; tells the user.
    bool writeArchive(const QString& name, const std::function<bool(const QString& path)>& write);
    void saveSlice();
    // The contacts of the save under way written: false when they could not be.
    bool writeContacts(ContactsSave& save);
    // The archives naming contacts, but not the contacts archive itself.
    bool saveContactLists();
    QStringList lastChatOnScreen() const;
    bool writeLastChat();
    // The saved-file step of saveBuddyAccounts: timed and logged as success or failure.
    bool saveTimed(const QString& name, const ArchiveValue& root, const QString& what, int count);
    static void logSave(bool saved, const QString& what, const QString& time, int count);
    bool saveBookmarks();
    // The contacts of a save are on disk with these rosters.
    void rostersSaved(const SavedRosters::Held& held);
    // Keyring items by their attributes' text, as an archive's records name them.
    using KeyringItems = QHash<QString, QMap<QString, QString>>;
    // After an archive is written: what its older version had in the keyring and this one no
    // longer names (an account deleted or renamed, a bookmark removed) leaves the keyring.
    static void forgetKeyringItems(KeyringItems& kept, KeyringItems now, bool someUnread);

    Sources sources_;
    bool buddiesLoadedFromPersistence_ = false;
    bool contactsLost_ = false;
    bool contactsRead_ = false;
    SavedRosters rosters_;
    bool userAcctsLoadedFromPersistence_ = false;
    std::optional<QStringList> lastChat_;
    bool dirty_ = false;
    // What the archives read into the registry is no change to save.
    bool reading_ = false;
    std::weak_ptr<Timer> saveTimer_;
    // The contacts' save under way and its next turn.
    std::unique_ptr<ContactsSave> contactsSave_;
    std::weak_ptr<Timer> sliceTimer_;
    // The last chat as last written, and the write waiting for the interval.
    std::optional<QStringList> savedLastChat_;
    std::weak_ptr<Timer> saveLastChatTimer_;
    // The session last written to "pelluneIMNetwork" ("token host:port"), when the last write
    // was, and the write waiting for the interval to pass.
    QString savedSession_;
    QDateTime savedSessionAt_;
    std::weak_ptr<Timer> saveSessionTimer_;
    // Archives that could not be read and could not be set aside: never written over.
    QSet<QString> unreadableArchives_;
    // The contacts' reading under way across turns, and its clock for the log's step times.
    std::unique_ptr<BuddiesLoad> buddiesLoad_;
    bool buddiesExisted_ = false;
    QElapsedTimer buddiesTimer_;
    // The keyring items the accounts and the bookmarks archives as last read or written name.
    KeyringItems accountKeyringItems_;
    KeyringItems roomKeyringItems_;
    FileAlerts fileAlerts_;
    Lifetime lifetime_;
};

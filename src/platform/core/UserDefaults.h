#pragma once

#include "platform/core/Lifetime.h"
#include "platform/core/Notice.h"

#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Posted on the main thread, at most once a run-loop turn, after the user defaults changed;
// the object is the UserDefaults.
inline constexpr Notice<> UserDefaultsDidChangeNotification("NSUserDefaultsDidChangeNotification");

// The per-user settings store: a JSON file in the settings folder that keeps booleans, numbers,
// texts and lists or maps of them. It is read on first use; changes are written (atomically) on
// the next run-loop turn, by synchronize(), and when the application quits. A damaged file is set
// aside and the store starts empty.
//
// Reads follow the platform's rules: a boolean or number asked for as text is rendered as text, a
// text asked for as a boolean or number is read from its start (TextValue). Every change posts
// UserDefaultsDidChangeNotification, coalesced to once a run-loop turn.
class UserDefaults {
public:
    static UserDefaults& standardUserDefaults();
    // Writes what is pending and forgets the shared store; the next use reads the file again.
    static void resetStandardUserDefaults();
    // The file behind the shared store.
    static QString standardFilePath();

    explicit UserDefaults(QString filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const QString& filePath() const { return filePath_; }

    // Invalid when absent. Numbers come back as qlonglong or double.
    QVariant objectForKey(const QString& key) const;
    // A stored text, or a boolean ("1"/"0") or number rendered as text; a null text otherwise.
    QString stringForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    // Numbers truncated towards zero; texts by their leading integer; 0 otherwise.
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;

    // Takes booleans, integers, finite doubles, texts, and lists and maps of them; an invalid
    // value removes the key; other types are refused (logged).
    void setObject(const QVariant& value, const QString& key);
    void setBool(bool value, const QString& key);
    void setInteger(qint64 value, const QString& key);
    void setDouble(double value, const QString& key);
    void setString(const QString& value, const QString& key);
    void removeObjectForKey(const QString& key);
    QVariantMap dictionaryRepresentation() const;

    // Writes pending changes now; answers whether the file holds them.
    bool synchronize();

    // Lets a test bench note the shared store and its file and put them back (made once, at start).
    static bool trackStandard();

private:
    // What the store holds, in memory, for a test bench to put back.
    struct Kept {
        QVariantMap values;
        bool loaded = false;
        bool writable = true;
        bool dirty = false;
    };
    Kept keep() const;
    void putBack(const Kept& kept);

    void loadLocked() const;
    bool writeLocked();
    void changed();
    void postChange();

    QString filePath_;
    mutable QMutex mutex_;
    mutable bool loaded_ = false;
    mutable bool writable_ = true;
    mutable QVariantMap values_;
    bool dirty_ = false;
    Lifetime lifetime_;
};

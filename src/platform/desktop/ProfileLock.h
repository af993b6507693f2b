#pragma once

#include <QString>
#include <QtGlobal>

// A profile (its documents folder) is used by one client at a time, whatever runtime folder each
// start comes from: the client holds an advisory lock on a file in the folder itself while it
// runs. The kernel lets go of it when the process ends, however it ends, so a crash leaves
// nothing stale behind. The file names the holder, so that a later start can hand its launch to
// it, or say who has the profile.
class ProfileLock {
public:
    static QString fileName() { return QStringLiteral("pellune.lock"); }

    enum class State {
        None,     // not asked yet
        Held,     // this process holds the profile
        InUse,    // another process holds it: see holder()
        Unlocked, // no lock could be had (see why()); the start goes on without it
    };
    // Who holds the profile, as its lock file says.
    struct Holder {
        qint64 processId = 0;
        QString host;
        // Its one-client socket; empty when it listens on none.
        QString socketPath;
        // The holder runs on this machine (so its socket may be reached).
        bool isOnThisHost() const;
        // "process 4242 on host box", for messages.
        QString describe() const;
    };

    explicit ProfileLock(const QString& folder);
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

    // Takes the profile for this process, naming the socket later starts may hand over to. A
    // holder that is just starting is given a moment to write its name.
    State acquire(const QString& socketPath);
    State state() const { return state_; }
    const Holder& holder() const { return holder_; }
    QString why() const { return why_; }
    QString folder() const { return folder_; }
    QString path() const;

private:
    bool readHolder();

    QString folder_;
    int fd_ = -1;
    State state_ = State::None;
    Holder holder_;
    QString why_;
};

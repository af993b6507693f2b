#pragma once

#include <QDBusConnection>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A real gnome-keyring-daemon (its Secret Service only) on the program's private bus, keeping its
// keyrings in a folder of its own. Started unlocked with a test password its login keyring is the
// default collection; started without the password it has no collection to keep items in.
namespace desktoptest {

class KeyringDaemon {
public:
    enum class Start { Unlocked, WithoutCollection };

    KeyringDaemon();
    ~KeyringDaemon();
    KeyringDaemon(const KeyringDaemon&) = delete;
    KeyringDaemon& operator=(const KeyringDaemon&) = delete;

    // Empty when the program is there; else the reason a test skips.
    static QString missingReason();

    // Starts it on the private bus and waits until it serves (a test failure when it does not).
    // Started again after stop() it finds the keyrings it kept.
    bool start(Start how = Start::Unlocked);
    void stop();

    // The default collection locked, as a screen lock or the user does it.
    bool lockDefaultCollection();
    // The labels of the items with these attributes, locked ones too (checked apart from the
    // client's own keyring code).
    QStringList labelsOf(const QMap<QString, QString>& attributes);

private:
    QDBusConnection bus_;
    QTemporaryDir folder_;
    std::unique_ptr<QProcess> daemon_;
};

} // namespace desktoptest

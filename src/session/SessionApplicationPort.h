#pragma once

#include <QByteArray>

#include <memory>

// What the session needs to know of the application above it; the application delegate
// implements it and installs it at start-up. Without one the application counts as running in
// the foreground with no push device token.
class SessionApplicationPort {
public:
    virtual ~SessionApplicationPort() = default;

    // Terminating or going to the background: no new listen call goes out.
    virtual bool isTerminating() const = 0;
    // The push device token the application registered, empty when there is none.
    virtual QByteArray deviceToken() const = 0;
    // The machine is asleep or going to sleep: connection errors then count only once.
    virtual bool isInBackgroundState() const { return false; }

    static void install(std::shared_ptr<SessionApplicationPort> port);
    static SessionApplicationPort* current();

    static bool applicationIsTerminating();
    static QByteArray applicationDeviceToken();
    static bool applicationIsInBackground();
};

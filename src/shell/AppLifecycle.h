#pragma once

#include "platform/core/Lifetime.h"
#include "shell/ApplicationObjectPort.h"

#include <QVariantMap>

#include <functional>
#include <memory>

class Server;
class UserAccount;

// The edges of the application's life: going to sleep (the send queue drained in a background
// task, the result told in notifications, the session detached), waking (the connection
// checked) and quitting (log out or detach, save, close the store). Main thread only.
class AppLifecycle {
public:
    // The waits at the edges of the application's life, in seconds; process-wide, so that tests
    // can shorten them. A value not above 0 restores its default.
    struct Timings {
        double drainStep = 1.0;       // between looks at the send queue while going to sleep
        double resultWait = 2.0;      // after the result notification, before the detach
        double detachWait = 0.5;      // for the detach or log-out call to leave
        double connectionCheck = 0.3; // after waking, before the connection check
        double pounceRemoval = 0.6;   // after a pounce push opened its chat
    };
    static void setTimings(const Timings& timings);
    static const Timings& currentTimings();

    // What the edges act on and keep: the session (none before it starts), the badge number,
    // the save of the profile and the model's side of an account signed off.
    struct Hooks {
        std::function<Server*()> server;
        std::function<int()> badgeNumber;
        std::function<void()> saveState;
        std::function<void(const std::shared_ptr<UserAccount>&)> accountDisconnected;
    };

    explicit AppLifecycle(Hooks hooks = {});
    ~AppLifecycle();
    AppLifecycle(const AppLifecycle&) = delete;
    AppLifecycle& operator=(const AppLifecycle&) = delete;

    // Going to sleep: what is pending is sent in a background task, else the session detaches
    // at once.
    void applicationDidEnterBackground();
    void runBackgroundTask();
    void backgroundTaskExpired();
    void disconnectServerOnBackground();
    void applicationDidBecomeActive();
    void checkServerConnection();
    // The connection check after the seconds, once however often asked meanwhile.
    void checkServerConnectionSoon(double seconds);
    // Logs out or detaches, saves and closes the store; the application quits after it.
    void applicationWillTerminate();
    void endBackgroundTask();

    bool isActive() const { return active_; }
    void setActive(bool active) { active_ = active; }
    bool isTerminating() const { return terminating_; }
    // Once applicationWillTerminate ran; unlike isTerminating, waking does not clear it.
    bool hasQuit() const { return quit_; }
    ApplicationObjectPort::TaskId backgroundTask() const { return backgroundTask_; }
    // A message came in from the sender ("f" and "r"): while a background task runs, the
    // notification of what came in opens its chat.
    void noteIncomingWhileAsleep(const QVariantMap& sender);

private:
    Server* server() const;
    int badgeNumber() const;
    void sayUnsavedOnQuit(int unsaved);
    static void presentLocalNotification(const LocalNotification& notification);
    // Runs the main loop for the seconds, or until the condition holds.
    static void runLoopFor(double seconds, const std::function<bool()>& until = {});

    Hooks hooks_;
    bool active_ = false;
    bool terminating_ = false;
    bool quit_ = false;
    ApplicationObjectPort::TaskId backgroundTask_ = ApplicationObjectPort::kInvalidTask;
    // The sender of the last message that came in while going to sleep ("f" and "r").
    QVariantMap lastIncomingWhileAsleep_;
    Lifetime lifetime_;
};

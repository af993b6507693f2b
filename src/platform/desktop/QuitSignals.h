#pragma once

#include <QObject>

#include <csignal>
#include <functional>

class QSocketNotifier;

// The one way the application quits: the window's Quit (requestQuit), SIGTERM and SIGINT all end
// in the quit path, on the main loop, once. The signal handlers only write to a socket pair the
// loop watches, since nothing else is safe inside a handler. One instance at a time; it puts the
// earlier handlers back when it goes.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    using QuitPath = std::function<void()>;

    // Without a quit path the application's loop is told to quit.
    explicit QuitSignals(QuitPath quitPath = {}, QObject* parent = nullptr);
    ~QuitSignals() override;

    // Whether the signal handlers are in place (not when another instance holds them).
    bool isInstalled() const { return installed_; }
    void requestQuit();
    bool isQuitting() const { return quitting_; }

private:
    void onSignalReady();

    QuitPath quitPath_;
    bool installed_ = false;
    bool quitting_ = false;
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previousTerm_ {};
    struct sigaction previousInt_ {};
};

/*
 * Turns SIGTERM and SIGINT into an ordinary call on the event loop. onSignal() writes the signal
 * number as one byte into a socket pair, the notifier wakes onSignalReady(), and that drains the
 * pair and calls requestQuit(), where quitting_ lets only the first request through. The socket
 * pair and current are shared by the whole process, which is why a second instance installs
 * nothing.
 */
#include "platform/desktop/QuitSignals.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// [0] is written by the handlers, [1] read by the loop.
int signalPipe[2] = {-1, -1};
QuitSignals* current = nullptr;

void onSignal(int number)
{
    // The interrupted code may be about to read errno, which write() can change.
    const int saved = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
    errno = saved;
}
} // namespace

QuitSignals::QuitSignals(QuitPath quitPath, QObject* parent) : QObject(parent), quitPath_(std::move(quitPath))
{
    if (current != nullptr) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("quit signals are already handled elsewhere"));
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        platformLog(
            PlatformLogLevel::Error,
            QStringLiteral("no socket pair for quit signals (errno %1): SIGTERM and SIGINT end at once")
                .arg(errno));
        return;
    }
    notifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { onSignalReady(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm_);
    ::sigaction(SIGINT, &action, &previousInt_);
    current = this;
    installed_ = true;
}

QuitSignals::~QuitSignals()
{
    if (!installed_)
        return;
    ::sigaction(SIGTERM, &previousTerm_, nullptr);
    ::sigaction(SIGINT, &previousInt_, nullptr);
    // The earlier handlers are back by now, so onSignal() no longer writes to the pair being
    // closed; the notifier goes before the descriptor it watches.
    delete notifier_;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
    current = nullptr;
}

void QuitSignals::onSignalReady()
{
    guarded("quit signal", [&] {
        char bytes[16];
        ssize_t n = 0;
        // Both ends are non-blocking, so the loop ends once the pair is empty; several waiting
        // signals lead to one requestQuit().
        while ((n = ::read(signalPipe[1], bytes, sizeof bytes)) > 0) {
            for (ssize_t i = 0; i < n; ++i)
                platformLog(PlatformLogLevel::Info,
                            QStringLiteral("signal %1 received: quitting").arg(int(bytes[i])));
        }
        requestQuit();
    });
}

void QuitSignals::requestQuit()
{
    if (quitting_) {
        platformLog(PlatformLogLevel::Info, QStringLiteral("already quitting"));
        return;
    }
    // Set before the quit path runs, so a request made from within it returns early.
    quitting_ = true;
    if (quitPath_)
        guarded("quit path", quitPath_);
    else
        QCoreApplication::quit();
}

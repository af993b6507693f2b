/*
 * Carries the application through sleep, wake and quit. Going to sleep with an idle queue or no
 * session leads straight to the detach; pending work first gets a background task and a drain. The
 * drain spins the main loop while it waits, so expiry, waking and quitting can run in the middle
 * of it. It therefore keeps the id of its task and compares it with backgroundTask_ after its
 * waits, leaving once they differ. Detaching marks the application inactive and terminating,
 * waking reverses both, and quitting sets a flag that stays.
 */
#include "shell/AppLifecycle.h"

#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "model/ABPersonObject.h"
#include "model/DomainPort.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Tunable.h"
#include "session/LogCurrentException.h"
#include "session/SendMessageQueue.h"
#include "session/Server.h"
#include "shell/AlertUtils.h"
#include "shell/ApplicationObjectPort.h"
#include "store/SQL.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cstdio>

namespace {

const QString kCheckConnectionKey = QStringLiteral("checkServerConnection");

// One process-wide value, made on first use. The tracking call sits in the initializer of a
// static, so it runs once.
AppLifecycle::Timings& timings()
{
    static AppLifecycle::Timings value;
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(value);
    return value;
}

} // namespace

// Each wait is judged by itself: a drainStep of 0 with a resultWait of 5 gives 1.0 and 5. The
// brace list fills Timings by position, so it must follow the order of the fields there.
void AppLifecycle::setTimings(const Timings& value)
{
    const Timings defaults;
    const auto pick = [](double v, double d) { return v > 0 ? v : d; };
    timings() = {pick(value.drainStep, defaults.drainStep), pick(value.resultWait, defaults.resultWait),
                 pick(value.detachWait, defaults.detachWait),
                 pick(value.connectionCheck, defaults.connectionCheck),
                 pick(value.pounceRemoval, defaults.pounceRemoval)};
}

const AppLifecycle::Timings& AppLifecycle::currentTimings()
{
    return timings();
}

AppLifecycle::AppLifecycle(Hooks hooks) : hooks_(std::move(hooks)) {}

AppLifecycle::~AppLifecycle()
{
    // A task still held would keep the machine from sleeping.
    endBackgroundTask();
}

// Null when no hook is set or the hook has no session yet, so callers test it before use.
Server* AppLifecycle::server() const
{
    return hooks_.server ? hooks_.server() : nullptr;
}

int AppLifecycle::badgeNumber() const
{
    return hooks_.badgeNumber ? hooks_.badgeNumber() : 0;
}

// Kept only while a task is held. Each message overwrites the one before, so the last sender wins,
// and runBackgroundTask clears it when a drain starts.
void AppLifecycle::noteIncomingWhileAsleep(const QVariantMap& sender)
{
    if (backgroundTask_ != ApplicationObjectPort::kInvalidTask)
        lastIncomingWhileAsleep_ = sender;
}

// The fixed key is what marks repeated requests as the same one. The call is bound to lifetime_
// because the lambda uses this.
void AppLifecycle::checkServerConnectionSoon(double seconds)
{
    RunLoop::performLater(lifetime_, kCheckConnectionKey, seconds, [this] { checkServerConnection(); });
}

void AppLifecycle::runLoopFor(double seconds, const std::function<bool()>& until)
{
    if (!until) {
        RunLoop::runFor(seconds);
        return;
    }
    // The wait is cut into slices of at most 20 ms so that the condition is looked at often. With
    // 0.5 seconds the deadline is 500 ms away, and a condition that turns true after 30 ms is
    // noticed at about 40 ms. A condition that already holds returns without running the loop.
    const QDeadlineTimer deadline(qint64(seconds * 1000), Qt::PreciseTimer);
    while (!until() && !deadline.hasExpired())
        RunLoop::runUntil(QDeadlineTimer(std::min<qint64>(deadline.remainingTime(), 20), Qt::PreciseTimer));
}

void AppLifecycle::presentLocalNotification(const LocalNotification& notification)
{
    ApplicationObjectPort* application = ApplicationObjectPort::current();
    if (!application) {
        Log::info([&] {
            return QStringLiteral("notification (no application to show it): %1").arg(notification.alertBody);
        });
        return;
    }
    // Earlier notifications go first, so the newest one replaces them. A later text must therefore
    // repeat whatever the user should still see.
    application->cancelAllLocalNotifications();
    application->presentLocalNotificationNow(notification);
}

void AppLifecycle::endBackgroundTask()
{
    // The member is cleared before the application is told, so a second or nested call finds no
    // task and returns. A drain under way sees the change as the end of its task.
    const ApplicationObjectPort::TaskId task =
        std::exchange(backgroundTask_, ApplicationObjectPort::kInvalidTask);
    if (task == ApplicationObjectPort::kInvalidTask)
        return;
    if (ApplicationObjectPort* application = ApplicationObjectPort::current())
        application->endBackgroundTask(task);
}

// ---- going to sleep ----------------------------------------------------------------------------

void AppLifecycle::applicationDidEnterBackground()
{
    // Without a session there is no queue, which counts as nothing to send. Either pending
    // messages or running file transfers are enough to ask for a task.
    SendMessageQueue* queue = server() ? &server()->sendMessageQueue() : nullptr;
    if (queue == nullptr || (queue->pendingMessagesCount() == 0 && queue->inFlightFileTransferCount() == 0)) {
        disconnectServerOnBackground();
        return;
    }
    ApplicationObjectPort* application = ApplicationObjectPort::current();
    backgroundTask_ = application ? application->beginBackgroundTask([this] { backgroundTaskExpired(); })
                                  : ApplicationObjectPort::kInvalidTask;
    if (backgroundTask_ == ApplicationObjectPort::kInvalidTask) {
        // Without time to send, what is pending waits for the server's next session; the
        // session must not be left attached and unsaved while the machine sleeps.
        Log::error(QStringLiteral("no background task for the pending messages: detaching now"));
        disconnectServerOnBackground();
        return;
    }
    // Started from the main loop, not from here, so this handler returns before the drain begins
    // to spin the loop.
    RunLoop::performLater(lifetime_, 0, [this] { runBackgroundTask(); });
}

void AppLifecycle::runBackgroundTask()
{
    Log::error(QStringLiteral("entered background task"));
    // Copied because backgroundTask_ can change during the waits. If task 7 expires and task 8
    // begins, the drain of 7 sees 8 and knows that it is over.
    const ApplicationObjectPort::TaskId task = backgroundTask_;
    // Expired (the expiry told the user and detached) or ended elsewhere: nothing more is ours.
    const auto ended = [this, task] {
        return backgroundTask_ != task || task == ApplicationObjectPort::kInvalidTask;
    };
    // Without an application object this counts as awake, so the drain gives up after its first
    // step.
    const auto awake = [] {
        const ApplicationObjectPort* application = ApplicationObjectPort::current();
        return application == nullptr || !application->isInBackgroundState();
    };
    // Ends the task only while it is still this drain's own, so a newer task is left alone.
    const auto finish = [this, &ended] {
        Log::error(QStringLiteral("ended background task"));
        if (!ended())
            endBackgroundTask();
    };
    try {
        if (!server() || ended()) {
            finish();
            return;
        }
        SendMessageQueue& queue = server()->sendMessageQueue();
        // The counts at the start are kept because the queue is empty by the time the result is
        // told. Error counts are compared as differences: 4 before and 6 after means 2 errors in
        // this drain.
        const int badgeAtStart = badgeNumber();
        const int messagesAtStart = queue.pendingMessagesCount();
        const int transfersAtStart = queue.inFlightFileTransferCount();
        const int messageErrorsAtStart = queue.sendMessageErrorCount();
        const int transferErrorsAtStart = queue.fileTransferErrorCount();
        lastIncomingWhileAsleep_.clear();

        // Each round prods the queue, then lets the main loop run for one step so that sending can
        // progress. Work added meanwhile keeps the loop going. If the user comes back, the drain
        // ends without detaching, and the session stays up.
        while (queue.pendingMessagesCount() > 0 || queue.inFlightFileTransferCount() > 0) {
            queue.checkQueue();
            Log::error(QStringLiteral("running background task"));
            runLoopFor(timings().drainStep);
            if (ended() || awake()) {
                finish();
                return;
            }
        }

        LocalNotification result;
        if (Preferences::isSoundOnSend())
            result.soundName = QStringLiteral("%1_sent.caf").arg(Preferences::soundThemePrefix());
        const int messageErrors = queue.sendMessageErrorCount() - messageErrorsAtStart;
        const int transferErrors = queue.fileTransferErrorCount() - transferErrorsAtStart;
        QString text;
        // Any error hides the success count. With 3 messages pending and 1 error the text speaks
        // of 1 error; with none it speaks of 3 sent. Messages queued during the drain are not in
        // that number.
        if (messagesAtStart > 0)
            text = messageErrors > 0 ? localizedCount("notice.send.message.error", messageErrors, "Send Message Error", "Send Message Errors")
                                     : localizedCount("notice.message.sent", messagesAtStart, "Message Sent", "Messages Sent");
        if (transfersAtStart > 0) {
            if (!text.isEmpty())
                text += QLatin1Char('\n');
            text += transferErrors > 0
                        ? localizedCount("notice.file.transfer.error", transferErrors, "File Transfer Error",
                                         "File Transfer Errors")
                        : localizedCount("notice.file.transfer.completed", transfersAtStart,
                                         "File Transfer Completed", "File Transfers Completed");
        }
        const bool failures = messageErrors > 0 || transferErrors > 0;
        // Success is put into words only if the user asked for it, failure in every case. The
        // notification goes out even without a body, since it also carries the badge and the
        // sound.
        if (Preferences::isAlertOnBackgroundSend() || failures)
            result.alertBody = text;
        result.applicationIconBadgeNumber = badgeNumber();
        result.hasAction = failures;
        presentLocalNotification(result);

        // Leaves the session attached a little longer, so that messages still arriving can raise
        // the badge that is compared below.
        runLoopFor(timings().resultWait, [&] { return ended() || awake(); });
        if (ended() || awake()) {
            finish();
            return;
        }

        // A badge of 2 at the start and 5 now means 3 new messages. The send result is repeated in
        // front because this notification cancels the one that told it.
        const int badge = badgeNumber();
        if (badge != badgeAtStart) {
            LocalNotification incoming;
            incoming.soundName = Preferences::soundForBackgroundNotificationFor();
            incoming.alertBody =
                text + QLatin1Char('\n') +
                localizedCount("notice.new.incoming.message", badge - badgeAtStart, "New Incoming Message",
                               "New Incoming Messages");
            incoming.hasAction = true;
            incoming.applicationIconBadgeNumber = badge;
            incoming.userInfo = lastIncomingWhileAsleep_;
            presentLocalNotification(incoming);
        }
        disconnectServerOnBackground();
    } catch (...) {
        // The task is given back before the exception travels on, otherwise it would stay held.
        finish();
        throw;
    }
    finish();
}

// May run inside the drain's own wait. It tells what is still unsent, and the badge is raised by 1
// for that notice. With nothing left to send it detaches silently.
void AppLifecycle::backgroundTaskExpired()
{
    Log::error(QStringLiteral("background task expired"));
    SendMessageQueue* queue = server() ? &server()->sendMessageQueue() : nullptr;
    const int messages = queue ? queue->pendingMessagesCount() : 0;
    const int transfers = queue ? queue->inFlightFileTransferCount() : 0;
    if (messages > 0 || transfers > 0) {
        LocalNotification notice;
        QString text;
        if (messages > 0)
            text = localizedCount("notice.unable.to.send.message", messages, "Unable to send message",
                                  "Unable to send messages");
        if (transfers > 0) {
            if (!text.isEmpty())
                text += QLatin1Char('\n');
            text += localizedCount("notice.unable.to.complete.transfer", transfers, "Unable to complete transfer",
                                   "Unable to complete transfers");
        }
        notice.alertBody = text;
        notice.hasAction = true;
        notice.applicationIconBadgeNumber = badgeNumber() + 1;
        presentLocalNotification(notice);
    }
    // Ended first, so the drain this interrupts sees the task is no longer its own.
    endBackgroundTask();
    disconnectServerOnBackground();
}

// Marks the application as terminating although it may only be sleeping;
// applicationDidBecomeActive takes that back. The pause after the detach lets the request leave
// before the machine stops.
void AppLifecycle::disconnectServerOnBackground()
{
    active_ = false;
    Log::error(QStringLiteral("App will entered background inactive"));
    terminating_ = true;
    try {
        if (user().isOnlineForAnyAccountIncludingHoxa() && server()) {
            server()->deattachNetwork();
            runLoopFor(timings().detachWait);
        }
    } catch (...) {
        logCurrentException(QStringLiteral("enter background deattach error"));
    }
    // Outside the try block, so the state is saved even when the detach failed.
    if (hooks_.saveState)
        hooks_.saveState();
}

// ---- waking ------------------------------------------------------------------------------------

void AppLifecycle::applicationDidBecomeActive()
{
    terminating_ = false;
    active_ = true;
    Log::info(QStringLiteral("App did become active"));
    checkServerConnectionSoon(timings().connectionCheck);
}

// Does nothing unless logged in. A check that throws is logged and puts the server into its error
// state, so the exception does not reach the main loop.
void AppLifecycle::checkServerConnection()
{
    if (!server() || !server()->isLoggedIn())
        return;
    try {
        server()->checkConnection();
    } catch (...) {
        logCurrentException(QStringLiteral("check connection error"));
        server()->setInErrorState();
    }
}

// ---- quitting ----------------------------------------------------------------------------------

void AppLifecycle::applicationWillTerminate()
{
    terminating_ = true;
    quit_ = true;
    // A drain under way stops: once quitting, the loop it runs returns at once.
    endBackgroundTask();
    // Read once, so that the log-out here and the marking of accounts as offline further down
    // follow the same answer.
    const bool logoutOnExit = Preferences::isLogoutOnExit();
    try {
        const bool online = user().isOnlineForAnyAccountIncludingHoxa();
        if (server() && online && logoutOnExit) {
            Log::info(QStringLiteral("logging off all accounts on exit"));
            server()->logoutAllAccounts();
            // Waits for detachWait at most and stops as soon as the server reports that it is
            // logged out. The detach below has no such sign, so it takes its full wait.
            runLoopFor(timings().detachWait, [this] { return !server()->isLoggedIn(); });
            Log::info([&] {
                return QStringLiteral("final server state after logoff request: %1")
                    .arg(server()->isLoggedIn() ? 1 : 0);
            });
        } else if (server() && online) {
            server()->deattachNetwork();
            runLoopFor(timings().detachWait);
            Log::info([&] {
                return QStringLiteral("requested push email notification to : %1")
                    .arg(Preferences::pushEmailNotificationAddress());
            });
        }
    } catch (...) {
        logCurrentException(QStringLiteral("force shutdown error"));
    }
    // Saved offline, so the next launch signs nothing on by itself.
    if (logoutOnExit && hooks_.accountDisconnected) {
        for (const auto& account : user().allOnlineUserAccountsIncludingHoxa())
            hooks_.accountDisconnected(account);
    }
    // Comes after the accounts were signed off, because the saved state has to show them offline.
    if (hooks_.saveState)
        hooks_.saveState();
    AlertUtils::onApplicationShutdown();
    ABPersonObject::onApplicationShutdown();
    // The flush has to come before SQL::close, while the store can still take changes. If it
    // fails, the number left over is told to the user.
    if (!DomainPort::flush())
        sayUnsavedOnQuit(DomainPort::unsavedCount());
    SQL::close();
}

// The window is going: the log, the terminal and a desktop notification say what is lost.
void AppLifecycle::sayUnsavedOnQuit(int unsaved)
{
    const QString text =
        QStringLiteral("Pellune IM quit with %1 messages and changes not saved: they could not be written to "
                       "disk (is it full?).")
            .arg(QString::number(unsaved));
    // The log and the terminal come first because they work without an application object. The
    // notification goes straight to that object, so others on show are not cancelled.
    Log::error(text);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    if (ApplicationObjectPort* application = ApplicationObjectPort::current()) {
        LocalNotification notification;
        notification.alertBody = text;
        application->presentLocalNotificationNow(notification);
    }
}


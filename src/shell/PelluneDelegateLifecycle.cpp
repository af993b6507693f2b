// The edges of the application's life: going to sleep (the send queue drained in a background
// task, the result told in notifications, the session detached), waking (the connection
// checked), quitting (log out or detach, save, close), pushed payloads, activated notifications
// and launch URLs.
#include "shell/PelluneDelegate.h"

#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "foundation/StringUtil.h"
#include "model/ABPersonObject.h"
#include "model/BuddyAccount.h"
#include "model/DomainPort.h"
#include "model/Service.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/RunLoop.h"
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

// The check after waking and the check after a push are queued under this one key.
const QString kCheckConnectionKey = QStringLiteral("checkServerConnection");

// One set for the whole process, built with the defaults on first use. setLifecycleTimings writes
// through this reference; the drain and the waits read it each time they need a value.
PelluneDelegate::LifecycleTimings& timings()
{
    static PelluneDelegate::LifecycleTimings value;
    return value;
}


// A contact named from outside (a launch URL, a pushed sender): bounded, printable, not empty.
bool isUsableHandle(const QString& handle)
{
    if (handle.trimmed().isEmpty() || handle.size() > PelluneDelegate::kMaxLaunchHandleLength)
        return false;
    return std::none_of(handle.cbegin(), handle.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Direction controls (U+202A-U+202E, U+2066-U+2069, the marks) would turn a chat's title around.
QString withoutBidiControls(QString handle)
{
    handle.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F ||
               u == 0x061C;
    });
    return handle;
}

// The refused text itself is kept out of the log; the argument only says which source it came
// from.
void logRefusedHandle(const QString& where)
{
    Log::error([&] {
        return QStringLiteral("%1 names no usable contact (empty, over %2 characters or with control "
                              "characters): nothing opened")
            .arg(where)
            .arg(PelluneDelegate::kMaxLaunchHandleLength);
    });
}

} // namespace

// Replaces the whole set: a field that is zero, negative or NaN goes back to its default, not to
// the value set before. Passing drainStep 0.5 and zeros elsewhere gives 0.5 and four defaults.
void PelluneDelegate::setLifecycleTimings(const LifecycleTimings& value)
{
    const LifecycleTimings defaults;
    const auto pick = [](double v, double d) { return v > 0 ? v : d; };
    // Filled by position, so the order here must match the order of the fields in
    // LifecycleTimings.
    timings() = {pick(value.drainStep, defaults.drainStep), pick(value.resultWait, defaults.resultWait),
                 pick(value.detachWait, defaults.detachWait),
                 pick(value.connectionCheck, defaults.connectionCheck),
                 pick(value.pounceRemoval, defaults.pounceRemoval)};
}

const PelluneDelegate::LifecycleTimings& PelluneDelegate::lifecycleTimings()
{
    return timings();
}

// Runs the event loop in place, so timers and callbacks of this delegate can fire inside the wait.
// Callers have to test their state again afterwards.
void PelluneDelegate::runLoopFor(double seconds, const std::function<bool()>& until)
{
    if (!until) {
        RunLoop::runFor(seconds);
        return;
    }
    const QDeadlineTimer deadline(qint64(seconds * 1000), Qt::PreciseTimer);
    // Slices of at most 20 ms let the condition be tested again soon after an event changes it: a
    // 50 ms wait could run as 20, 20 and 10. A condition true from the start returns without
    // running the loop.
    while (!until() && !deadline.hasExpired())
        RunLoop::runUntil(QDeadlineTimer(std::min<qint64>(deadline.remainingTime(), 20), Qt::PreciseTimer));
}

void PelluneDelegate::presentLocalNotification(const LocalNotification& notification)
{
    ApplicationObjectPort* application = ApplicationObjectPort::current();
    if (!application) {
        Log::info([&] {
            return QStringLiteral("notification (no application to show it): %1").arg(notification.alertBody);
        });
        return;
    }
    // Each notice replaces the ones before it, so a second one has to repeat whatever of the first
    // should still be read.
    application->cancelAllLocalNotifications();
    application->presentLocalNotificationNow(notification);
}

void PelluneDelegate::endBackgroundTask()
{
    // The member is emptied before the platform call, so a second call does nothing and a drain
    // still on the stack sees at once that the task is gone.
    const ApplicationObjectPort::TaskId task =
        std::exchange(backgroundTask_, ApplicationObjectPort::kInvalidTask);
    if (task == ApplicationObjectPort::kInvalidTask)
        return;
    if (ApplicationObjectPort* application = ApplicationObjectPort::current())
        application->endBackgroundTask(task);
}

// ---- going to sleep ----------------------------------------------------------------------------

void PelluneDelegate::applicationDidEnterBackground()
{
    SendMessageQueue* queue = server_ ? &server_->sendMessageQueue() : nullptr;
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
    // Queued rather than called: the drain runs the event loop itself, and this callback should
    // return to the platform first.
    RunLoop::performLater(lifetime_, 0, [this] { runBackgroundTask(); });
}

// Drains the queue, tells the result, waits a while for incoming messages, then detaches. The
// drain step and the wait after the result both run the event loop, where the task can expire or
// the user return, so each is followed by a test of ended() and awake().
void PelluneDelegate::runBackgroundTask()
{
    Log::error(QStringLiteral("entered background task"));
    const ApplicationObjectPort::TaskId task = backgroundTask_;
    // Expired (the expiry told the user and detached) or ended elsewhere: nothing more is ours.
    const auto ended = [this, task] {
        // Expiry empties backgroundTask_ and a new sleep puts another id there; both differ from
        // the copy taken above. The second test covers a start with no task, where the two would
        // be equal.
        return backgroundTask_ != task || task == ApplicationObjectPort::kInvalidTask;
    };
    const auto awake = [] {
        const ApplicationObjectPort* application = ApplicationObjectPort::current();
        return application == nullptr || !application->isInBackgroundState();
    };
    const auto finish = [this, &ended] {
        Log::error(QStringLiteral("ended background task"));
        // A task that is no longer this drain's may belong to a newer one and must not be ended
        // from here.
        if (!ended())
            endBackgroundTask();
    };
    try {
        if (!server_ || ended()) {
            finish();
            return;
        }
        SendMessageQueue& queue = server_->sendMessageQueue();
        // The result is measured against these starting values. The queue counts are taken before
        // the loop empties it; the error counters may hold earlier failures, so 2 at the start and
        // 3 at the end report 1.
        const int badgeAtStart = applicationBadgeNumber();
        const int messagesAtStart = queue.pendingMessagesCount();
        const int transfersAtStart = queue.inFlightFileTransferCount();
        const int messageErrorsAtStart = queue.sendMessageErrorCount();
        const int transferErrorsAtStart = queue.fileTransferErrorCount();
        lastIncomingWhileAsleep_.clear();

        // No time limit of its own: the loop ends when the queue is empty, the task is gone or the
        // user is back.
        while (queue.pendingMessagesCount() > 0 || queue.inFlightFileTransferCount() > 0) {
            queue.checkQueue();
            Log::error(QStringLiteral("running background task"));
            runLoopFor(timings().drainStep);
            // A user who is back gets no notice and keeps the session attached.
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
        // Failures take the place of successes: of 3 messages with 1 failed, the line reports the
        // 1 error and does not mention the others.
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
        // Failures are told even when the user has switched the send alert off; a success then
        // goes out with an empty body, leaving just the badge and any sound.
        const bool failures = messageErrors > 0 || transferErrors > 0;
        if (Preferences::isAlertOnBackgroundSend() || failures)
            result.alertBody = text;
        result.applicationIconBadgeNumber = applicationBadgeNumber();
        result.hasAction = failures;
        presentLocalNotification(result);

        // Leaves the session attached a little longer, so answers can still come in and raise the
        // badge.
        runLoopFor(timings().resultWait, [&] { return ended() || awake(); });
        if (ended() || awake()) {
            finish();
            return;
        }

        const int badge = applicationBadgeNumber();
        // The rise of the badge is the number of new messages: 2 at the start and 5 now announce
        // 3.
        if (badge != badgeAtStart) {
            LocalNotification incoming;
            incoming.soundName = Preferences::soundForBackgroundNotificationFor();
            // Presenting this notice cancels the send result, so its text is carried over.
            incoming.alertBody =
                text + QLatin1Char('\n') +
                localizedCount("notice.new.incoming.message", badge - badgeAtStart, "New Incoming Message",
                               "New Incoming Messages");
            incoming.hasAction = true;
            incoming.applicationIconBadgeNumber = badge;
            incoming.userInfo = lastIncomingWhileAsleep_;
            presentLocalNotification(incoming);
        }
        // Detaching and saving take time of their own, so the task is ended only after them, by
        // finish().
        disconnectServerOnBackground();
    } catch (...) {
        // The task must be given back on a failure too, before the exception travels on.
        finish();
        throw;
    }
    finish();
}

void PelluneDelegate::backgroundTaskExpired()
{
    Log::error(QStringLiteral("background task expired"));
    SendMessageQueue* queue = server_ ? &server_->sendMessageQueue() : nullptr;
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
        // The notice itself counts as one more on the badge: 2 becomes 3.
        notice.applicationIconBadgeNumber = applicationBadgeNumber() + 1;
        presentLocalNotification(notice);
    }
    // Ended first, so the drain this interrupts sees the task is no longer its own.
    endBackgroundTask();
    disconnectServerOnBackground();
}

// The common end of going to sleep, whether there was nothing to send, no task was granted, the
// drain finished or the task expired.
void PelluneDelegate::disconnectServerOnBackground()
{
    isActive_ = false;
    Log::error(QStringLiteral("App will entered background inactive"));
    // Set before the wait below runs the event loop, so callbacks fired there already see it;
    // applicationDidBecomeActive clears it.
    terminationInProgress_ = true;
    try {
        if (user().isOnlineForAnyAccountIncludingHoxa() && server_) {
            server_->deattachNetwork();
            runLoopFor(timings().detachWait);
        }
    } catch (...) {
        // Caught here so that a failed detach does not keep saveState from running.
        logCurrentException(QStringLiteral("enter background deattach error"));
    }
    saveState();
}

// ---- waking ------------------------------------------------------------------------------------

void PelluneDelegate::applicationDidBecomeActive()
{
    terminationInProgress_ = false;
    isActive_ = true;
    Log::info(QStringLiteral("App did become active"));
    RunLoop::performLater(lifetime_, kCheckConnectionKey, timings().connectionCheck,
                          [this] { checkServerConnection(); });
}

void PelluneDelegate::checkServerConnection()
{
    // Runs from a queued call, so the server may be gone or logged out by now.
    if (!server_ || !server_->isLoggedIn())
        return;
    try {
        server_->checkConnection();
    } catch (...) {
        logCurrentException(QStringLiteral("check connection error"));
        // A check that throws puts the server in its error state rather than letting the exception
        // out into the run loop.
        server_->setInErrorState();
    }
}

void PelluneDelegate::applicationDidReceiveMemoryWarning()
{
    Log::error(QStringLiteral("Low memory warning, cleared cache space"));
}

// ---- quitting ----------------------------------------------------------------------------------

void PelluneDelegate::applicationWillTerminate()
{
    terminationInProgress_ = true;
    // A drain under way stops: once quitting, the loop it runs returns at once.
    endBackgroundTask();
    const bool logoutOnExit = Preferences::isLogoutOnExit();
    try {
        const bool online = user().isOnlineForAnyAccountIncludingHoxa();
        if (server_ && online && logoutOnExit) {
            Log::info(QStringLiteral("logging off all accounts on exit"));
            server_->logoutAllAccounts();
            // Ends early once the server reports the logout; after detachWait seconds at the
            // latest the quit goes on regardless.
            runLoopFor(timings().detachWait, [this] { return !server_->isLoggedIn(); });
            Log::info([&] {
                return QStringLiteral("final server state after logoff request: %1")
                    .arg(server_->isLoggedIn() ? 1 : 0);
            });
        } else if (server_ && online) {
            server_->deattachNetwork();
            runLoopFor(timings().detachWait);
            Log::info([&] {
                return QStringLiteral("requested push email notification to : %1")
                    .arg(Preferences::pushEmailNotificationAddress());
            });
        }
    } catch (...) {
        // Whatever the network part throws, the saving and closing below must still happen.
        logCurrentException(QStringLiteral("force shutdown error"));
    }
    // Saved offline, so the next launch signs nothing on by itself.
    if (logoutOnExit) {
        // Covers accounts still online because the logout timed out, threw or had no server to go
        // to.
        for (const auto& account : user().allOnlineUserAccountsIncludingHoxa())
            accountDisconnected(account);
    }
    // The order matters: state is saved first, then pending writes are flushed, and the database
    // closes last, since nothing could be written to it afterwards.
    saveState();
    AlertUtils::onApplicationShutdown();
    ABPersonObject::onApplicationShutdown();
    if (!DomainPort::flush())
        sayUnsavedOnQuit(DomainPort::unsavedCount());
    SQL::close();
}

// The window is going: the log, the terminal and a desktop notification say what is lost.
void PelluneDelegate::sayUnsavedOnQuit(int unsaved)
{
    const QString text =
        QStringLiteral("Pellune IM quit with %1 messages and changes not saved: they could not be written to "
                       "disk (is it full?).")
            .arg(QString::number(unsaved));
    Log::error(text);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    // Goes to the application directly, past presentLocalNotification, so earlier notices are not
    // cancelled.
    if (ApplicationObjectPort* application = ApplicationObjectPort::current()) {
        LocalNotification notification;
        notification.alertBody = text;
        application->presentLocalNotificationNow(notification);
    }
}

// ---- pushes and notifications ------------------------------------------------------------------

void PelluneDelegate::didReceiveRemoteNotification(const QVariantMap& payload)
{
    Log::info(QStringLiteral("GOT REMOTE NOTIFICATION"));
    // Decided on the state before the push; isActive_ is raised only afterwards, so the next push
    // takes the first path unless the application sleeps in between.
    if (isActive_) {
        // The messages come through the session itself.
        Log::info(QStringLiteral("calling check server connection"));
        RunLoop::performLater(lifetime_, kCheckConnectionKey, 0, [this] { checkServerConnection(); });
    } else {
        Log::info(QStringLiteral("calling handle remote notification"));
        handleRemoteNotification(payload);
    }
    isActive_ = true;
}

void PelluneDelegate::handleRemoteNotification(const QVariantMap& payload)
{
    // What the push announced arrives through the session too: it must not ring twice.
    disableReceiveMessageSound_ = true;
    if (payload.contains(QStringLiteral("dc")))
        return;
    const QString sender = payload.value(QStringLiteral("f")).toString().toLower();
    // A pounce wins over the plain chat request and passes no room, even if "r" is present.
    if (payload.contains(QStringLiteral("bp"))) {
        Log::error(QStringLiteral("***remote notification buddy pounce"));
        if (const auto contact = doLaunchChatForBuddyKey(sender, QString(QLatin1String("")))) {
            RunLoop::performLater(lifetime_, timings().pounceRemoval,
                                  [this, contact] { removePounce(contact); });
        }
        return;
    }
    if (payload.contains(QStringLiteral("f")))
        doLaunchChatForBuddyKey(sender, payload.value(QStringLiteral("r")).toString().toLower());
}

// Accepts a key of exactly two usable parts and looks the contact up with a bar in place of the
// slash: "a/b" becomes "a|b". The contact is returned whether its chat opened now or was put off.
std::shared_ptr<BuddyAccount> PelluneDelegate::doLaunchChatForBuddyKey(const QString& keyText,
                                                                       const QString& room)
{
    if (keyText.isEmpty())
        return nullptr;
    const QStringList parts = withoutBidiControls(keyText).split(QLatin1Char('/'));
    if (parts.size() != 2)
        return nullptr;
    if (!isUsableHandle(parts.at(0)) || !isUsableHandle(parts.at(1))) {
        logRefusedHandle(QStringLiteral("the sender key"));
        return nullptr;
    }
    const QString key =
        lowercaseStringNoSpace(parts.at(0)) + QLatin1Char('|') + lowercaseStringNoSpace(parts.at(1));
    const std::shared_ptr<BuddyAccount> contact = user().buddyAccountFromKey(key, true);
    if (!contact)
        return nullptr;
    const QString noText = QString(QLatin1String(""));
    // Before the load one request is remembered; a second one overwrites it.
    if (loaded_)
        pushChatOnLoad(contact, room, noText);
    else
        launchChatOnLoad_ = LaunchChat{contact, room, noText};
    return contact;
}

void PelluneDelegate::didActivateLocalNotification(const QVariantMap& userInfo)
{
    Log::info(QStringLiteral("notification activated"));
    if (userInfo.contains(QStringLiteral("f")))
        doLaunchChatForBuddyKey(userInfo.value(QStringLiteral("f")).toString().toLower(),
                                userInfo.value(QStringLiteral("r")).toString().toLower());
}

// ---- launch URLs -------------------------------------------------------------------------------

bool PelluneDelegate::handleOpenURL(const QUrl& url)
{
    return doHandleURL(url);
}

bool PelluneDelegate::doHandleURL(const QUrl& url)
{
    if (url.isEmpty())
        return false;
    // Stays percent-encoded until buddyAccountFromPath decodes it once; a literal "%41" arrives as
    // "%2541" and must not become "A".
    const QString path = url.path(QUrl::FullyEncoded);
    Log::info([&] {
        return QStringLiteral("URL command: %1, url: %2, path: %3")
            .arg(url.host(), url.toString(QUrl::FullyEncoded), path);
    });
    if (url.host().toLower() == QLatin1String("chat")) {
        if (const std::shared_ptr<BuddyAccount> contact = buddyAccountFromPath(path)) {
            const QString noText = QString(QLatin1String(""));
            if (loaded_)
                pushChatOnLoad(contact, QString(), noText);
            else
                launchChatOnLoad_ = LaunchChat{contact, noText, noText};
        }
    }
    // True means the URL was not empty, not that a chat was opened.
    return true;
}

std::shared_ptr<BuddyAccount> PelluneDelegate::buddyAccountFromPath(const QString& path)
{
    // "/x/y" splits into an empty part, "x" and "y": service at 1, handle at 2. Decoding comes
    // before the direction controls are removed, so encoded ones are caught too.
    const QStringList parts =
        withoutBidiControls(QUrl::fromPercentEncoding(path.toUtf8())).toLower().split(QLatin1Char('/'));
    if (parts.size() < 3)
        return nullptr;
    const std::int32_t service = ServiceFromString(parts.at(1));
    if (!isUsableHandle(parts.at(2))) {
        logRefusedHandle(QStringLiteral("the launch URL"));
        return nullptr;
    }
    const QString handle = lowercaseStringNoSpace(parts.at(2));
    if (service == ServiceZW || service == ServiceAddressBook || handle.isEmpty())
        return nullptr;
    QList<std::shared_ptr<UserAccount>> candidates = user().userAccountsForService(service);
    // Either of these two services may serve for the other when the user has no account on the one
    // named; for the rest an empty list means null.
    if (candidates.isEmpty() && service == ServiceGTalk)
        candidates = user().userAccountsForService(ServiceJabber);
    else if (candidates.isEmpty() && service == ServiceJabber)
        candidates = user().userAccountsForService(ServiceGTalk);
    if (candidates.isEmpty())
        return nullptr;
    // An online account is taken even if it is not first: with A offline and B online the result
    // is B, with both offline it is A.
    const auto online = std::find_if(candidates.cbegin(), candidates.cend(),
                                     [](const auto& account) { return account->online(); });
    const std::shared_ptr<UserAccount> account = online != candidates.cend() ? *online : candidates.first();
    return user().buddyAccountByHandle(handle, account, true);
}

/*
 * Runs each export as a numbered job: launchWithChat takes the snapshot and both paths on the main
 * thread, then starts a thread that only writes the log. The thread posts its result to finish on
 * the main thread, which joins it, drops the job and either opens the mail or shows the failure.
 * The job table is used on the main thread alone and so has no lock; the stop flag is how that
 * thread reaches a running job. stopAll sets the flag, joins and empties the table, so a result
 * still queued finds no job and is ignored.
 */
#include "chat/EmailChatLogController.h"

#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/ChatStream.h"
#include "platform/core/RunLoop.h"
#include "platform/mail/MailAttachmentFolder.h"
#include "platform/mail/MailComposition.h"
#include "shell/Alerts.h"
#include "store/ChatLogWriter.h"
#include "store/Persistence.h"
#include "store/SQL.h"

#include <QCoreApplication>
#include <QFile>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

namespace {

// Kept on the heap, so the address of stop that the thread holds stays good while the job moves
// into the table; the thread must be joined before this is destroyed, as std::thread ends the
// program otherwise.
struct Job {
    std::atomic_bool stop{false};
    std::thread thread;
};

// Main thread only: jobs start and end there.
struct Jobs {
    std::map<int, std::unique_ptr<Job>> running;
    int next = 0;
    bool hooked = false;
};

Jobs& jobs()
{
    static Jobs j;
    return j;
}

void stopJobs()
{
    EmailChatLogController::stopAll();
}

// Every job ends before the application object does: afterwards no main thread takes its result.
void hookQuit()
{
    Jobs& j = jobs();
    // Without an application object nothing is hooked and the flag stays clear, so a later launch
    // tries again.
    if (j.hooked || QCoreApplication::instance() == nullptr)
        return;
    j.hooked = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     QCoreApplication::instance(), [] { EmailChatLogController::stopAll(); });
    // Covers an application destroyed without aboutToQuit; when both run, the second finds the
    // table empty.
    qAddPostRoutine(stopJobs);
}

// A null string means success, so a failed write that gives no reason returns "unknown" instead.
QString writeLog(const ChatLogSnapshot& snapshot, const QString& databasePath, const QString& filePath,
                 const std::atomic_bool& stop)
{
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file.errorString();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString reason;
    if (!ChatLogWriter::write(snapshot, databasePath, file, &reason, &stop))
        return reason.isEmpty() ? QStringLiteral("unknown") : reason;
    if (!file.flush())
        return file.errorString();
    file.close();
    return QString();
}

void finish(int id, const QString& subject, const QString& filePath, const QString& failure)
{
    Jobs& j = jobs();
    const auto it = j.running.find(id);
    // Stopped while the result was on its way.
    if (it == j.running.end())
        return;
    const bool stopped = it->second->stop.load();
    // Posting the result is the thread's last step, so this join is short.
    it->second->thread.join();
    j.running.erase(it);
    if (stopped)
        return;
    if (!failure.isNull()) {
        EmailChatLogController::showFailure(failure);
        return;
    }
    EmailChatLogController::doEmailChat(subject, filePath);
}

} // namespace

void EmailChatLogController::launchWithChat(const std::shared_ptr<ChatStream>& chat)
{
    if (!chat)
        return;
    ChatLogSnapshot snapshot;
    try {
        snapshot = chat->chatLogSnapshot();
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("prepare email chat error"), &e);
        showFailure(QString::fromUtf8(e.what()));
        return;
    }
    const QString filePath = MailAttachmentFolder::newFilePath(QLatin1String(kFileName));
    if (filePath.isEmpty()) {
        showFailure(QStringLiteral("no folder for the file"));
        return;
    }
    hookQuit();
    Jobs& j = jobs();
    const int id = ++j.next;
    auto job = std::make_unique<Job>();
    const std::atomic_bool* stop = &job->stop;
    // The file the client's store has open, wherever that is.
    const Persistence* store = SQL::persistence();
    const QString databasePath = store != nullptr ? store->path() : Persistence::databasePath();
    job->thread = std::thread([id, snapshot = std::move(snapshot), databasePath, filePath, stop] {
        QString failure = writeLog(snapshot, databasePath, filePath, *stop);
        if (!failure.isNull())
            Log::error([&] { return QStringLiteral("prepare email chat error, %1").arg(failure); });
        if (stop->load())
            return;
        // Not waiting: the main thread may be busy; it takes the result on its next turn.
        RunLoop::performOnMainThread(
            [id, subject = snapshot.heading, filePath, failure = std::move(failure)] {
                finish(id, subject, filePath, failure);
            });
    });
    // The thread may post its result before this line, but finish runs on the main thread, which
    // is still busy here, so it finds the job.
    j.running.emplace(id, std::move(job));
}

int EmailChatLogController::runningJobs()
{
    return int(jobs().running.size());
}

void EmailChatLogController::stopAll()
{
    Jobs& j = jobs();
    for (auto& [id, job] : j.running) {
        job->stop = true;
        job->thread.join();
    }
    j.running.clear();
}

void EmailChatLogController::doEmailChat(const QString& subject, const QString& filePath)
{
    MailComposition mail;
    mail.setSubject(subject);
    mail.addAttachment(filePath);
    mail.present();
}

void EmailChatLogController::showFailure(const QString& reason)
{
    Alerts::showError(Util::localizedString(QStringLiteral("error.chat.log"),
                                            QStringLiteral("The chat log could not be written: %@"))
                          .replace(QLatin1String("%@"), reason));
}

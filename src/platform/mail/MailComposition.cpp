/*
 * Turns the collected fields of a mail into an argument list, runs the mail program as a child
 * process and reports the outcome once. start() looks the program up, ties two process signals to
 * one shared finish closure and launches it; present() wraps start() and adds the failure alert.
 * The outcome goes through the run loop, so the caller's callback does not run inside start() or a
 * signal handler.
 */
#include "platform/mail/MailComposition.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/RunLoop.h"
#include "platform/mail/MailFailureOffer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace {

// In the words of xdg-email's exit codes.
QString failureReason(int exitCode)
{
    // Asked only after a normal exit with a code other than 0. Codes outside 3 to 5, such as 1,
    // get the general wording.
    switch (exitCode) {
    case 3:
        return QStringLiteral("no mail program is set up on this computer");
    case 4:
        return QStringLiteral("the mail program could not open the message");
    case 5:
        return QStringLiteral("the mail program may not be run");
    default:
        return QStringLiteral("the mail program failed");
    }
}

} // namespace

// Shows only that the program can be found. Whether a mail client is set up behind it comes out
// later, as exit code 3.
bool MailComposition::canSendMail()
{
    return !QStandardPaths::findExecutable(programName()).isEmpty();
}

// Options come first and the bare addresses last: the subject "Hi", one file and one recipient
// give --utf8, --subject, Hi, --attach, the path, the address. An empty field adds no option at
// all.
QStringList MailComposition::arguments() const
{
    QStringList args{QStringLiteral("--utf8")};
    if (!subject_.isEmpty())
        args << QStringLiteral("--subject") << subject_;
    if (!body_.isEmpty())
        args << QStringLiteral("--body") << body_;
    for (const QString& path : attachments_)
        args << QStringLiteral("--attach") << path;
    for (const QString& recipient : recipients_) {
        // The program encodes an address itself; one that would read as an option is left out.
        if (recipient.startsWith(QLatin1Char('-')))
            platformLog(PlatformLogLevel::Error,
                        QStringLiteral("mail recipient left out: it reads as an option"));
        else if (!recipient.isEmpty())
            args << recipient;
    }
    return args;
}

void MailComposition::present(Done done) const
{
    // The closure below holds copies and not this object, because the program may end long after
    // the composition is gone.
    const QString file = attachments_.isEmpty() ? QString() : attachments_.first();
    start([file, done](bool opened, const QString& reason) {
        if (!opened)
            MailFailureOffer::show(reason, file);
        if (done)
            done(opened, reason);
    });
}

void MailComposition::start(Done done) const
{
    const QStringList args = arguments();
    // Both signal handlers hold a copy of finish, so the callback sits behind one shared pointer.
    // Emptying that shared slot is what makes a second report do nothing.
    auto report = std::make_shared<Done>(std::move(done));
    const auto finish = [report](bool opened, const QString& reason) {
        if (!*report)
            return;
        // A moved-from std::function is left in an unspecified state, so the slot is also set to
        // nullptr for the test above to work.
        Done call = std::move(*report);
        *report = nullptr;
        RunLoop::performLater(Owner(), 0, [call, opened, reason] { call(opened, reason); });
    };
    const QString program = QStandardPaths::findExecutable(programName());
    if (program.isEmpty()) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("mail: %1 not found").arg(programName()));
        // This early failure takes the same way as the others, so the caller gets its answer on a
        // later turn here too.
        finish(false, QStringLiteral("%1 was not found").arg(programName()));
        return;
    }
    // Owned by the application, so a composer still open when the client quits is let go with it.
    auto* process = new QProcess(QCoreApplication::instance());
    // What the program says goes to the client's own output, for whoever reads it.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // With the null device as its input, the program cannot wait for or take what is typed for the
    // client.
    process->setStandardInputFile(QProcess::nullDevice());
    // Connected before start(), since a failed start can be signalled from within it. Qt sends no
    // finished signal in that case, so the report and the release have to happen here. A crash
    // also arrives here first, but finished follows it and does the work.
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError error) {
            guarded("mail program error", [&] {
                if (error != QProcess::FailedToStart)
                    return;
                platformLog(PlatformLogLevel::Error, QStringLiteral("mail: %1").arg(process->errorString()));
                finish(false, process->errorString());
                // The process is still emitting this signal, so it must not be deleted on the
                // spot.
                process->deleteLater();
            });
        });
    QObject::connect(
        process, &QProcess::finished, process, [process, finish](int exitCode, QProcess::ExitStatus status) {
            guarded("mail program finished", [&] {
                // The exit code means something only after a normal exit, so the status is looked
                // at as well.
                if (status == QProcess::NormalExit && exitCode == 0) {
                    finish(true, QString());
                } else {
                    const QString reason = status == QProcess::NormalExit ? failureReason(exitCode)
                                                                          : QStringLiteral("the mail program stopped");
                    // The exit code is for whoever reads the log, not for the user.
                    platformLog(PlatformLogLevel::Error,
                                QStringLiteral("mail: %1, exit code %2").arg(reason).arg(exitCode));
                    finish(false, reason);
                }
                process->deleteLater();
            });
        });
    // Values never reach a shell: each is one argument of the program.
    process->start(program, args);
}

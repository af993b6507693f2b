/*
 * Opens a new mail by starting xdg-email as a detached program, each field being an argument of
 * its own. compose() finds the program, writes the attachment, if there is one, into a fresh
 * temporary folder under the name attachmentName() gives, and has arguments() build the list
 * around that path. No state is kept between calls, and the program's exit code does not come
 * back, so true means only that it was started.
 */
#include "platform/mail/XdgEmailRun.h"

#include "platform/core/PlatformLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

QString program()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
}

} // namespace

bool XdgEmailRun::canSendMail()
{
    return !program().isEmpty();
}

// Keeps what follows the last slash, once backslashes have been turned into slashes:
// "..\x\photo.jpg" gives "photo.jpg", while "photos/" leaves nothing and so gives "attachment".
QString XdgEmailRun::attachmentName(const QString& fileName)
{
    QString name = fileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    name.remove(QChar(0));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("attachment");
    return name;
}

// An empty attachmentPath means a mail without a file. The recipient goes last, as a bare argument
// with no option name before it.
QStringList XdgEmailRun::arguments(const Mail& mail, const QString& attachmentPath)
{
    QStringList args{QStringLiteral("--utf8")};
    if (!mail.subject.isEmpty())
        args << QStringLiteral("--subject") << mail.subject;
    if (!mail.body.isEmpty())
        args << QStringLiteral("--body") << mail.body;
    if (!attachmentPath.isEmpty())
        args << QStringLiteral("--attach") << attachmentPath;
    if (!mail.recipient.isEmpty()) {
        if (mail.recipient.startsWith(QLatin1Char('-')))
            platformLog(PlatformLogLevel::Error,
                        QStringLiteral("mail recipient left out: it reads as an option"));
        else
            args << mail.recipient;
    }
    return args;
}

bool XdgEmailRun::compose(const Mail& mail)
{
    const QString executable = program();
    if (executable.isEmpty()) {
        platformLog(PlatformLogLevel::Info, QStringLiteral("no mail program (xdg-email) to compose with"));
        return false;
    }
    QString attachmentPath;
    // The bytes decide, not the name: with no data, no file is written even if fileName is set.
    if (!mail.attachment.isEmpty()) {
        // The mail program reads the file after we are gone from this call: the folder stays.
        QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("pellune-mail-XXXXXX")));
        if (!folder.isValid()) {
            platformLog(PlatformLogLevel::Error, QStringLiteral("mail attachment folder could not be made"));
            return false;
        }
        // Otherwise the destructor would delete the folder at the end of this block, before the
        // mail program has read the file. It also means that the failed write below has to remove
        // the folder itself.
        folder.setAutoRemove(false);
        attachmentPath = QDir(folder.path()).filePath(attachmentName(mail.fileName));
        QFile file(attachmentPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(mail.attachment) != mail.attachment.size()) {
            platformLog(PlatformLogLevel::Error, QStringLiteral("mail attachment could not be written"));
            file.close();
            QDir(folder.path()).removeRecursively();
            return false;
        }
        // Closing passes the bytes QFile still buffers to the system, before another program opens
        // the file.
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Without an attachment the path is still empty here, and arguments() leaves --attach out.
    if (!QProcess::startDetached(executable, arguments(mail, attachmentPath))) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("mail program could not be started"));
        return false;
    }
    return true;
}

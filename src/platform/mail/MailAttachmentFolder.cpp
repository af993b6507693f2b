/*
 * Hands out paths below one temporary folder that the whole process shares. path() and
 * newFilePath() take the mutex and then call folderPathLocked(), which makes the folder when there
 * is none yet; newFilePath() adds a numbered sub-folder for each call, and write() builds on it to
 * store bytes. Failure travels up as an empty string, which newFilePath() and write() test for
 * before they go on.
 */
#include "platform/mail/MailAttachmentFolder.h"

#include "platform/core/PlatformLog.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr auto kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto kOwnerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

struct Folder {
    QMutex mutex;
    // Destroyed, and so removed, when the process exits.
    std::unique_ptr<QTemporaryDir> dir;
    int next = 0;
};

Folder& folder()
{
    static Folder f;
    return f;
}

// Backslashes become slashes first, so that QFileInfo cuts down a Windows path too:
// "C:\docs\a.pdf" gives "a.pdf", while "docs/" has no last part and ends up as "attachment".
QString safeName(const QString& fileName)
{
    QString name = fileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name.remove(QChar(0));
    name = QFileInfo(name).fileName().trimmed();
    // Dots alone would name the folder or its parent.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("attachment");
    return name;
}

// The caller must hold f.mutex, because f.dir is both tested and set here.
QString folderPathLocked(Folder& f)
{
    if (!f.dir) {
        // mkdtemp makes the folder readable by the owner only.
        f.dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pellune-mail-XXXXXX"));
        if (!f.dir->isValid()) {
            platformLog(PlatformLogLevel::Error,
                        QStringLiteral("mail attachment folder not made: %1").arg(f.dir->errorString()));
            // Dropping the invalid object lets the next call try again.
            f.dir.reset();
            return QString();
        }
        QFile::setPermissions(f.dir->path(), kOwnerOnlyFolder);
    }
    return f.dir->path();
}

} // namespace

QString MailAttachmentFolder::path()
{
    Folder& f = folder();
    QMutexLocker lock(&f.mutex);
    return folderPathLocked(f);
}

QString MailAttachmentFolder::newFilePath(const QString& fileName)
{
    Folder& f = folder();
    QMutexLocker lock(&f.mutex);
    const QString root = folderPathLocked(f);
    if (root.isEmpty())
        return QString();
    // Counted up under the lock, so the first sub-folder is "1" and a failed mkdir merely leaves a
    // gap in the numbers.
    const QString sub = QDir(root).filePath(QString::number(++f.next));
    if (!QDir().mkdir(sub, kOwnerOnlyFolder)) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("mail attachment folder %1 not made").arg(sub));
        return QString();
    }
    return QDir(sub).filePath(safeName(fileName));
}

QString MailAttachmentFolder::write(const QString& fileName, const QByteArray& data)
{
    // The lock is free again once the path is known; the write needs none, since the sub-folder
    // belongs to this call alone.
    const QString path = newFilePath(fileName);
    if (path.isEmpty())
        return QString();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("mail attachment %1 not written: %2").arg(path, file.errorString()));
        return QString();
    }
    QFile::setPermissions(path, kOwnerOnlyFile);
    return path;
}

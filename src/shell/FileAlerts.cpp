#include "shell/FileAlerts.h"

#include "foundation/Log.h"
#include "platform/core/DeniedFile.h"
#include "shell/GUIUtil.h"

#include <QFileInfo>

namespace {

void tellDenied(const QString& path)
{
    if (QFileInfo(path).isDir()) {
        GUIUtil::showError(
            QStringLiteral("Folder Not Readable"),
            QStringLiteral("Pellune IM may not open its folder %1. It was left as it is: while "
                           "Pellune IM runs, nothing is read from it or saved in it, so accounts, "
                           "contacts and messages are missing. Give the folder back its "
                           "permissions, then start Pellune IM again.")
                .arg(path));
        return;
    }
    GUIUtil::showError(QStringLiteral("File Not Readable"),
                       QStringLiteral("Pellune IM may not read %1. The file was left as it is, and nothing "
                                      "will be saved over it until it can be read.")
                           .arg(path));
}

} // namespace

void FileAlerts::start()
{
    started_ = true;
    DeniedFile::setTeller(tellDenied);
}

void FileAlerts::stop()
{
    if (started_)
        DeniedFile::setTeller(nullptr);
    started_ = false;
}

FileAlerts::~FileAlerts()
{
    stop();
}

void FileAlerts::saveFailed(const QString& path)
{
    // One alert while saves fail, however many files they touch; a denied file had its own.
    const bool first = failing_.isEmpty();
    failing_.insert(path);
    if (!first || DeniedFile::isDenied(path))
        return;
    GUIUtil::showError(QStringLiteral("Not Saved"),
                       QStringLiteral("Pellune IM could not save %1; the last saved copy was kept. Is the disk "
                                      "full? It tries again with the next change and when it quits.")
                           .arg(path));
}

void FileAlerts::saveSucceeded(const QString& path)
{
    if (failing_.remove(path))
        Log::info([&] { return QStringLiteral("%1 saved again").arg(path); });
}

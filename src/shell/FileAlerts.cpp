/*
 * Turns reports of files that were denied, set aside or not saved into alerts for the user. After
 * start, DeniedFile and CorruptFile call in through their tellers until stop or the destructor
 * clears them. A denied file is told at once, while files set aside gather in a list that a
 * delayed call empties into one alert. Failed saves stay in a set until they succeed, and further
 * alerts are held back while it has entries.
 */
#include "shell/FileAlerts.h"

#include "foundation/Log.h"
#include "platform/core/CorruptFile.h"
#include "platform/core/DeniedFile.h"
#include "platform/core/RunLoop.h"
#include "shell/Alerts.h"

#include <QFileInfo>

namespace {

// What the client starts without when the file is set aside.
QString whatIsMissing(const QString& path)
{
    // Only the file name is compared, with case, so the folder it lies in makes no difference.
    const QString name = QFileInfo(path).fileName();
    if (name == QLatin1String("pelluneIMAccounts"))
        return QStringLiteral("It starts without the accounts that file held.");
    if (name == QLatin1String("pelluneIMBuddies"))
        return QStringLiteral("The contacts come from the server again.");
    if (name == QLatin1String("PelluneIM.sql"))
        return QStringLiteral("The message history starts empty.");
    if (name == QLatin1String("UserDefaults.json"))
        return QStringLiteral("The settings are back to their defaults.");
    return QStringLiteral("It starts without what that file held.");
}

void tellDenied(const QString& path)
{
    if (QFileInfo(path).isDir()) {
        Alerts::showError(
            QStringLiteral("Folder Not Readable"),
            QStringLiteral("Pellune IM may not open its folder %1. It was left as it is: while "
                           "Pellune IM runs, nothing is read from it or saved in it, so accounts, "
                           "contacts and messages are missing. Give the folder back its "
                           "permissions, then start Pellune IM again.")
                .arg(path));
        return;
    }
    Alerts::showError(QStringLiteral("File Not Readable"),
                      QStringLiteral("Pellune IM may not read %1. The file was left as it is, and nothing "
                                     "will be saved over it until it can be read.")
                          .arg(path));
}

} // namespace

void FileAlerts::start()
{
    started_ = true;
    DeniedFile::setTeller(tellDenied);
    // The teller captures this object, so it must be cleared before the object goes; the
    // destructor does that through stop.
    CorruptFile::setTeller([this](const QString& path, const QString& keptAs) { setAside(path, keptAs); });
}

void FileAlerts::stop()
{
    // The tellers are shared by the whole process, so an object that was not started must not
    // clear those of another.
    if (started_) {
        DeniedFile::setTeller(nullptr);
        CorruptFile::setTeller(nullptr);
    }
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
    // Recorded even when no alert follows, so that a later success can take it out. The emptiness
    // test has to come before this line, or no failure would count as the first.
    failing_.insert(path);
    if (!first || DeniedFile::isDenied(path))
        return;
    Alerts::showError(
        QStringLiteral("Not Saved"),
        QStringLiteral("Pellune IM could not save %1; the last saved copy was kept. Is the disk "
                       "full? It tries again with the next change and when it quits.")
            .arg(path));
}

void FileAlerts::saveSucceeded(const QString& path)
{
    // The removal reports whether the file was in the set, so ordinary saves are not logged.
    if (failing_.remove(path))
        Log::info([&] { return QStringLiteral("%1 saved again").arg(path); });
}

void FileAlerts::setAside(const QString& path, const QString& keptAs)
{
    // Only the first file of a batch starts the delay, so this test must come before the append.
    // Files found at 0, 0.4 and 0.9 of the delay share one alert.
    if (setAside_.isEmpty())
        RunLoop::performLater(lifetime_, kSetAsideGathering, [this] { tellSetAside(); });
    setAside_.append({path, keptAs});
}

void FileAlerts::tellSetAside()
{
    // The list is emptied before the alert is shown, so a file reported from then on starts a new
    // batch with its own delay.
    const QList<QPair<QString, QString>> files = std::exchange(setAside_, {});
    if (files.isEmpty())
        return;
    const auto [title, message] = setAsideAlert(files);
    Alerts::showError(title, message);
}

QPair<QString, QString> FileAlerts::setAsideAlert(const QList<QPair<QString, QString>>& files)
{
    // A file is set aside in its own folder: the name it was kept as says where.
    const auto keptName = [](const QString& keptAs) { return QFileInfo(keptAs).fileName(); };
    if (files.size() == 1) {
        const auto& [path, keptAs] = files.front();
        // The three values go into one arg call, which fills the places in a single pass, so a
        // path that contains %2 is not altered.
        return {
            QStringLiteral("File Set Aside"),
            QStringLiteral("Pellune IM could not read %1 and set it aside, unchanged, in the same folder as "
                           "%2. %3")
                .arg(path, keptName(keptAs), whatIsMissing(path))};
    }
    QStringList lines;
    for (const auto& [path, keptAs] : files)
        lines.append(QStringLiteral("%1, kept as %2").arg(path, keptName(keptAs)));
    return {
        QStringLiteral("Files Set Aside"),
        QStringLiteral("Pellune IM could not read these files and set each aside, unchanged, in its folder:\n"
                       "%1\nIt starts without what they held.")
            .arg(lines.join(QLatin1Char('\n')))};
}

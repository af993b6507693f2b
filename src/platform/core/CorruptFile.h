#pragma once

#include <QString>

#include <functional>

class QFile;

// A stored file that cannot be read is moved aside, bytes intact, so that the next save does not
// replace data a later version or a person could still recover. The user is told of each file
// set aside and where it was kept: the client starts without what it held.
class CorruptFile {
public:
    using Teller = std::function<void(const QString& path, const QString& keptAs)>;

    // Renames the file to "<name>.corrupt-<yyyyMMdd-HHmmss>" (with a counter when taken) and logs
    // the reason with both paths; the teller hears of it (now or once one is set). Answers the
    // new path, or an empty text when it could not move. Any thread.
    static QString setAside(const QString& path, const QString& reason);
    // The interface tells the user, on the main thread; files set aside before are told at once.
    static void setTeller(Teller teller);
    // Forgets the files not told yet and the teller (tests).
    static void reset();

    enum class Opening { Opened, Missing, Denied, Failed };
    // Opens a stored file for reading. A file that may not be read for lack of permission is
    // reported to DeniedFile and answers Denied: it is not damaged, so it is never set aside.
    static Opening openForReading(QFile& file, const QString& path, QString* why);
};

#pragma once

#include <QString>

class QFile;

// A stored file that cannot be read is moved aside, bytes intact, so that the next save does not
// replace data a later version or a person could still recover.
class CorruptFile {
public:
    // Renames the file to "<name>.corrupt-<yyyyMMdd-HHmmss>" (with a counter when taken) and logs
    // the reason with both paths. Answers the new path, or an empty text when it could not move.
    static QString setAside(const QString& path, const QString& reason);

    enum class Opening { Opened, Missing, Denied, Failed };
    // Opens a stored file for reading. A file that may not be read for lack of permission is
    // reported to DeniedFile and answers Denied: it is not damaged, so it is never set aside.
    static Opening openForReading(QFile& file, const QString& path, QString* why);
};

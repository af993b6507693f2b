#pragma once

#include <QString>

// A stored file that cannot be read is moved aside, bytes intact, so that the next save does not
// replace data a later version or a person could still recover.
class CorruptFile {
public:
    // Renames the file to "<name>.corrupt-<yyyyMMdd-HHmmss>" (with a counter when taken) and logs
    // the reason with both paths. Answers the new path, or an empty text when it could not move.
    static QString setAside(const QString& path, const QString& reason);
};

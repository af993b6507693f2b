#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// A stored file the client may not open for lack of permission (mode 000, another user's) is not
// damaged: it stays where it is, nothing is written over it while the client runs, and the user
// is told which file it is. A folder it may not open stands for every file in it.
class DeniedFile {
public:
    using Teller = std::function<void(const QString& path)>;

    // Whether an open's errno is a lack of permission.
    static bool isDenial(int error);
    // Logs and remembers the file and tells the user of it (through the teller, now or once one
    // is set). Any thread.
    static void report(const QString& path, const QString& reason);
    // The file, or a folder holding it, was reported.
    static bool isDenied(const QString& path);
    // Reports the folder when this process may not list it or reach into it (its mode, as the
    // effective user and capabilities see it); answers whether it did.
    static bool checkFolder(const QString& folder);
    static QStringList paths();
    // The interface tells the user, on the main thread; files reported before are told at once.
    static void setTeller(Teller teller);
    // Forgets the files and the teller (tests).
    static void reset();
};

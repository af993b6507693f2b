#pragma once

#include <QString>

// Where the client keeps its files on the desktop.
class Paths {
public:
    // The documents folder: archives, the database, the log, received files.
    // PELLUNE_DOCUMENTS_DIR overrides it (tests); otherwise $XDG_DATA_HOME/PelluneIM. Made on
    // demand; an existing one open to other users is closed to them (logged).
    static QString documentsPath();
    // The settings folder of the user defaults: PELLUNE_CONFIG_DIR, else $XDG_CONFIG_HOME/PelluneIM.
    // Made and closed to other users like the documents folder.
    static QString configPath();
    // Makes the folder and any missing parents owner-only (0700, whatever the umask); an existing
    // folder is left as it is. Answers whether the folder exists.
    static bool makePrivateFolder(const QString& path);
    // A bundled resource by name and type ("wallpaper_honeycomb", "jpg"), or an empty text when
    // it is not bundled. A name that would leave the resource folder is refused.
    static QString resourcePath(const QString& name, const QString& type = QString());
    // The folder bundled resources are read from.
    static QString resourceRoot();
    // Forgets cached folders (tests change the environment).
    static void reset();
};

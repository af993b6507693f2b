#pragma once

#include <QString>

// Where the client keeps its files on the desktop.
class Paths {
public:
    // The documents folder: archives, the database, the log, received files.
    // PELLUNE_DOCUMENTS_DIR overrides it (tests); otherwise $XDG_DATA_HOME/PelluneIM. Created on demand.
    static QString documentsPath();
    // The settings folder of the user defaults: PELLUNE_CONFIG_DIR, else $XDG_CONFIG_HOME/PelluneIM.
    static QString configPath();
    // A bundled resource by name and type ("wallpaper_honeycomb", "jpg"), or an empty text when
    // it is not bundled. A name that would leave the resource folder is refused.
    static QString resourcePath(const QString& name, const QString& type = QString());
    // The folder bundled resources are read from.
    static QString resourceRoot();
    // Forgets cached folders (tests change the environment).
    static void reset();
};

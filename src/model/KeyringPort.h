#pragma once

#include "model/InstalledPort.h"

#include <QMap>
#include <QString>

// The user's keyring, where the archives' passwords are kept when the desktop has one. The
// application installs it at start-up; without one passwords stay enciphered in the archives.
// The calls answer at once: the archives are read and written in one go.
class KeyringPort : public InstalledPort<KeyringPort> {
public:
    using Attributes = QMap<QString, QString>;
    enum class Answer {
        Done,
        NotFound,
        // No keyring runs (or it stopped answering).
        Unavailable,
        Locked,
        // The keyring answered with an error (no collection to keep items in, a refused prompt).
        Refused,
    };

    virtual ~KeyringPort();

    // Whether a keyring answers now and can take passwords without asking the user.
    virtual bool isAvailable() = 0;
    // Replaces the item with these attributes.
    virtual Answer store(const QString& label, const Attributes& attributes, const QString& secret) = 0;
    virtual Answer lookup(const Attributes& attributes, QString* secret) = 0;
    // NotFound when there was none.
    virtual Answer remove(const Attributes& attributes) = 0;
};

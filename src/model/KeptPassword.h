#pragma once

#include "model/KeyringPort.h"

#include <QString>

#include <utility>

// A password as an archive keeps it: in the user's keyring when one takes it, the archive's field
// then holding the empty text and a mark; otherwise in the field, enciphered by the caller, as
// before keyrings were used. An archive written either way reads where no keyring runs.
class KeptPassword {
public:
    enum class Place {
        Archive,
        Keyring,
        // The archive says the keyring has it, but the keyring could not be read this time: the
        // mark is written again and the keyring item left alone.
        KeyringUnread,
    };

    KeptPassword() = default;
    explicit KeptPassword(QString text) : text_(std::move(text)) {}

    const QString& text() const { return text_; }
    void setText(const QString& text);
    Place place() const { return place_; }
    // A password read from the field of an archive: the next save moves it into the keyring.
    bool isInArchive() const { return place_ == Place::Archive && !text_.isEmpty(); }

    // The text the archive's field is to hold, empty when the keyring took the password (then
    // isInKeyringMark() is true and the mark is to be written). `what` names the password in
    // log lines, never its text.
    QString textForArchive(const KeyringPort::Attributes& attributes, const QString& label,
                           const QString& what) const;
    bool isInKeyringMark() const { return place_ != Place::Archive; }

    // Takes what the archive held: the deciphered field and whether the mark was there.
    void restore(const QString& fieldText, bool inKeyringMark, const KeyringPort::Attributes& attributes,
                 const QString& what);

    // The attributes the keyring files passwords under.
    static KeyringPort::Attributes accountAttributes(const QString& accountKey);
    static KeyringPort::Attributes roomAttributes(const QString& accountKey, const QString& room);
    static KeyringPort::Attributes facebookTokenAttributes(const QString& accountKey);

private:
    QString text_;
    // Changes as the password is written: the archives write copies of const records.
    mutable Place place_ = Place::Archive;
    // The fall-back is logged once, not at every save.
    mutable bool fallbackLogged_ = false;
};

/*
 * Moves a password between memory, the archive's field and the keyring. restore() takes in what an
 * archive held and settles the place, setText() changes the text, and textForArchive() tries the
 * keyring at a save and returns what the field must hold. The save has to call textForArchive()
 * before it asks isInKeyringMark(), since that call decides the place. The attributes must be the
 * same at save and at load, or the item is not found.
 */
#include "model/KeptPassword.h"

#include "foundation/Log.h"

namespace {

const QString kSchema = QStringLiteral("im.pellune.Password");

QString reason(KeyringPort::Answer answer)
{
    switch (answer) {
    case KeyringPort::Answer::Done:
        return QStringLiteral("done");
    case KeyringPort::Answer::NotFound:
        return QStringLiteral("not found");
    case KeyringPort::Answer::Unavailable:
        return QStringLiteral("no keyring runs");
    case KeyringPort::Answer::Locked:
        return QStringLiteral("the keyring is locked");
    case KeyringPort::Answer::Refused:
        return QStringLiteral("the keyring refused");
    }
    return QString();
}

} // namespace

void KeptPassword::setText(const QString& text)
{
    // Qt compares a null and an empty text as equal, so the null flag is compared too: going from
    // one to the other counts as a change.
    if (text == text_ && text.isNull() == text_.isNull())
        return;
    text_ = text;
    // A new password replaces the one the keyring could not give.
    if (place_ == Place::KeyringUnread)
        place_ = Place::Keyring;
}

QString KeptPassword::textForArchive(const KeyringPort::Attributes& attributes, const QString& label,
                                     const QString& what) const
{
    KeyringPort* keyring = KeyringPort::current();
    if (text_.isEmpty()) {
        // KeyringUnread passes by this branch: its text may be empty only because the keyring
        // could not be read, so nothing is removed and the mark stays.
        if (place_ == Place::Keyring) {
            // Cleared by the user: the keyring forgets it too.
            if (keyring)
                keyring->remove(attributes);
            place_ = Place::Archive;
        }
        return QString(QLatin1String(""));
    }
    // The place goes back to Archive, so that no mark is written beside a filled field.
    if (!keyring) {
        place_ = Place::Archive;
        return text_;
    }
    // Done at every save, also when the keyring already has the password; the item with these
    // attributes is replaced.
    const KeyringPort::Answer answer = keyring->store(label, attributes, text_);
    if (answer == KeyringPort::Answer::Done) {
        place_ = Place::Keyring;
        // After a success, the next fall-back is logged again.
        fallbackLogged_ = false;
        return QString(QLatin1String(""));
    }
    place_ = Place::Archive;
    if (!fallbackLogged_)
        Log::error([&] {
            return QStringLiteral("password of %1 kept enciphered in the archive: %2")
                .arg(what, reason(answer));
        });
    fallbackLogged_ = true;
    return text_;
}

void KeptPassword::restore(const QString& fieldText, bool inKeyringMark,
                           const KeyringPort::Attributes& attributes, const QString& what)
{
    // These values stand for an archive without the mark, and also for NotFound: the place stays
    // Archive, so the next save no longer writes the mark.
    text_ = fieldText;
    place_ = Place::Archive;
    if (!inKeyringMark)
        return;
    KeyringPort* keyring = KeyringPort::current();
    QString secret;
    const KeyringPort::Answer answer =
        keyring ? keyring->lookup(attributes, &secret) : KeyringPort::Answer::Unavailable;
    switch (answer) {
    case KeyringPort::Answer::Done:
        text_ = secret;
        place_ = Place::Keyring;
        return;
    case KeyringPort::Answer::NotFound:
        // Taken out of the keyring by the user: the account is without its password.
        Log::error([&] { return QStringLiteral("password of %1 is not in the keyring").arg(what); });
        return;
    // Unavailable, Locked and Refused all end here.
    default:
        // Kept for a later start; meanwhile the account is without its password.
        place_ = Place::KeyringUnread;
        Log::error([&] {
            return QStringLiteral("password of %1 is in the keyring, which cannot be read: %2")
                .arg(what, reason(answer));
        });
        return;
    }
}

KeyringPort::Attributes KeptPassword::accountAttributes(const QString& accountKey)
{
    return {{QStringLiteral("xdg:schema"), kSchema},
            {QStringLiteral("kind"), QStringLiteral("account")},
            {QStringLiteral("account"), accountKey}};
}

// The other kind and the room name keep this item apart from the account's own password.
KeyringPort::Attributes KeptPassword::roomAttributes(const QString& accountKey, const QString& room)
{
    return {{QStringLiteral("xdg:schema"), kSchema},
            {QStringLiteral("kind"), QStringLiteral("room")},
            {QStringLiteral("account"), accountKey},
            {QStringLiteral("room"), room}};
}

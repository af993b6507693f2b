/*
 * Turns a service number into the label, sample text and keyboard of a user-name field. The three
 * lookups are independent and share no state. A number without a case of its own gets the generic
 * answer, so an unknown service still yields a usable field.
 */
#include "shell/UsernameFieldWords.h"

#include "foundation/Util.h"
#include "model/Service.h"

QString UsernameFieldWords::labelForUsername(std::int32_t service)
{
    switch (service) {
    case ServiceAIM:
        return Util::localizedString(QStringLiteral("label.screenname"), QStringLiteral("Screenname"));
    case ServiceICQ:
        return Util::localizedString(QStringLiteral("label.icq.number"), QStringLiteral("ICQ Number"));
    case ServiceYahoo:
        return Util::localizedString(QStringLiteral("label.yahoo.id"), QStringLiteral("Yahoo ID"));
    // Services with their own sample text further down, such as Jabber and MSN, still share this
    // general label.
    default:
        return Util::localizedString(QStringLiteral("label.username"), QStringLiteral("Username"));
    }
}

QString UsernameFieldWords::exampleForUsername(std::int32_t service)
{
    // Keys and texts must stay within Latin-1, since each byte becomes one character; a UTF-8
    // accent would come out as two.
    const auto text = [](const char* key, const char* value) {
        return Util::localizedString(QString::fromLatin1(key), QString::fromLatin1(value));
    };
    switch (service) {
    case ServiceAIM:
        return text("label.screenname.placeholder", "myscreenname");
    case ServiceGTalk:
        return text("label.gtalk.username.placeholder", "username@gmail.com");
    case ServiceICQ:
        return text("label.icq.number.placeholder", "1234567");
    case ServiceJabber:
        return text("label.jabber.username.placeholder", "username@yourserver.example");
    case ServiceMSN:
        return text("label.msn.username.placeholder", "username@hotmail.com");
    case ServiceMySpace:
        return text("label.myspace.username.placeholder", "username@example.com");
    case ServiceYahoo:
        return text("label.yahoo.username.placeholder", "username@yahoo.com");
    case ServiceFacebook:
        return text("label.facebook.username.placeholder", "username@example.com");
    default:
        return text("label.generic.username.placeholder", "example username");
    }
}

KeyboardType UsernameFieldWords::keyboardTypeForUsername(std::int32_t service)
{
    // An ICQ number is digits only, while other names may need letters or an @ sign.
    return service == ServiceICQ ? KeyboardType::NumberPad : KeyboardType::EmailAddress;
}

#pragma once

#include "ContactsTestFiles.h"

#include <QByteArray>

// Address-book exports shaped like the ones phones, desktop address books and mail programs write.
namespace contactstest {

// A phone's 2.1 export: CRLF, quoted-printable names, a soft line break right before a blank line,
// no UIDs, two people.
inline QByteArray phoneExport()
{
    return crlf("BEGIN:VCARD\n"
                "VERSION:2.1\n"
                "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;\n"
                "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BCller\n"
                "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:F=C3=A4hre morgen =\n"
                "fr=C3=BCh=\n"
                "\n"
                "TEL;CELL:+49 170 1234567\n"
                "X-JABBER;HOME:juergen@jabber.example\n"
                "END:VCARD\n"
                "BEGIN:VCARD\n"
                "VERSION:2.1\n"
                "N:Okafor;Ada;;;\n"
                "FN:Ada Okafor\n"
                "TEL;HOME:+44 20 7946 0018\n"
                "EMAIL;HOME:ada@example.org\n"
                "END:VCARD\n");
}

// A desktop address book's 3.0 export: folded lines, grouped labels, a picture whose base64 has
// one "=" too many.
inline QByteArray desktopExport(const QByteArray& photo)
{
    return crlf("BEGIN:VCARD\n"
                "VERSION:3.0\n"
                "PRODID:-//Example Corp.//Desktop Contacts 13.4//EN\n"
                "N:Nakamura;Kenji;;;\n"
                "FN:Kenji Nakamura\n"
                "item1.TEL;type=CELL;type=VOICE;type=pref:+81 3-1234-5678\n"
                "item1.X-ABLabel:_$!<Mobile>!$_\n"
                "IMPP;X-SERVICE-TYPE=AIM;type=pref:aim:KenjiN\n"
                "PHOTO;ENCODING=b;TYPE=PNG:" +
                foldedBase64(photo, 48) +
                "=\n"
                "UID:desk-kenji-1\n"
                "END:VCARD\n"
                "BEGIN:VCARD\n"
                "VERSION:3.0\n"
                "N:Silva;Beatriz;;;\n"
                "FN:Beatriz Silva\n"
                "NOTE:Met at the harbour conference\\, 2022. Prefers calls in the morni\n"
                " ng.\n"
                "TEL;type=WORK:+351 21 000 0000\n"
                "UID:desk-beatriz-2\n"
                "END:VCARD\n");
}

// A mail program's 2.1 export: a picture ended by a blank line, and the assistant's card nested
// in the person's AGENT property.
inline QByteArray mailExport(const QByteArray& photo)
{
    return crlf("BEGIN:VCARD\n"
                "VERSION:2.1\n"
                "N:Lindqvist;Maja\n"
                "FN:Maja Lindqvist\n"
                "ORG:Nordvik AB\n"
                "TEL;WORK;VOICE:+46 8 123 456\n"
                "AGENT:\n"
                "BEGIN:VCARD\n"
                "VERSION:2.1\n"
                "N:Berg;Erik\n"
                "FN:Erik Berg\n"
                "TEL;WORK;VOICE:+46 8 123 457\n"
                "END:VCARD\n"
                "EMAIL;PREF;INTERNET:maja@nordvik.example\n"
                "PHOTO;TYPE=PNG;ENCODING=BASE64:\n"
                " " +
                foldedBase64(photo, 74) +
                "\n"
                "\n"
                "REV:20230412T101500Z\n"
                "END:VCARD\n");
}

// An e-mail client's 4.0 export: LF line ends, a blank line between the cards, and a line that
// is no property at all.
inline QByteArray mailClientExport()
{
    return "BEGIN:VCARD\n"
           "VERSION:4.0\n"
           "FN:Priya Raman\n"
           "N:Raman;Priya;;;\n"
           "EMAIL;PREF=1:priya@example.net\n"
           "TEL;TYPE=cell;VALUE=TEXT:+91 98450 12345\n"
           "X-MOZILLA-HTML:FALSE\n"
           "this line is not a property\n"
           "UID:mc-priya\n"
           "END:VCARD\n"
           "\n"
           "BEGIN:VCARD\n"
           "VERSION:4.0\n"
           "FN:Tom\xC3\xA1s Ortega\n"
           "EMAIL:tomas@example.net\n"
           "UID:mc-tomas\n"
           "END:VCARD\n";
}

} // namespace contactstest

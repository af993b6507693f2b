#pragma once

#include <QLatin1String>
#include <QString>

// The address book's names of instant-message services. Other services keep the name their card
// gives them ("Skype", "QQ").
inline constexpr QLatin1String kInstantMessageServiceAIM("AIM");
inline constexpr QLatin1String kInstantMessageServiceJabber("Jabber");
inline constexpr QLatin1String kInstantMessageServiceICQ("ICQ");
inline constexpr QLatin1String kInstantMessageServiceMSN("MSN");
inline constexpr QLatin1String kInstantMessageServiceYahoo("Yahoo");

// One instant-message handle of a card: a service name and a user name. A handle written both as
// IMPP and as an X- field (as some programs do) is one handle; the label is the card's, empty when
// it gives none; the identifier names the handle while the program runs.
struct InstantMessageHandle {
    QString service;
    QString username;
    QString label;
    int identifier = -1;
};

/*
 * Maps service numbers to identifiers and display names through one fixed table, and identifiers
 * back to numbers. Lookups by number go through rowFor, which sends numbers outside the table to
 * the default row, so an unknown service still gets a text. The number is the index into the
 * table, so the rows must stay in the order of the Service enum.
 */
#include "model/Service.h"

#include "foundation/Util.h"

#include <array>

namespace {

struct ServiceRow {
    const char* identifier;
    const char* displayKey;
    const char* displayDefault;
    const char* longKey;
    const char* longDefault;
};

// Indexed by service number.
constexpr std::array<ServiceRow, 12> kServices{{
    {"aim", "service.aim", "AOL Instant Messenger", "service.long.aim", "AIM / MobileMe"},
    {"gtalk", "service.gtalk", "Google Talk", "service.long.gtalk", "Google Talk"},
    {"icq", "service.icq", "ICQ", "service.long.icq", "ICQ"},
    {"jabber", "service.jabber", "Jabber", "service.long.jabber", "Jabber"},
    {"msn", "service.msn", "Windows Live Messenger", "service.long.msn", "MSN / Windows Live"},
    {"msim", "service.myspace", "MySpace IM", "service.long.myspace", "MySpace IM"},
    {"sametime", "service.sametime", "Sametime", "service.long.sametime", "Sametime"},
    {"yahoo", "service.yahoo", "Yahoo! Messenger", "service.long.yahoo", "Yahoo! Messenger"},
    {"fbim", "service.facebook", "Facebook IM", "service.long.facebook", "Facebook IM"},
    {"zw", "service.default", "PelluneIM", "service.long.default", "PelluneIM"},
    {"addressbook", "service.contact", "Contact", "service.long.contact", "Address Book Contact"},
    {"hoxa", "service.hoxa", "Pellune Hoxaer", "service.long.hoxa", "Pellune Hoxaer"},
}};

const ServiceRow& rowFor(std::int32_t service)
{
    // Checked before the cast to size_t: -1 and 12 both lie outside the 12 rows and give row 9.
    if (service < 0 || service >= static_cast<std::int32_t>(kServices.size()))
        return kServices[ServiceZW];
    return kServices[static_cast<size_t>(service)];
}

} // namespace

QString StringFromService(std::int32_t service)
{
    return QString::fromLatin1(rowFor(service).identifier);
}

std::int32_t ServiceFromString(const QString& text)
{
    for (std::int32_t s = 0; s < static_cast<std::int32_t>(kServices.size()); ++s) {
        // Row 9 is left out of the comparison because 9 is also the answer for no match; its own
        // identifier and an unknown text end at the same return.
        if (s != ServiceZW && text == QLatin1String(kServices[static_cast<size_t>(s)].identifier))
            return s;
    }
    return ServiceZW;
}

QString StringDisplayFromService(std::int32_t service)
{
    const ServiceRow& row = rowFor(service);
    return Util::localizedString(QString::fromLatin1(row.displayKey),
                                 QString::fromLatin1(row.displayDefault));
}

QString StringDisplayFromServiceLong(std::int32_t service)
{
    const ServiceRow& row = rowFor(service);
    return Util::localizedString(QString::fromLatin1(row.longKey), QString::fromLatin1(row.longDefault));
}

#pragma once

#include <QString>

#include <cstdint>

// The messaging services every account, contact and stored name is tied to. The short identifier
// is what the relay server, stored keys and icon file names use.
enum Service : std::int32_t {
    ServiceAIM = 0,
    ServiceGTalk = 1,
    ServiceICQ = 2,
    ServiceJabber = 3,
    ServiceMSN = 4,
    ServiceMySpace = 5,
    ServiceSametime = 6,
    ServiceYahoo = 7,
    ServiceFacebook = 8,
    ServiceZW = 9, // the relay server itself, sender of system messages
    ServiceAddressBook = 10,
    ServiceHoxa = 11,
};

// The short identifier; every number without one of its own (9 included) gives "zw".
QString StringFromService(std::int32_t service);
// The service whose short identifier is exactly the text (case counts); anything else gives 9.
std::int32_t ServiceFromString(const QString& text);
// Localized display names; 9 and unknown numbers use the default row.
QString StringDisplayFromService(std::int32_t service);
QString StringDisplayFromServiceLong(std::int32_t service);

// Service families.
inline bool isOSCARService(std::int32_t s)
{
    return s == ServiceAIM || s == ServiceICQ;
}
inline bool isXMPPService(std::int32_t s)
{
    return s == ServiceGTalk || s == ServiceJabber;
}
inline bool isJabberService(std::int32_t s)
{
    return s == ServiceJabber;
}
inline bool isGTalkService(std::int32_t s)
{
    return s == ServiceGTalk;
}
inline bool isFBIMService(std::int32_t s)
{
    return s == ServiceFacebook;
}

#pragma once

#include "session/QueryString.h"

// The push and auto-away settings the server acts on while the client is away. The first listen
// of every connection and the detach both hand them over.
class PushSettings {
public:
    // "pushtoken" (Base64, "" without a device token), "pushenv", "pushnopreview",
    // "excludedisconnects", "pushsound" and "pushpopfirst" (with a device token only),
    // "autoawayminutes" ("0" when auto-away is off) and "autoawaymessage". The e-mail address is
    // the caller's: the two calls name it differently.
    static void addTo(CallParameters& params);
    static bool hasDeviceToken();
};

#pragma once

#include <QLatin1String>

// Posted (no object) when the roster, presence or invitations changed; list screens rebuild.
inline constexpr QLatin1String BuddyListChangeNotification("QVBuddyListChange");
// Posted when own accounts changed (signed on or off, added, removed).
inline constexpr QLatin1String AccountsDataChangeNotification("QVAccountsDataChange");
// Posted by a contact search whose result shading appeared or went (object: the search).
inline constexpr QLatin1String SearchShadingStateChangeNotification("SearchShadingStateChange");

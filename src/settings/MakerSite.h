#pragma once

#include <QString>

// The maker's outside addresses. Each is a setting (a user-defaults key, read through the
// preferences) with the maker's own value as default: the web site, where the support page and
// the folder of wallpaper pictures live, and the support mail address; the store page and the
// legal notice are texts of the localization table.
class MakerSite {
public:
    // "makerWebSite": no trailing "/".
    static QString webSiteUrl();
    static QString supportPageUrl();
    // The folder of full wallpaper pictures the resources lack, ending in "/".
    static QString wallpaperFolderUrl();
    // "supportEmail".
    static QString supportEmailAddress();
    static QString storePageUrl();
    static QString legalNotice();
};

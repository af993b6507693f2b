/*
 * Builds the maker's addresses from preferences and localized texts at each call, keeping nothing,
 * so a changed setting counts from the next call on. The support page and the wallpaper folder
 * both hang off webSiteUrl().
 */
#include "settings/MakerSite.h"

#include "foundation/Preferences.h"
#include "foundation/Util.h"

namespace {

QString setting(const char* key, const char* defaultValue)
{
    const QString k = QLatin1String(key);
    return Preferences::getOrInitStringProperty(k, k, QLatin1String(defaultValue)).trimmed();
}

} // namespace

QString MakerSite::webSiteUrl()
{
    QString url = setting("makerWebSite", "http://www.pellune.example");
    // Takes off every trailing slash, not just one: the paths appended below begin with their own,
    // and "site//" would otherwise give "site///support/iphone/".
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString MakerSite::supportPageUrl()
{
    return webSiteUrl() + QStringLiteral("/support/iphone/");
}

QString MakerSite::wallpaperFolderUrl()
{
    return webSiteUrl() + QStringLiteral("/wallpapers/");
}

QString MakerSite::supportEmailAddress()
{
    return setting("supportEmail", "support@pellune.example");
}

QString MakerSite::storePageUrl()
{
    return Util::localizedString(QStringLiteral("url.appstore.ipad"),
                                 QStringLiteral("http://store.pellune.example/pellune-im"));
}

QString MakerSite::legalNotice()
{
    return Util::localizedString(QStringLiteral("label.copyright"),
                                 QStringLiteral("Copyright \u00A9 Pellune. All rights reserved."));
}

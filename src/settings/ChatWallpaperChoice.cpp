/*
 * Turns the stored wallpaper name into what the chat windows draw and keeps the result until the
 * name changes, a choice is made or the list is replaced. The settings call choose(), which stores
 * the name and posts the notification; the windows then ask wallpaper(), isSolid() or color().
 */
#include "settings/ChatWallpaperChoice.h"

#include "foundation/Preferences.h"
#include "platform/core/NotificationCenter.h"
#include "settings/Wallpaper.h"

ChatWallpaperChoice& ChatWallpaperChoice::shared()
{
    static ChatWallpaperChoice choice;
    return choice;
}

const std::optional<ChatWallpaper>& ChatWallpaperChoice::wallpaper()
{
    // The stored name can change without this choice (defaults reset, another writer): what was
    // made of an older name is stale.
    const QString name = Preferences::chatScreenBackground();
    // An unknown name is cached too, as an empty inner optional, so it is looked up once and not
    // at every call.
    if (!cached_ || cachedName_ != name) {
        cached_ = list_ ? list_(name) : fromWallpaperList(name);
        cachedName_ = name;
    }
    return *cached_;
}

void ChatWallpaperChoice::choose(const QString& name)
{
    Preferences::setChatScreenBackground(name);
    // Dropped even when the name stays the same: a new custom picture is stored under the same
    // name as the last one.
    cached_.reset();
    if (const std::shared_ptr<Wallpaper> listed = Wallpaper::wallpaperForName(name))
        listed->prefetchFullImage();
    // Posted last, so that an observer asking wallpaper() at once gets the new choice.
    ChatWallpaperChangedNotification.post(this);
}

bool ChatWallpaperChoice::isSolid()
{
    const std::optional<ChatWallpaper>& chosen = wallpaper();
    return chosen && chosen->solid;
}

Color ChatWallpaperChoice::color()
{
    const std::optional<ChatWallpaper>& chosen = wallpaper();
    return chosen ? chosen->colorOverride : Color();
}

std::optional<ChatWallpaper> ChatWallpaperChoice::fromWallpaperList(const QString& name)
{
    const std::shared_ptr<Wallpaper> listed = Wallpaper::wallpaperForName(name);
    if (!listed)
        return std::nullopt;
    ChatWallpaper chosen;
    chosen.thumbnailImageName = listed->thumbnailImageName();
    chosen.fullImageUrlPath = listed->fullImageUrlPath();
    chosen.fullImage = listed->fullImage();
    chosen.colorOverride = listed->colorOverride();
    chosen.solid = listed->isSolid();
    return chosen;
}

void ChatWallpaperChoice::setList(List list)
{
    list_ = std::move(list);
    cached_.reset();
}

/*
 * Answers the chat windows' wallpaper lookups by copying what a Wallpaper knows into a plain
 * ChatWallpaper, through one shared instance registered with the port.
 */
#include "settings/WallpaperScreens.h"

#include "settings/Wallpaper.h"

void WallpaperScreens::install()
{
    static const std::shared_ptr<WallpaperScreens> screens = std::make_shared<WallpaperScreens>();
    WallpaperPort::install(screens);
}

std::optional<ChatWallpaper> WallpaperScreens::wallpaperForName(const QString& name)
{
    const std::shared_ptr<Wallpaper> wallpaper = Wallpaper::wallpaperForName(name);
    // Null means an unknown name; "custom" passes even when no picture file exists, and fullImage
    // is then null.
    if (!wallpaper)
        return std::nullopt;
    ChatWallpaper chosen;
    chosen.thumbnailImageName = wallpaper->thumbnailImageName();
    chosen.fullImageUrlPath = wallpaper->fullImageUrlPath();
    chosen.fullImage = wallpaper->fullImage();
    chosen.colorOverride = wallpaper->colorOverride();
    chosen.solid = wallpaper->isSolid();
    return chosen;
}

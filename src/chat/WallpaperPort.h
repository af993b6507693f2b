#pragma once

#include "model/InstalledPort.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

#include <QString>

#include <optional>

// A wallpaper as the chat windows draw it: a picture (its thumbnail while the full picture
// loads from its address), or one colour.
struct ChatWallpaper {
    QString thumbnailImageName;
    QString fullImageUrlPath;
    Image fullImage;
    // The colour of a colour wallpaper; null for a picture.
    Color colorOverride;
    // One colour: the transcript draws opaque balloons.
    bool solid = false;
};

// What a "chatBackground" name stands for, answered by the wallpaper list, which installs it.
// Without one the name is taken as a picture of the resources.
class WallpaperPort : public InstalledPort<WallpaperPort> {
public:
    virtual ~WallpaperPort();

    // None for a name the list does not know.
    virtual std::optional<ChatWallpaper> wallpaperForName(const QString& name) = 0;
    // Called after every change of the wallpaper.
    virtual void prefetchFullImage(const ChatWallpaper& wallpaper) {}

    static std::optional<ChatWallpaper> resolve(const QString& name);

    // Hides the base's to count installs: what was resolved through a port before is stale.
    static void install(std::shared_ptr<WallpaperPort> port);
    static unsigned installCount();
};

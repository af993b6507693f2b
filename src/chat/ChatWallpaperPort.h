#pragma once

#include "model/InstalledPort.h"
#include "platform/graphics/Color.h"

#include <QLatin1String>

// Posted, with the chat window class as object, when the chat wallpaper changed.
inline constexpr QLatin1String ChatWallpaperChangedNotification("PelluneChatWallpaperChanged");

// What the transcript needs of the chat wallpaper, which the chat windows own and install. Without
// one the wallpaper counts as the default picture: not a solid colour, no colour.
class ChatWallpaperPort : public InstalledPort<ChatWallpaperPort> {
public:
    virtual ~ChatWallpaperPort();

    // The wallpaper is one colour rather than a picture.
    virtual bool isSolidBackground() = 0;
    // That colour; null when there is none.
    virtual Color wallpaperColor() = 0;

    static bool solid();
    static Color color();
};

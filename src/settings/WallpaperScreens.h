#pragma once

#include "chat/WallpaperPort.h"

// The chat windows' way to the wallpaper list: what a stored "chatBackground" name stands for.
class WallpaperScreens : public WallpaperPort {
public:
    // Installed for the life of the process.
    static void install();

    std::optional<ChatWallpaper> wallpaperForName(const QString& name) override;
};

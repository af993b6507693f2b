#include "chat/WallpaperPort.h"

WallpaperPort::~WallpaperPort() = default;

std::optional<ChatWallpaper> WallpaperPort::resolve(const QString& name)
{
    if (WallpaperPort* port = current())
        return port->wallpaperForName(name);
    ChatWallpaper picture;
    picture.fullImage = Image::named(name);
    if (picture.fullImage.isNull())
        return std::nullopt;
    return picture;
}

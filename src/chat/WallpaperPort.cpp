#include "chat/WallpaperPort.h"

namespace {
unsigned g_installs = 0;
}

WallpaperPort::~WallpaperPort() = default;

void WallpaperPort::install(std::shared_ptr<WallpaperPort> port)
{
    InstalledPort<WallpaperPort>::install(std::move(port));
    ++g_installs;
}

unsigned WallpaperPort::installCount()
{
    return g_installs;
}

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

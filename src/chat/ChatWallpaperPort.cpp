/*
 * Answers what the wallpaper is through the installed port; with none installed, not solid and a
 * default Color.
 */
#include "chat/ChatWallpaperPort.h"

ChatWallpaperPort::~ChatWallpaperPort() = default;

bool ChatWallpaperPort::solid()
{
    ChatWallpaperPort* port = current();
    return port != nullptr && port->isSolidBackground();
}

Color ChatWallpaperPort::color()
{
    ChatWallpaperPort* port = current();
    return port != nullptr ? port->wallpaperColor() : Color();
}

#pragma once

#include "platform/core/Notice.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

#include <QString>

#include <functional>
#include <optional>

// Posted, with the choice as object, when the chat wallpaper changed.
inline constexpr Notice<> ChatWallpaperChangedNotification("PelluneChatWallpaperChanged");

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

// The chat wallpaper the user chose, one for every chat window: the settings choose it and the
// chat windows and their transcripts ask it what to draw.
class ChatWallpaperChoice {
public:
    // What a "chatBackground" name stands for; none for a name it does not know.
    using List = std::function<std::optional<ChatWallpaper>(const QString& name)>;

    static ChatWallpaperChoice& shared();

    // The chosen one; none when the stored name stands for nothing.
    const std::optional<ChatWallpaper>& wallpaper();
    // Stores the name and tells every window.
    void choose(const QString& name);
    // The wallpaper is one colour rather than a picture.
    bool isSolid();
    // That colour; null when there is none.
    Color color();

    // What the settings' wallpaper list makes of the name.
    static std::optional<ChatWallpaper> fromWallpaperList(const QString& name);
    // For tests: names of their own in place of the wallpaper list (none puts it back).
    void setList(List list);

private:
    List list_;
    std::optional<std::optional<ChatWallpaper>> cached_;
    QString cachedName_;
};

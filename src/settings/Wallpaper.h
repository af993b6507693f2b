#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

#include <QString>

#include <memory>
#include <vector>

class RemoteImageView;

// One chat wallpaper: a built-in picture (a thumbnail and a full picture), a solid colour, or the
// custom picture the user chose, stored as "custom_wallpaper.img" in the documents folder. Full
// pictures the resources lack come from the maker's web folder. The built-in list, the lookup by
// stored name and the custom wallpaper are made once and live for the whole run. Main thread.
class Wallpaper {
public:
    static constexpr const char* kCustomName = "custom";
    static constexpr const char* kCustomFileName = "custom_wallpaper.img";
    // A chosen picture larger than this both ways is stored scaled to fit it.
    static constexpr qreal kCustomMaxSide = 960;

    Wallpaper(QString thumbnailImageName, QString regularImageName, bool solid);
    Wallpaper(QString colorOverrideString, bool solid);

    bool isSolid() const { return solid_; }
    const QString& thumbnailImageName() const { return thumbnailImageName_; }
    const QString& regularImageName() const { return regularImageName_; }
    const QString& colorOverrideString() const { return colorOverrideString_; }
    // What "chatBackground" stores: the colour, else the full picture's name; none for the
    // custom wallpaper, which is stored as "custom".
    QString imageNameForPreferences() const;

    static const std::vector<std::shared_ptr<Wallpaper>>& wallpaperItems();
    // "custom" gives the custom wallpaper; none for a name no built-in wallpaper has.
    static std::shared_ptr<Wallpaper> wallpaperForName(const QString& name);
    static const std::shared_ptr<Wallpaper>& customWallpaper();
    bool isCustom() const;

    // "groupTable" and "flatTable" are the theme's colours, "#RRGGBB" and "#AARRGGBB" colours of
    // their own; anything else is logged and gives none (a null colour).
    static Color colorFromColorString(const QString& text);
    Color colorOverride() const;

    // The full picture from the resources, or the custom picture's file; none otherwise.
    Image fullImage() const;
    // Where the full picture is on the maker's web site; with a scale of 2 the name has "@2x"
    // before its extension. None without a full picture's name.
    QString fullImageUrlPath() const;
    QString fullImageUrlPath(float scaleFactor) const;
    void prefetchFullImage() const {}
    // The tile's picture: a colour painted into an image (a point for a solid colour, the
    // tile's size otherwise) or the thumbnail; the tile fills itself keeping the proportions.
    void setThumbnailImageOn(RemoteImageView& tile) const;

    static QString customImagePath();
    // The picture as the custom wallpaper's file, scaled to fit 960 x 960 when it is larger both
    // ways, written whole or not at all (the earlier picture stays then). False when it could not
    // be written (logged).
    static bool storeCustomImage(const Image& image);

private:
    Wallpaper() = default;

    bool solid_ = false;
    QString thumbnailImageName_;
    QString regularImageName_;
    QString colorOverrideString_;
};

/*
 * Turns the wallpaper names kept in the preferences into wallpaper objects, and those into
 * colours, images and web paths. The built-in list and its name index are filled together on first
 * use and share the same objects; the custom wallpaper stands outside both and is known by its
 * address. Empty strings steer the getters: a colour text marks a colour, a full picture's name
 * marks a picture, and the custom wallpaper has neither.
 */
#include "settings/Wallpaper.h"

#include "foundation/Log.h"
#include "foundation/PelluneParams.h"
#include "foundation/Util.h"
#include "platform/core/DurableFile.h"
#include "platform/graphics/Image.h"
#include "screenkit/RemoteImageView.h"
#include "settings/MakerSite.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/ImageHelpers.h"
#include "shell/UICache.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>

namespace {

struct BuiltIn {
    std::vector<std::shared_ptr<Wallpaper>> items;
    QHash<QString, std::shared_ptr<Wallpaper>> byName;
};

// Allocated on first use and not deleted, so references handed out stay valid even while static
// objects are destroyed at exit.
const BuiltIn& builtIn()
{
    static const BuiltIn* list = [] {
        auto* b = new BuiltIn;
        for (const char* name : {"light", "fish", "lavender_dusk", "maple", "cobbles", "bamboo", "dew_drop",
                                 "eiffel", "rocks", "wave", "temple_water", "spa", "honeycomb"}) {
            // For "fish" the pair is "wallpaper_fish_thumbnail.jpg" and "wallpaper_fish.jpg"; the
            // second is also its key in byName.
            const QString base = QStringLiteral("wallpaper_") + QLatin1String(name);
            b->items.push_back(std::make_shared<Wallpaper>(base + QStringLiteral("_thumbnail.jpg"),
                                                           base + QStringLiteral(".jpg"), false));
        }
        for (const char* colour : {"flatTable", "#FFFFFF", "#808080"})
            b->items.push_back(std::make_shared<Wallpaper>(QLatin1String(colour), true));
        // Keyed by the same text the preferences store, so a saved name finds its item. The match
        // is exact: "#ffffff" would miss "#FFFFFF".
        for (const auto& item : b->items)
            b->byName.insert(item->imageNameForPreferences(), item);
        return b;
    }();
    return *list;
}

// True for an empty view as well, so the caller has to check the length itself.
bool allHex(QStringView digits)
{
    for (QChar c : digits) {
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return false;
    }
    return true;
}

} // namespace

Wallpaper::Wallpaper(QString thumbnailImageName, QString regularImageName, bool solid)
    : solid_(solid), thumbnailImageName_(std::move(thumbnailImageName)),
      regularImageName_(std::move(regularImageName))
{
}

Wallpaper::Wallpaper(QString colorOverrideString, bool solid)
    : solid_(solid), colorOverrideString_(std::move(colorOverrideString))
{
}

QString Wallpaper::imageNameForPreferences() const
{
    return !colorOverrideString_.isEmpty() ? colorOverrideString_ : regularImageName_;
}

const std::vector<std::shared_ptr<Wallpaper>>& Wallpaper::wallpaperItems()
{
    return builtIn().items;
}

std::shared_ptr<Wallpaper> Wallpaper::wallpaperForName(const QString& name)
{
    // Tested first because the custom wallpaper is not in byName. An unknown name yields the
    // hash's default value, a null pointer.
    if (name == QLatin1String(kCustomName))
        return customWallpaper();
    return builtIn().byName.value(name);
}

const std::shared_ptr<Wallpaper>& Wallpaper::customWallpaper()
{
    static const auto* custom = new std::shared_ptr<Wallpaper>(new Wallpaper());
    return *custom;
}

bool Wallpaper::isCustom() const
{
    return this == customWallpaper().get();
}

Color Wallpaper::colorFromColorString(const QString& text)
{
    if (text == QLatin1String("groupTable"))
        return BackgroundsAndColors::instance()->groupTableBackgroundColor;
    if (text == QLatin1String("flatTable"))
        return BackgroundsAndColors::instance()->flatBackgroundColorForTile();
    // The lengths count the "#": "#808080" has 7 characters and passes on "808080"; with two alpha
    // digits in front it has 9. Other lengths, such as "#FFF", fall through to the log.
    if (text.startsWith(QLatin1Char('#')) && allHex(QStringView(text).mid(1))) {
        if (text.size() == 7)
            return UICache::colorWithRGB(text.mid(1));
        if (text.size() == 9)
            return UICache::colorWithARGB(text.mid(1));
    }
    Log::error([&] { return QStringLiteral("invalid color: %1").arg(text); });
    return Color();
}

Color Wallpaper::colorOverride() const
{
    // The empty text is caught here, since colorFromColorString would log it as an invalid colour.
    return colorOverrideString_.isEmpty() ? Color() : colorFromColorString(colorOverrideString_);
}

Image Wallpaper::fullImage() const
{
    if (!regularImageName_.isEmpty())
        return Image::named(regularImageName_);
    // The file is looked for on each call, so a picture stored a moment ago is found without
    // resetting anything.
    if (isCustom() && QFile::exists(customImagePath()))
        return Image::fromFile(customImagePath());
    return Image();
}

QString Wallpaper::fullImageUrlPath() const
{
    return fullImageUrlPath(PelluneParams::scaleFactor());
}

QString Wallpaper::fullImageUrlPath(float scaleFactor) const
{
    if (regularImageName_.isEmpty())
        return QString();
    QString name = regularImageName_;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (scaleFactor == 2.0f && dot >= 0)
        name = QStringLiteral("%1@2x%2").arg(name.left(dot), name.mid(dot));
    return MakerSite::wallpaperFolderUrl() + name;
}

void Wallpaper::setThumbnailImageOn(RemoteImageView& tile) const
{
    Image picture;
    if (!colorOverrideString_.isEmpty()) {
        // One point is enough for a solid colour, because the aspect-fill mode set below stretches
        // it over the tile.
        const auto swatch = std::make_shared<View>(solid_ ? QRectF(0, 0, 1, 1) : tile.bounds());
        swatch->setBackgroundColor(colorOverride());
        picture = ImageHelpers::imageFromUIView(*swatch);
    } else {
        picture = Image::named(thumbnailImageName_);
    }
    tile.setContentMode(ContentMode::ScaleAspectFill);
    tile.setDefaultImage(picture);
    tile.setUrlPath(QString());
}

QString Wallpaper::customImagePath()
{
    return QDir(Util::docPath()).filePath(QLatin1String(kCustomFileName));
}

bool Wallpaper::storeCustomImage(const Image& image)
{
    if (image.isNull())
        return false;
    Image stored = image;
    // Both sides must exceed the limit: 2000 x 800 is stored unscaled, 2000 x 1000 is scaled.
    if (image.size().width() > kCustomMaxSide && image.size().height() > kCustomMaxSide)
        stored =
            ImageHelpers::imageScaledKeepingAspectRatioForSize(image, QSizeF(kCustomMaxSide, kCustomMaxSide));
    // Encoded in memory first, so a failed encoding returns before the earlier file is touched.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!stored.qimage().save(&buffer, "PNG")) {
        Log::error(QStringLiteral("custom wallpaper not encoded"));
        return false;
    }
    // Written whole or not at all: a cut-short write must not leave a broken picture behind.
    QString why;
    if (!DurableFile::write(customImagePath(), png, &why)) {
        Log::error([&] { return QStringLiteral("custom wallpaper not written: %1").arg(why); });
        return false;
    }
    return true;
}

/*
 * Supplies the balloon picture for a colour and the arithmetic from text size to balloon and row
 * size. Setting a colour loads the picture and its stretchable form at once, while the opaque form
 * is made on first use and kept until the colour, wallpaper or theme changes. The icon and name
 * switches, which subclasses can override, feed into the wrap width and the row height.
 */
#include "chat/BubbleStyle.h"

#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "settings/ChatWallpaperChoice.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/ImageHelpers.h"

#include <algorithm>
#include <cmath>

namespace {

// Below this a wrapped balloon would hold a word or two a line.
constexpr qreal kMinimumTextWidth = 120;

} // namespace

Font BubbleStyle::bubbleTextFont()
{
    return Font::systemFont(bubbleTextFontSize());
}

BubbleStyle::BubbleStyle(const QString& colorName)
{
    InstanceCount::created("BubbleStyle");
    setBubbleColorName(colorName);
    ChatWallpaperChangedNotification.observe(lifetime_, {}, [this] { onWallpaperChanged(); });
    // Without a colour of its own a solid wallpaper shows the theme's.
    PelluneColorThemeChangedNotification.observe(lifetime_, {}, [this] { onWallpaperChanged(); });
}

BubbleStyle::~BubbleStyle()
{
    InstanceCount::destroyed("BubbleStyle");
}

void BubbleStyle::setBubbleColorName(const QString& name)
{
    colorName_ = name;
    rawImage_ = Image::named(QStringLiteral("balloon_%1.png").arg(name));
    // A missing picture is only logged; the style goes on with a null image.
    if (rawImage_.isNull())
        Log::error([&] { return QStringLiteral("no balloon picture for the colour %1").arg(name); });
    capImage_ = rawImage_.stretchable(kLeftCapWidth, kTopCapHeight);
    // A null image marks the opaque form as out of date, so opaqueCapImage() makes it again in the
    // new colour.
    opaqueCapImage_ = Image();
}

Image BubbleStyle::opaqueCapImage()
{
    if (!opaqueCapImage_.isNull())
        return opaqueCapImage_;
    if (!ChatWallpaperChoice::shared().isSolid()) {
        opaqueCapImage_ = capImage_;
        return opaqueCapImage_;
    }
    Color color = ChatWallpaperChoice::shared().color();
    if (color.isNull())
        color = BackgroundsAndColors::instance()->flatBackgroundColorForTile();
    // The colour goes behind the unstretched picture first, and the caps are set on the result.
    opaqueCapImage_ = ImageHelpers::imageOpaqueWithBackgroundColor(rawImage_, color)
                          .stretchable(kLeftCapWidth, kTopCapHeight);
    return opaqueCapImage_;
}

void BubbleStyle::onWallpaperChanged()
{
    opaqueCapImage_ = Image();
}

bool BubbleStyle::isShowingBuddyIcon() const
{
    return Preferences::isShowBuddyIconInChat();
}

qreal BubbleStyle::textWidthPortrait() const
{
    return isShowingBuddyIcon() ? kTextWidthWithIcon : kTextWidthWithoutIcon;
}

qreal BubbleStyle::textWidthLandscape() const
{
    return textWidthPortrait();
}

qreal BubbleStyle::textWidthForTableWidth(qreal tableWidth) const
{
    // Written as a negation so that NaN, like zero and negative widths, falls back to the unscaled
    // width.
    if (!(tableWidth > 0))
        return textWidthPortrait();
    // With icons, a table 320 wide gives floor(410 * 320 / 768) = 170; one 200 wide would give 106
    // and is raised to 120.
    return std::max(kMinimumTextWidth, std::floor(textWidthPortrait() * tableWidth / kReferenceTableWidth));
}

qreal BubbleStyle::bubbleWidthForTextSize(const QSizeF& textSize) const
{
    // The two cases meet without a jump: 14 + 36 is 50 as well.
    return textSize.width() < 14 ? 50 : textSize.width() + 36;
}

qreal BubbleStyle::bubbleHeightForTextSize(const QSizeF& textSize) const
{
    return textSize.height() + 12;
}

QSizeF BubbleStyle::bubbleSizeForTextSize(const QSizeF& textSize) const
{
    return QSizeF(bubbleWidthForTextSize(textSize), bubbleHeightForTextSize(textSize));
}

qreal BubbleStyle::rowHeightForTextSize(const QSizeF& textSize) const
{
    // Text 22.4 high makes a balloon of 34.4, cut to 34; an icon brings the row to 44 and a name
    // below to 56.
    qreal height = std::trunc(bubbleHeightForTextSize(textSize));
    if (isShowingBuddyIcon())
        height += 10;
    if (isShowingBuddyDisplayBelowBubble())
        height += 12;
    return height;
}

void BubbleStyle::followColorSetting(std::function<QString()> readSetting)
{
    // The notice comes for changes to other defaults too, so the name is compared before a picture
    // is loaded again.
    UserDefaultsDidChangeNotification.observe(lifetime_, {}, [this, read = std::move(readSetting)] {
        const QString name = read();
        if (name != colorName_)
            setBubbleColorName(name);
    });
}

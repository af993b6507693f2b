/*
 * Turns an account or a bare mode number into an icon name, a picture or a text colour. An account
 * is first sorted into mobile, idle or a mode, and the mode's name then comes from the same table
 * that serves plain numbers. Functions not told which set to use read the shapes preference at
 * each call. Modes 2 and 6 look alike, as do 4 and 5, in both icon and colour; unlisted modes
 * become offline and grey.
 */
#include "shell/StatusIcons.h"

#include "foundation/Preferences.h"
#include "model/Account.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "shell/ImageHelpers.h"
#include "shell/UICache.h"

namespace {

constexpr qreal kModeIconSide = 13;

} // namespace

QString StatusIcons::modeImageNameForMode(std::int32_t mode, bool shape)
{
    QString base;
    switch (mode) {
    case 1:
        base = QStringLiteral("invisible");
        break;
    case 2:
    case 6:
        base = QStringLiteral("dnd");
        break;
    case 3:
        base = QStringLiteral("away");
        break;
    case 4:
    case 5:
        base = QStringLiteral("online");
        break;
    default:
        base = QStringLiteral("offline");
        break;
    }
    // Mode 6 with shapes gives "dnd_cb.png", mode 0 without them "offline.png".
    return base + (shape ? QStringLiteral("_cb.png") : QStringLiteral(".png"));
}

QString StatusIcons::modeImageName(const Account& account, bool shape)
{
    const QString suffix = shape ? QStringLiteral("_cb.png") : QStringLiteral(".png");
    // Tested first, so a mobile account shows this icon even when it is not online.
    if (account.isMobile())
        return QStringLiteral("mobile") + suffix;
    // Offline counts as 0, which the table sends to its default, whatever mode the account still
    // holds.
    const std::int32_t mode = account.online() ? account.mode() : 0;
    // Idle replaces mode 4 alone: an idle account in mode 3 still shows "away".
    if (account.online() && mode == 4 && account.isIdle())
        return QStringLiteral("idle") + suffix;
    return modeImageNameForMode(mode, shape);
}

Image StatusIcons::modeImage(const Account* account)
{
    if (account == nullptr)
        return {};
    return Image::named(modeImageName(*account, Preferences::isUsingShapesForStatus()));
}

Image StatusIcons::modeImageForMode(std::int32_t mode)
{
    return modeImageForMode(mode, Preferences::isUsingShapesForStatus());
}

Image StatusIcons::modeImageForMode(std::int32_t mode, bool shape)
{
    return Image::named(modeImageNameForMode(mode, shape));
}

Image StatusIcons::multipleModesImage(const std::vector<std::int32_t>& modes)
{
    if (modes.empty())
        return {};
    if (modes.size() == 1)
        return modeImageForMode(modes.front());
    // Three modes make a strip 39 wide and 13 high, with icons at 0, 13 and 26.
    View strip(QRectF(0, 0, kModeIconSide * qreal(modes.size()), kModeIconSide));
    strip.setOpaque(false);
    strip.setBackgroundColor(Color::clearColor());
    for (size_t i = 0; i < modes.size(); ++i) {
        auto icon =
            std::make_shared<ImageView>(QRectF(kModeIconSide * qreal(i), 0, kModeIconSide, kModeIconSide));
        icon->setImage(modeImageForMode(modes[i]));
        strip.addSubview(icon);
    }
    return ImageHelpers::imageFromUIView(strip);
}

Color StatusIcons::textColorForMode(std::int32_t mode)
{
    switch (mode) {
    case 2:
    case 6:
        return UICache::colorWithRed(0.81f, 0.25f, 0.13f, 1);
    case 3:
        return UICache::colorWithRed(0.74f, 0.59f, 0.11f, 1);
    case 4:
    case 5:
        return UICache::colorWithRed(0.24f, 0.55f, 0.13f, 1);
    default:
        return Color::grayColor();
    }
}

/*
 * Decides which skin the lists draw with. current prefers the skin handed over through setCurrent
 * for as long as somebody owns it, and otherwise uses one that skinNamed builds from the
 * preference, cached until the name changes.
 */
#include "screenkit/TileSkin.h"

#include "foundation/Preferences.h"
#include "screenkit/ZolSkin.h"
#include "screenkit/ZolSkin2.h"
#include "screenkit/ZolSkin3.h"

TileSkin::~TileSkin() = default;

std::shared_ptr<TileSkin> TileSkin::skinNamed(const QString& name)
{
    if (name == QLatin1String("Zol2"))
        return std::make_shared<ZolSkin2>();
    if (name == QLatin1String("Zol3"))
        return std::make_shared<ZolSkin3>();
    return std::make_shared<ZolSkin>();
}

namespace {
std::weak_ptr<TileSkin>& handedSkin()
{
    static std::weak_ptr<TileSkin> skin;
    return skin;
}
} // namespace

void TileSkin::setCurrent(const std::shared_ptr<TileSkin>& skin)
{
    handedSkin() = skin;
}

TileSkin& TileSkin::current()
{
    // The lock ends with this return, so the reference stays good only because another owner holds
    // the skin.
    if (const std::shared_ptr<TileSkin> handed = handedSkin().lock())
        return *handed;
    // Made again only when the setting changed: tiles made later take the new class.
    static QString skinName;
    static std::shared_ptr<TileSkin> skin;
    const QString name = Preferences::skinName();
    if (skin == nullptr || name != skinName) {
        skin = skinNamed(name);
        skinName = name;
    }
    return *skin;
}

#include "screenkit/TileSkin.h"

#include "foundation/Preferences.h"
#include "screenkit/ZolSkin.h"
#include "screenkit/ZolSkin2.h"
#include "screenkit/ZolSkin3.h"
#include "shell/PelluneDelegate.h"

TileSkin::~TileSkin() = default;

std::shared_ptr<TileSkin> TileSkin::skinNamed(const QString& name)
{
    if (name == QLatin1String("Zol2"))
        return std::make_shared<ZolSkin2>();
    if (name == QLatin1String("Zol3"))
        return std::make_shared<ZolSkin3>();
    return std::make_shared<ZolSkin>();
}

TileSkin& TileSkin::current()
{
    if (PelluneDelegate* delegate = pellune()) {
        if (auto* skin = dynamic_cast<TileSkin*>(delegate->skin()))
            return *skin;
    }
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

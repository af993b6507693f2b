/*
 * Picks a skin by exact, case-sensitive name and makes a new object per call; an unknown or empty
 * name gives ZolSkin.
 */
#include "contacts/TileSkin.h"

#include "contacts/ZolSkin.h"
#include "contacts/ZolSkin2.h"
#include "contacts/ZolSkin3.h"

TileSkin::~TileSkin() = default;

std::shared_ptr<TileSkin> TileSkin::skinNamed(const QString& name)
{
    if (name == QLatin1String("Zol2"))
        return std::make_shared<ZolSkin2>();
    if (name == QLatin1String("Zol3"))
        return std::make_shared<ZolSkin3>();
    return std::make_shared<ZolSkin>();
}

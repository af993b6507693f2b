#include "screenkit/TileSkin.h"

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

#pragma once

#include "screenkit/NumberedSkin.h"
#include "screenkit/ZolAccountTile4.h"

// Tiles with the icon on the left: the skin of the default setting "Zol2".
class ZolSkin2 final : public NumberedSkin<2, ZolAccountTile4> {};

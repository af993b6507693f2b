#pragma once

#include "screenkit/NumberedSkin.h"
#include "screenkit/ZolAccountTile3.h"

// Tiles with the icon on the right; also the skin of unknown setting values.
class ZolSkin final : public NumberedSkin<1, ZolAccountTile3> {};

#pragma once

#include "screenkit/NumberedSkin.h"
#include "screenkit/ZolAccountTile3.h"

// Tiles with the icon on the right, in rows of their own.
class ZolSkin3 final : public NumberedSkin<3, ZolAccountTile3> {};

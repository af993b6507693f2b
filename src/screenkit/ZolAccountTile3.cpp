/*
 * Computes where a tile with its icon at the right edge draws its parts.
 */
#include "screenkit/ZolAccountTile3.h"

#include <cmath>

AccountTile::Layout ZolAccountTile3::layout() const
{
    const bool rounded = isUsedInRoundedTableCell();
    const qreal width = bounds().width();
    Layout l;
    // At a width of 320 the plain icon spans 270 to 318 and the text stops at 266; in a rounded
    // cell both move 2 left.
    l.icon = QRectF(std::floor(width - 48 - (rounded ? 4 : 2)), rounded ? 3 : 1, 48, 48);
    l.status = QPointF(8, 19);
    l.blocked = QPointF(13, 23);
    l.textX = 30;
    l.rightLimit = std::floor(width - (rounded ? 56 : 54));
    return l;
}

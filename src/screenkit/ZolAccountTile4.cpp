/*
 * Lays out a tile with its icon at the left, and hides and shows its accessory button around
 * editing.
 */
#include "screenkit/ZolAccountTile4.h"

#include <cmath>

AccountTile::Layout ZolAccountTile4::layout() const
{
    const bool rounded = isUsedInRoundedTableCell();
    Layout l;
    l.icon = QRectF(rounded ? 4 : 1, rounded ? 3 : 1, 48, 48);
    l.status = QPointF(55, 19);
    l.blocked = QPointF(60, 23);
    l.textX = 75;
    const bool buttonShows =
        accessoryButton_ != nullptr && !accessoryButton_->isHidden() && accessoryButton_->alpha() > 0;
    // At a width of 320 the text may run to 310; a visible button 30 wide brings that down to 280.
    l.rightLimit = std::floor(bounds().width()) - 10 - (buttonShows ? accessoryButton_->frame().width() : 0);
    return l;
}

void ZolAccountTile4::setEditing(bool editing)
{
    // A repeated value must not start the fade again.
    if (editing == isEditing())
        return;
    AccountTile::setEditing(editing);
    if (accessoryButton_ != nullptr) {
        if (editing)
            accessoryButton_->setAlpha(0);
        else
            View::animate(View::kDefaultAnimationDuration,
                          [button = accessoryButton_] { button->setAlpha(1); });
    }
    // The button's alpha feeds into rightLimit, so the text has to be drawn anew.
    setNeedsDisplay();
}

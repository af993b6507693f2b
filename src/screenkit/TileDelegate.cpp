/*
 * Supplies the default choice of cell identifier for a row and the shared setup of list tiles.
 * reuseIdentifierForPath goes through the virtual getTileReuseParams, so a delegate that overrides
 * the one changes the other too.
 */
#include "screenkit/TileDelegate.h"

#include "screenkit/AccountTile.h"
#include "screenkit/TileSkin.h"
#include "screenkit/TileTableViewCell.h"

void TileDelegate::getTileReuseParams(const IndexPath& path, QString* reuseIdentifier, bool* odd)
{
    // Row 0 is even and row 1 odd; the section plays no part, so each section starts even.
    const bool isOdd = path.row % 2 != 0;
    if (odd != nullptr)
        *odd = isOdd;
    if (reuseIdentifier != nullptr)
        *reuseIdentifier = TileSkin::current().reuseIdentifier(isOdd);
}

QString TileDelegate::reuseIdentifierForPath(const IndexPath& path)
{
    QString identifier;
    getTileReuseParams(path, &identifier, nullptr);
    return identifier;
}

std::shared_ptr<AccountTile> TileDelegate::makeListTile(TileTableViewCell& cell,
                                                        std::weak_ptr<AccountTileActionDelegate> owner)
{
    std::shared_ptr<AccountTile> tile = AccountTile::tileWithFrame(QRectF());
    tile->setShowUnreadBadge(true);
    tile->setShowChatIndicator(true);
    cell.setAccessoryType(tile->accessoryType());
    cell.setAccessoryView(tile->accessoryView());
    tile->setActionDelegate(std::move(owner));
    return tile;
}

#pragma once

#include "platform/ui/IndexPath.h"

#include <QString>

#include <memory>

class AccountTile;
class AccountTileActionDelegate;
class TableView;
class TileTableViewCell;

// What a list of tiles answers for its rows. Odd and even rows of each skin are reused apart:
// by default a row is odd when its number is, and its cell identifier is the current skin's.
class TileDelegate {
public:
    virtual ~TileDelegate() = default;

    virtual void getTileReuseParams(const IndexPath& path, QString* reuseIdentifier, bool* odd);
    QString reuseIdentifierForPath(const IndexPath& path);
    // A new tile for the cell being made.
    virtual std::shared_ptr<AccountTile> createTileForRowAtIndexPath(TableView* table, const IndexPath& path,
                                                                     TileTableViewCell* cell) = 0;
    // Fills a tile, new or reused, with the row's data.
    virtual void activateTile(TableView* table, AccountTile* tile, const IndexPath& path,
                              TileTableViewCell* cell) = 0;

    // A tile of the current skin as the contact lists make them: badge and chat indicator on,
    // the cell's accessory taken from the tile, the owner's actions.
    static std::shared_ptr<AccountTile> makeListTile(TileTableViewCell& cell,
                                                     std::weak_ptr<AccountTileActionDelegate> owner);
};

#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/IndexPath.h"
#include "shell/PelluneTableViewCell.h"

#include <memory>

class AccountTile;
class TableView;
class TileDelegate;

// A themed row whose content is one tile (the content view's subview with tag 1), reused with
// its tile: the row's data comes in through TileDelegate::activateTile.
class TileTableViewCell : public PelluneTableViewCell {
public:
    static constexpr int kTileTag = 1;

    // Identifier, odd flag and tile come from the delegate.
    TileTableViewCell(TableView* table, const IndexPath& path, TileDelegate& delegate);
    ~TileTableViewCell() override;

    AccountTile* tile() const;
    // Puts the tile into the content view, filling it.
    void setupTile(const std::shared_ptr<AccountTile>& tile);
    Color tileColor() const;
    void setTileColor(const Color& color);

    // An editing row turns its tile transparent so the editing controls show through.
    void setEditing(bool editing, bool animated) override;
    // A row the keys selected lets the selection show through its tile; Return on it is the
    // tile's tap, and the keys go on to what it opens.
    void setSelected(bool selected, bool animated) override;
    bool activateFromKeyboard() override;
    void setFrame(const QRectF& frame) override;
};

/*
 * Gives each row of a tile list a filled cell. The delegate names the identifier, the table is
 * asked for a free cell under it, and a new one is made when none fits.
 */
#include "screenkit/TileTableView.h"

#include "foundation/Log.h"
#include "platform/ui/TableView.h"
#include "screenkit/TileDelegate.h"
#include "screenkit/TileTableViewCell.h"
#include "shell/TableStyling.h"

std::shared_ptr<TableViewCell>
TileTableView::tileCellForRowAtIndexPath(TableView& table, const IndexPath& path, TileDelegate& delegate)
{
    std::shared_ptr<TableViewCell> cell =
        table.dequeueReusableCellWithIdentifier(delegate.reuseIdentifierForPath(path));
    // Null both for an empty reuse queue and for a cell of another class, so either way a new cell
    // is made.
    auto tileCell = std::dynamic_pointer_cast<TileTableViewCell>(cell);
    if (tileCell != nullptr) {
        Log::trace(QStringLiteral("got cell"));
    } else {
        Log::trace(QStringLiteral("creating cell"));
        tileCell = std::make_shared<TileTableViewCell>(&table, path, delegate);
    }
    // The tile is null when the delegate made none for this cell, so activateTile has to allow for
    // that.
    delegate.activateTile(&table, tileCell->tile(), path, tileCell.get());
    return tileCell;
}

std::shared_ptr<TableView> TileTableView::initTileTableWithFrame(const QRectF& frame)
{
    auto table = std::make_shared<TableView>(frame);
    TableStyling::setPelluneStyle(*table);
    return table;
}

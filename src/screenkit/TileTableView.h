#pragma once

#include "platform/ui/IndexPath.h"

#include <QRectF>

#include <memory>

class TableView;
class TableViewCell;
class TileDelegate;

// The one place where tile rows are dequeued or made, for every list of tiles.
class TileTableView {
public:
    // A reused cell of the row's identifier, else a new one; filled by the delegate either way.
    static std::shared_ptr<TableViewCell> tileCellForRowAtIndexPath(TableView& table, const IndexPath& path,
                                                                    TileDelegate& delegate);
    // A plain table in the theme's style.
    static std::shared_ptr<TableView> initTileTableWithFrame(const QRectF& frame);
};

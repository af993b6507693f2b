#pragma once

class TableView;
class TableViewCell;

// The colour theme applied to tables and their cells.
class TableStyling {
public:
    static void setPelluneStyle(TableView& table);
    // An empty batch of updates: rows move to the heights the delegate answers now.
    static void animateChange(TableView& table);
    static void setPelluneStyleFlat(TableViewCell& cell);
    static void setPelluneStyleGrouped(TableViewCell& cell, int height);
    // The pattern of one point less than the height: the last point is the separator's.
    static void setPelluneStylePlain(TableViewCell& cell, int height, bool odd);
};

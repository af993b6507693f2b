/*
 * Fetches the theme's colours from the shared BackgroundsAndColors and sets them on a table or
 * cell. The cell functions pick the flat, grouped or plain look.
 */
#include "shell/TableStyling.h"

#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "shell/BackgroundsAndColors.h"

void TableStyling::setPelluneStyle(TableView& table)
{
    BackgroundsAndColors::setBackgroundColorOnTable(table);
}

void TableStyling::animateChange(TableView& table)
{
    table.beginUpdates();
    table.endUpdates();
}

void TableStyling::setPelluneStyleFlat(TableViewCell& cell)
{
    cell.setBackgroundColor(BackgroundsAndColors::instance()->flatBackgroundColorForTile());
}

void TableStyling::setPelluneStyleGrouped(TableViewCell& cell, int height)
{
    cell.setBackgroundColor(BackgroundsAndColors::instance()->cellBackgroundColorForGroupTable(height));
}

void TableStyling::setPelluneStylePlain(TableViewCell& cell, int height, bool odd)
{
    // A cell 44 high asks for the pattern of 43.
    cell.setBackgroundColor(BackgroundsAndColors::instance()->cellBackgroundColorForPlainTable(height - 1, odd));
    if (cell.backgroundView() == nullptr)
        cell.setBackgroundView(std::make_shared<View>(cell.bounds()));
    // Set at every call, since a background view that was already there would otherwise keep its
    // earlier colour.
    cell.backgroundView()->setBackgroundColor(cell.backgroundColor());
}

#pragma once

#include "platform/ui/IndexPath.h"
#include "platform/ui/TableViewTypes.h"

#include <QString>

#include <memory>

class TableView;
class TableViewCell;

// What a table asks for its rows. The table does not own its data source.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView* tableView) { return 1; }
    virtual int numberOfRowsInSection(TableView* tableView, int section) = 0;
    // Asked only for rows coming into view; dequeue a cell of the row's kind and fill it.
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) = 0;
    virtual QString titleForHeaderInSection(TableView* tableView, int section) { return QString(); }
    virtual QString titleForFooterInSection(TableView* tableView, int section) { return QString(); }
    // Rows are editable (swipe to delete, the editing controls) only where this says so.
    virtual bool canEditRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) { return false; }
    virtual bool canMoveRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) { return false; }
    // The user deleted or inserted a row; the data source changes its data and tells the table
    // (deleteRowsAtIndexPaths, insertRowsAtIndexPaths).
    virtual void commitEditingStyle(TableView* tableView, TableViewCellEditingStyle style, const IndexPath& indexPath)
    {
    }
    // The user moved a row; the table has moved it already.
    virtual void moveRowAtIndexPath(TableView* tableView, const IndexPath& from, const IndexPath& to) {}
};

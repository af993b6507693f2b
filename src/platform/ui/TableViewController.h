#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>

// A controller whose view is a table it serves as data source and delegate. The table loads
// its data when it first appears; each time it is about to appear its selected row is
// deselected unless clearsSelectionOnViewWillAppear is off (subclasses that override
// viewWillAppear call this one). Editing follows the controller's.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableViewController(TableViewStyle style = TableViewStyle::Plain);
    ~TableViewController() override;

    TableViewStyle tableViewStyle() const { return style_; }
    // Loads the view.
    TableView* tableView();
    // A table of one's own becomes the view.
    void setTableView(const std::shared_ptr<TableView>& tableView);
    bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
    void setClearsSelectionOnViewWillAppear(bool clears) { clearsSelection_ = clears; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void setEditing(bool editing, bool animated) override;

    // An empty table unless overridden.
    int numberOfRowsInSection(TableView* tableView, int section) override { return 0; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;

private:
    TableViewStyle style_;
    bool clearsSelection_ = true;
    bool loadedOnce_ = false;
};

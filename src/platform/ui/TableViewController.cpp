/*
 * Builds a table view, serves it as data source and delegate, and loads its rows on first
 * appearance. loadView() and setTableView() both clear loadedOnce_ and viewWillAppear() sets it,
 * so a newly installed table is reloaded once, however often it reappears. The table holds plain
 * pointers back to the controller, which the destructor withdraws.
 */
#include "platform/ui/TableViewController.h"

#include "platform/ui/Window.h"

TableViewController::TableViewController(TableViewStyle style) : style_(style) {}

TableViewController::~TableViewController()
{
    // The table may outlive its controller in someone else's hands.
    if (isViewLoaded()) {
        if (auto* table = dynamic_cast<TableView*>(view().get())) {
            // Only links that still point here are cut; a data source or delegate put in by
            // someone else stays.
            if (table->dataSource() == this)
                table->setDataSource(nullptr);
            if (table->delegate() == this)
                table->setDelegate(nullptr);
        }
    }
}

TableView* TableViewController::tableView()
{
    return dynamic_cast<TableView*>(view().get());
}

void TableViewController::setTableView(const std::shared_ptr<TableView>& tableView)
{
    setView(tableView);
    loadedOnce_ = false;
}

void TableViewController::loadView()
{
    const Window* key = Window::keyWindow();
    auto table =
        std::make_shared<TableView>(key != nullptr ? key->bounds() : Window::defaultScreenBounds(), style_);
    table->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    table->setDataSource(this);
    table->setDelegate(this);
    setView(table);
    loadedOnce_ = false;
}

void TableViewController::viewWillAppear(bool animated)
{
    TableView* table = tableView();
    if (table == nullptr)
        return;
    if (!loadedOnce_) {
        // Set before the reload, so that a data source call leading back here cannot start a
        // second one.
        loadedOnce_ = true;
        table->reloadData();
    }
    if (clearsSelection_)
        if (const std::optional<IndexPath> selected = table->indexPathForSelectedRow())
            table->deselectRowAtIndexPath(*selected, animated);
}

void TableViewController::setEditing(bool editing, bool animated)
{
    ViewController::setEditing(editing, animated);
    if (TableView* table = tableView())
        table->setEditing(editing, animated);
}

std::shared_ptr<TableViewCell> TableViewController::cellForRowAtIndexPath(TableView*, const IndexPath&)
{
    // A blank cell rather than null, for subclasses that override only the row count.
    return std::make_shared<TableViewCell>();
}

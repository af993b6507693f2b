/*
 * Wraps one action cell in a table that acts as its own one-row list: the private row object
 * serves as data source and delegate, and shares the cell with the table.
 */
#include "shell/ButtonWrapperTable.h"

#include "shell/ActionCell.h"

class ButtonWrapperTable::OneRow : public TableViewDataSource, public TableViewDelegate {
public:
    explicit OneRow(std::shared_ptr<ActionCell> cell) : cell_(std::move(cell)) {}

    int numberOfRowsInSection(TableView*, int) override { return 1; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView*, const IndexPath&) override
    {
        return cell_;
    }
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView*, const IndexPath&) override
    {
        cell_->performAction();
        // Returning no path refuses the selection, so the action runs once per tap and no row
        // stays highlighted.
        return std::nullopt;
    }

private:
    std::shared_ptr<ActionCell> cell_;
};

ButtonWrapperTable::ButtonWrapperTable(const QRectF& frame)
    : TableView(frame, TableViewStyle::Grouped), cell_(std::make_shared<ActionCell>(QRectF(), QString())),
      rows_(std::make_unique<OneRow>(cell_))
{
    // The table gets plain pointers here; rows_ keeps the object behind them alive.
    setDataSource(rows_.get());
    setDelegate(rows_.get());
}

// The rows go before the table's own teardown, which no longer asks them anything.
ButtonWrapperTable::~ButtonWrapperTable() = default;

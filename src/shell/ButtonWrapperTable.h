#pragma once

#include "platform/ui/TableView.h"

#include <memory>

class ActionCell;

// A grouped table of one row, its action cell: a tap on the row performs the cell's action and
// leaves nothing selected.
class ButtonWrapperTable : public TableView {
public:
    explicit ButtonWrapperTable(const QRectF& frame = QRectF());
    ~ButtonWrapperTable() override;

    ActionCell* cell() const { return cell_.get(); }

private:
    class OneRow;

    std::shared_ptr<ActionCell> cell_;
    std::unique_ptr<OneRow> rows_;
};

/*
 * Declares a table row whose overrides hand colour and state changes on to the view it holds.
 */
#pragma once

#include "platform/ui/TableViewCell.h"

#include <memory>

class ThreadCellView;

// A thread list row: its content is one ThreadCellView.
class ThreadCell : public TableViewCell {
public:
    explicit ThreadCell(const QString& reuseIdentifier);
    ~ThreadCell() override;

    // Borrowed: the cell holds the view, so don't keep this pointer beyond the cell's life.
    ThreadCellView* threadView() const { return threadView_.get(); }

    void setBackgroundColor(const Color& color) override;
    void setHighlighted(bool highlighted, bool animated) override;
    void setSelected(bool selected, bool animated) override;

private:
    std::shared_ptr<ThreadCellView> threadView_;
};

/*
 * Fills a table row with one embedded view and passes the row's background, highlight and
 * selection on to it.
 */
#include "chat/ThreadCell.h"

#include "chat/ThreadCellView.h"

ThreadCell::ThreadCell(const QString& reuseIdentifier) : TableViewCell(TableViewCellStyle::Default, reuseIdentifier)
{
    threadView_ = std::make_shared<ThreadCellView>(contentView()->bounds());
    threadView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    threadView_->setBackgroundColor(Color::whiteColor());
    contentView()->addSubview(threadView_);
}

ThreadCell::~ThreadCell() = default;

void ThreadCell::setBackgroundColor(const Color& color)
{
    TableViewCell::setBackgroundColor(color);
    if (threadView_)
        threadView_->setBackgroundColor(color);
}

void ThreadCell::setHighlighted(bool highlighted, bool animated)
{
    TableViewCell::setHighlighted(highlighted, animated);
    // Highlight and selection share one look, so both setters take in the other state: when a
    // touch ends on a selected row, setHighlighted(false) leaves the view highlighted.
    threadView_->setHighlighted(highlighted || isSelected());
}

void ThreadCell::setSelected(bool selected, bool animated)
{
    TableViewCell::setSelected(selected, animated);
    threadView_->setHighlighted(selected || isHighlighted());
}

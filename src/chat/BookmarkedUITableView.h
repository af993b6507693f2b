#pragma once

#include "platform/ui/TableView.h"

#include <QDateTime>

#include <optional>

// A table that remembers its bottom visible row across a change of shape (a rotation, a resize)
// and scrolls back to it after.
class BookmarkedUITableView : public TableView {
public:
    explicit BookmarkedUITableView(const QRectF& frame = QRectF(),
                                   TableViewStyle style = TableViewStyle::Plain);

    // The last visible row, or none.
    std::optional<IndexPath> bottomVisibleCellIndexPath();
    // Remembers the bottom visible row. A row remembered with a time may not be replaced by a
    // call without one until that time. Answers whether a row was remembered now.
    bool bookmarkCurrentBottomCell(const std::optional<QDateTime>& exclusiveTill);
    // Scrolls the remembered row, when it still exists, to the bottom and forgets it.
    void scrollToBookmarkedBottomCell(bool animated);
    void clearBookmark();
    const std::optional<IndexPath>& currentBookmark() const { return bookmarkedBottomCell_; }

private:
    std::optional<IndexPath> bookmarkedBottomCell_;
    std::optional<QDateTime> exclusiveTill_;
};

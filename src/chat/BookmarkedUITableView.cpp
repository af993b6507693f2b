#include "chat/BookmarkedUITableView.h"

#include "foundation/Log.h"

#include <algorithm>

namespace {

QString describe(const std::optional<IndexPath>& path)
{
    return path ? QStringLiteral("[%1, %2]").arg(path->section).arg(path->row) : QStringLiteral("(none)");
}

QString describe(const std::optional<QDateTime>& date)
{
    return date ? date->toString(Qt::ISODateWithMs) : QStringLiteral("(none)");
}

} // namespace

BookmarkedUITableView::BookmarkedUITableView(const QRectF& frame, TableViewStyle style)
    : TableView(frame, style)
{
}

std::optional<IndexPath> BookmarkedUITableView::bottomVisibleCellIndexPath()
{
    std::vector<IndexPath> visible = indexPathsForVisibleRows();
    if (visible.empty())
        return std::nullopt;
    std::sort(visible.begin(), visible.end());
    if (Log::isTraceEnabled())
        for (const IndexPath& path : visible)
            Log::trace(QStringLiteral("visible: %1").arg(describe(path)));
    return visible.back();
}

bool BookmarkedUITableView::bookmarkCurrentBottomCell(const std::optional<QDateTime>& exclusiveTill)
{
    if (bookmarkedBottomCell_ && !exclusiveTill && exclusiveTill_ &&
        *exclusiveTill_ > QDateTime::currentDateTime()) {
        Log::debug([&] {
            return QStringLiteral("skipping bookmarking, already bookmarked %1 and exclusive till %2")
                .arg(describe(bookmarkedBottomCell_), describe(exclusiveTill_));
        });
        return false;
    }
    const std::optional<IndexPath> bottom = bottomVisibleCellIndexPath();
    if (!bottom) {
        Log::debug(QStringLiteral("nil visible bottom row, skipping..."));
        return false;
    }
    bookmarkedBottomCell_ = bottom;
    exclusiveTill_ = exclusiveTill;
    Log::debug([&] {
        return QStringLiteral("new bottom cell %1 exclusive till %2")
            .arg(describe(bottom), describe(exclusiveTill));
    });
    return true;
}

void BookmarkedUITableView::scrollToBookmarkedBottomCell(bool animated)
{
    Log::debug([&] {
        return QStringLiteral("scroll to bookmarked bottom cell %1").arg(describe(bookmarkedBottomCell_));
    });
    const std::optional<IndexPath> row = bookmarkedBottomCell_;
    bookmarkedBottomCell_.reset();
    exclusiveTill_.reset();
    if (!row || row->section >= numberOfSections() || row->row >= numberOfRowsInSection(row->section))
        return;
    scrollToRowAtIndexPath(*row, TableViewScrollPosition::Bottom, animated);
    if (animated)
        flashScrollIndicators();
}

void BookmarkedUITableView::clearBookmark()
{
    Log::debug([&] { return QStringLiteral("cleared bookmark, %1").arg(describe(bookmarkedBottomCell_)); });
    bookmarkedBottomCell_.reset();
    exclusiveTill_.reset();
}

#include "TranscriptTestSupport.h"

using screenstest::TranscriptTest;

namespace {

class BookmarkedTableTest : public TranscriptTest {};

} // namespace

TEST_F(BookmarkedTableTest, TheBottomRowIsKeptAcrossAChangeOfShape)
{
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1000);
    for (int i = 0; i < 40; ++i)
        add(QStringLiteral("line %1").arg(i), i % 2 == 0, start.addSecs(10 * i));
    open();
    const std::optional<IndexPath> bottom = table->bottomVisibleCellIndexPath();
    ASSERT_TRUE(bottom);
    EXPECT_EQ(bottom->row, table->TableView::numberOfRowsInSection(0) - 1);

    // Remembered until a second from now; a call without a time may not replace it meanwhile.
    ASSERT_TRUE(table->bookmarkCurrentBottomCell(QDateTime::currentDateTime().addSecs(60)));
    table->setContentOffset(QPointF(0, 0));
    window->layoutIfNeeded();
    EXPECT_FALSE(table->bookmarkCurrentBottomCell(std::nullopt));
    EXPECT_EQ(table->currentBookmark(), bottom);

    // A taller, narrower window (turning the tablet): the remembered row comes back to the bottom.
    window->setFrame(QRectF(0, 0, 500, 900));
    table->setFrame(window->bounds());
    window->layoutIfNeeded();
    table->scrollToBookmarkedBottomCell(false);
    window->layoutIfNeeded();
    EXPECT_FALSE(table->currentBookmark());
    EXPECT_EQ(table->bottomVisibleCellIndexPath(), bottom);

    // A row that no longer exists is forgotten without scrolling.
    table->bookmarkCurrentBottomCell(std::nullopt);
    table->setChatController(nullptr);
    const QPointF offset = table->contentOffset();
    table->scrollToBookmarkedBottomCell(true);
    EXPECT_EQ(table->contentOffset(), offset);
    EXPECT_FALSE(table->currentBookmark());
}

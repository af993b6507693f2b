/*
 * Drives a TableView in a real, exposed window and checks row geometry, cell reuse, batch updates,
 * selection, swipe-to-delete, editing, pulling and grouped layout. Rows plays both data source and
 * delegate: it answers the table's questions from a list of ids and logs the calls that come back.
 * The tests change that list first and tell the table second, then compare the table's rectangles
 * with heights summed from the list. Mouse input goes to the window's widget at points converted
 * from table coordinates, so the window has to be shown and laid out before anything is clicked.
 */
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QSet>
#include <QTest>

#include "TestSupport.h"

#include <map>
#include <memory>
#include <set>
#include <numeric>
#include <vector>

namespace {

// Rows of varying heights; every cell made is counted.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    // Ids start out equal to row numbers, but only the id stays with a row when others come or go
    // above it. Text and height both come from the id, so a row mixed up with its neighbour shows
    // as a mismatch.
    explicit Rows(int count)
    {
        for (int i = 0; i < count; ++i)
            ids.push_back(i);
    }
    // Heights run from 30 to 84 in a cycle of seven that adds up to 399: ids 0 to 6 give 30, 39,
    // 48, 57, 66, 75 and 84, and id 7 is 30 again. Consecutive ids never share a height, so a row
    // that is off by one is noticed.
    static double heightOf(int id) { return 30 + (id % 7) * 9; }

    int numberOfRowsInSection(TableView*, int) override { return int(ids.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, const IndexPath& path) override
    {
        // A cell is made only when none is waiting under this identifier. The new cell below must
        // be given the same string, or it would never be found here again and the count of cells
        // would grow with scrolling.
        auto cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("row"));
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, QStringLiteral("row"));
            ++made;
            cells.push_back(cell);
        }
        // A reused cell still carries the text of its earlier row, so the label is set for old and
        // new cells alike.
        cell->textLabel()->setText(QStringLiteral("Row %1").arg(ids[size_t(path.row)]));
        return cell;
    }
    double heightForRowAtIndexPath(TableView*, const IndexPath& path) override
    {
        // Counted so that a test can tell an update that measures only its new rows from one that
        // asks for all of them again.
        ++heightsAsked;
        return heightOf(ids[size_t(path.row)]);
    }
    bool canEditRowAtIndexPath(TableView*, const IndexPath&) override { return editable; }
    void commitEditingStyle(TableView* table, TableViewCellEditingStyle style, const IndexPath& path) override
    {
        committed.push_back(path);
        if (style == TableViewCellEditingStyle::Delete) {
            // The id has to go before the table is told. The table holds its changes against
            // numberOfRowsInSection, and a list that still had the row would not match the
            // deletion.
            ids.erase(ids.begin() + path.row);
            table->deleteRowsAtIndexPaths({path});
        }
    }
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView*, const IndexPath& path) override
    {
        // Returning no path refuses the selection. The default of -1 matches no row, as rows count
        // from 0.
        if (path.row == refusedRow)
            return std::nullopt;
        return path;
    }
    void didSelectRowAtIndexPath(TableView*, const IndexPath& path) override { selected.push_back(path); }
    QString titleForDeleteConfirmationButtonForRowAtIndexPath(TableView*, const IndexPath&) override
    {
        return QStringLiteral("Remove");
    }
    void didEndEditingRowAtIndexPath(TableView*, const IndexPath& path) override { ended.push_back(path); }

    std::vector<int> ids;
    // Owning the cells here keeps them alive whatever the table does with them, so a raw pointer
    // noted earlier in a test cannot come to mean a new cell at the same address.
    std::vector<std::shared_ptr<TableViewCell>> cells; // every cell made
    int made = 0;
    int heightsAsked = 0;
    int refusedRow = -1;
    bool editable = false;
    std::vector<IndexPath> committed;
    std::vector<IndexPath> selected;
    std::vector<IndexPath> ended;
};

class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The setting is shared by all views, so TearDown turns it off again for the tests that
        // follow. With it on, a test can check where a movement ends straight after the input that
        // caused it.
        View::setAnimationsFinishAtOnce(true);
        window = std::make_shared<Window>(QRectF(0, 0, 320, 480));
        window->makeKeyAndVisible();
        // A fatal failure in SetUp keeps the test body from running, so no test clicks on a window
        // that never came up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
    }
    void TearDown() override { View::setAnimationsFinishAtOnce(false); }

    // The table is given the address of rows, so later changes to its ids are seen at the next
    // question. The layout pass at the end creates the cells in view, which lets callers ask for
    // them straight away.
    std::shared_ptr<TableView> makeTable(Rows& rows, TableViewStyle style = TableViewStyle::Plain)
    {
        auto table = std::make_shared<TableView>(QRectF(0, 0, 320, 480), style);
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        window->addSubview(table);
        window->layoutIfNeeded();
        return table;
    }
    // A row's rectangle is in the table's scrolled content, so the point has to be converted. A
    // null target means window coordinates, which QTest needs for the window's widget. The row
    // must be in view for a click there to reach it.
    QPoint onScreen(TableView& table, const IndexPath& path)
    {
        const QRectF r = table.rectForRowAtIndexPath(path);
        return table.convertPointToView(QPointF(100, r.center().y()), nullptr).toPoint();
    }

    std::shared_ptr<Window> window;
};

// Counts the widgets of the watched views shown or hidden, while it lives.
class VisibilityChanges : public QObject {
public:
    // A filter on the application sees the events of all its widgets, so one watcher covers any
    // number of cells without a filter on each.
    VisibilityChanges() { qApp->installEventFilter(this); }
    ~VisibilityChanges() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* target, QEvent* event) override
    {
        // A widget hidden and shown again counts twice. That is how a flicker is told from a
        // widget that stayed put, although both end up visible.
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched.contains(target))
            ++count;
        // False lets the event go on to its target; true would swallow it for the whole
        // application.
        return false;
    }
    QSet<QObject*> watched;
    int count = 0;
};

// Adds up the rows from the first bound up to, but not including, the second, so the sum from 0 to
// n is the top edge of row n in a plain table without headers. With fresh ids, rows 0 to 2 give 30
// + 39 + 48 = 117, which is where row 3 begins.
double sumOfHeights(const Rows& rows, int from, int to)
{
    double sum = 0;
    for (int i = from; i < to; ++i)
        sum += Rows::heightOf(rows.ids[size_t(i)]);
    return sum;
}

} // namespace

TEST_F(TableViewTest, AHundredThousandRowsHoldCellsOnlyForTheRowsInView)
{
    Rows rows(100000);
    auto table = makeTable(rows);
    EXPECT_EQ(table->numberOfRowsInSection(0), 100000);
    EXPECT_DOUBLE_EQ(table->contentSize().height(), sumOfHeights(rows, 0, 100000));
    // At the top ten rows touch the 480 of height: the first seven take 399, the next two reach
    // 468 and the tenth is cut off by the bottom edge. The bounds are loose, as the point is a
    // screenful against 100000.
    const int inView = int(table->visibleCells().size());
    EXPECT_GT(inView, 5);
    EXPECT_LT(inView, 20);
    for (const IndexPath& p : table->indexPathsForVisibleRows()) {
        EXPECT_EQ(table->cellForRowAtIndexPath(p)->frame(), table->rectForRowAtIndexPath(p));
        EXPECT_TRUE(table->rectForRowAtIndexPath(p).intersects(table->bounds()));
    }

    // To the end, a screen at a time, and back.
    const int asked = rows.heightsAsked;
    const double last = table->maximumContentOffset().y();
    // Each step jumps 24000, fifty table heights, so no row is in view at two successive offsets
    // and the cells have to change rows at every step.
    for (double y = 0; y < last; y += 480 * 50)
        table->setContentOffset(QPointF(0, y));
    table->scrollToRowAtIndexPath(IndexPath{0, 99999}, TableViewScrollPosition::Bottom, false);
    EXPECT_DOUBLE_EQ(table->contentOffset().y(), last);
    EXPECT_EQ(table->indexPathsForVisibleRows().back(), (IndexPath{0, 99999}));
    EXPECT_LE(table->cellsInUse(), 20);
    // The limit leaves room for one generous screenful in use and a second one waiting.
    EXPECT_LE(rows.made, 2 * 20) << "cells are reused, not made per row";
    table->scrollToRowAtIndexPath(IndexPath{0, 0}, TableViewScrollPosition::Top, false);
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (IndexPath{0, 0}));
    EXPECT_EQ(rows.heightsAsked, asked) << "scrolling asks no heights";
    // A cell is either on a row or waiting. One counted in both places could push the sum past the
    // number ever made.
    EXPECT_LE(table->cellsInUse() + table->reusableCellCount(), rows.made);

    // The row at a point, anywhere in the list.
    const QRectF r = table->rectForRowAtIndexPath(IndexPath{0, 54321});
    // 54321 rows are 7760 full cycles of 399 and one row of 30, so this row starts at 3096270 and
    // is 39 high. The two probes sit just inside its top and bottom edges and would land on a
    // neighbour if lookup and rectangles disagreed.
    EXPECT_DOUBLE_EQ(r.y(), sumOfHeights(rows, 0, 54321));
    EXPECT_EQ(table->indexPathForRowAtPoint(QPointF(10, r.y() + 1)), (IndexPath{0, 54321}));
    EXPECT_EQ(table->indexPathForRowAtPoint(QPointF(10, r.bottom() - 0.5)), (IndexPath{0, 54321}));
}

TEST_F(TableViewTest, InsertingAboveTheRowsInViewKeepsEveryHeightRight)
{
    Rows rows(1000);
    auto table = makeTable(rows);
    table->scrollToRowAtIndexPath(IndexPath{0, 500}, TableViewScrollPosition::Top, false);
    // Kept to compare identity later: the same cell must turn up at row 505 once five rows have
    // come in above.
    TableViewCell* cell500 = table->cellForRowAtIndexPath(IndexPath{0, 500});
    ASSERT_NE(cell500, nullptr);
    const int asked = rows.heightsAsked;

    // Older rows arrive at the top, as a page of history does.
    std::vector<int> older = {1001, 1002, 1003, 1004, 1005};
    // 1001 is a multiple of seven, so the five new rows measure 30, 39, 48, 57 and 66 and push the
    // old ones down by 240.
    rows.ids.insert(rows.ids.begin(), older.begin(), older.end());
    std::vector<IndexPath> paths;
    for (int i = 0; i < 5; ++i)
        paths.push_back(IndexPath{0, i});
    table->insertRowsAtIndexPaths(paths);
    EXPECT_EQ(rows.heightsAsked - asked, 5) << "only the new rows are measured";
    EXPECT_EQ(table->numberOfRowsInSection(0), 1005);
    EXPECT_DOUBLE_EQ(table->contentSize().height(), sumOfHeights(rows, 0, 1005));
    // These are the first and last new rows, the former row 0, the former row 500 and the end of
    // the list.
    for (int row : {0, 4, 5, 505, 1004})
        EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(IndexPath{0, row}).y(), sumOfHeights(rows, 0, row)) << row;
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 505}), cell500) << "the cell moved with its row";
    for (const IndexPath& p : table->indexPathsForVisibleRows())
        EXPECT_EQ(table->cellForRowAtIndexPath(p)->frame(), table->rectForRowAtIndexPath(p));

    // Deleting and reloading in one batch.
    rows.ids.erase(rows.ids.begin() + 10);
    // Reloaded rows are numbered as before the batch. The row changed here is 20 in the list,
    // where row 10 is already erased, but still 21 to the table. Its id goes from 16 to 3, so its
    // height has to grow from 48 to 57.
    rows.ids[20] = 3;
    table->beginUpdates();
    table->deleteRowsAtIndexPaths({IndexPath{0, 10}});
    table->reloadRowsAtIndexPaths({IndexPath{0, 21}});
    table->endUpdates();
    EXPECT_DOUBLE_EQ(table->contentSize().height(), sumOfHeights(rows, 0, 1004));
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(IndexPath{0, 20}).height(), Rows::heightOf(3));

    // A batch that does not match the data source is not trusted: the table reloads.
    rows.ids.push_back(7);
    // The list has 1005 ids by now, while the table, at 1004 rows, is told of one deletion and
    // would arrive at 1003.
    table->deleteRowsAtIndexPaths({IndexPath{0, 0}});
    EXPECT_EQ(table->numberOfRowsInSection(0), 1005);
    EXPECT_DOUBLE_EQ(table->contentSize().height(), sumOfHeights(rows, 0, 1005));
}

TEST_F(TableViewTest, BatchesOfRowsChangeInOneUpdateAndLeaveEveryRowInPlace)
{
    // Deleted rows count before the batch, inserted ones after it, as the data source sees them.
    const struct {
        const char* name;
        std::vector<int> deleted;
        std::vector<int> inserted;
        bool reloads; // the batch names a row that is not there: the table reloads instead
    } cases[] = {
        {"one row appended", {}, {400}, false},
        {"a page in front", {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false},
        {"scattered", {3, 4, 150, 399}, {0, 10, 11, 200, 397}, false},
        {"the last rows go", {396, 397, 398, 399}, {}, false},
        {"every row replaced", {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, false},
        {"a row past the end", {}, {401}, true},
        {"a deleted row that is not there", {400}, {3}, true},
    };
    // In the last two cases the row counts add up and only a path is out of range, so comparing
    // counts would not be enough. One insertion into 400 rows leaves rows 0 to 400, so there is no
    // 401; a deletion at 400 is one past the last old row, 399.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With five rows this batch takes out the whole list and puts as many new rows back, so
        // the count alone shows no change. The std::string makes the comparison one of text, not
        // of addresses.
        const bool small = c.name == std::string("every row replaced");
        Rows rows(small ? 5 : 400);
        auto table = makeTable(rows);
        if (!small)
            table->scrollToRowAtIndexPath(IndexPath{0, 150}, TableViewScrollPosition::Top, false);
        // Row 152 comes through the scattered batch with the same number: rows 3, 4 and 150 go
        // from above it, and 0, 10 and 11 come in above it, so the shifts cancel out.
        TableViewCell* kept = table->cellForRowAtIndexPath(IndexPath{0, small ? 2 : 152});
        // Erasing from the highest row down keeps the lower numbers valid, since each is meant as
        // it was before the batch. Going upwards, erasing row 3 first would make row 4 a different
        // one. This relies on the cases listing their rows in ascending order.
        for (auto it = c.deleted.rbegin(); it != c.deleted.rend(); ++it) {
            if (*it < int(rows.ids.size()))
                rows.ids.erase(rows.ids.begin() + *it);
            else
                rows.ids.pop_back(); // the data source still loses one row
        }
        // Insertions go lowest first, because each number is a final position that counts the new
        // rows before it. A number past the end is appended instead, so for 401 the list still
        // grows by one. Ids from 1000 up cannot be mistaken for old ones.
        for (int row : c.inserted)
            rows.ids.insert(rows.ids.begin() + std::min(row, int(rows.ids.size())), 1000 + row);
        const int asked = rows.heightsAsked;

        std::vector<IndexPath> deleted;
        std::vector<IndexPath> inserted;
        for (int row : c.deleted)
            deleted.push_back(IndexPath{0, row});
        for (int row : c.inserted)
            inserted.push_back(IndexPath{0, row});
        // The list already has both the deletions and the insertions, so the table must hear of
        // both before it compares. Told of the deletions alone, it would find a count that does
        // not match.
        table->beginUpdates();
        table->deleteRowsAtIndexPaths(deleted);
        table->insertRowsAtIndexPaths(inserted);
        table->endUpdates();

        const int count = int(rows.ids.size());
        ASSERT_EQ(table->numberOfRowsInSection(0), count);
        if (!c.reloads) {
            EXPECT_EQ(rows.heightsAsked - asked, int(c.inserted.size())) << "only the new rows are measured";
        }
        // Rows out of view are checked too, as one misplaced insertion or deletion shifts the rows
        // after it, however far down they are.
        for (int row = 0; row < count; ++row) {
            const QRectF r = table->rectForRowAtIndexPath(IndexPath{0, row});
            ASSERT_DOUBLE_EQ(r.y(), sumOfHeights(rows, 0, row)) << row;
            ASSERT_DOUBLE_EQ(r.height(), Rows::heightOf(rows.ids[size_t(row)])) << row;
        }
        EXPECT_DOUBLE_EQ(table->contentSize().height(), sumOfHeights(rows, 0, count));
        for (const IndexPath& p : table->indexPathsForVisibleRows())
            EXPECT_EQ(table->cellForRowAtIndexPath(p)->frame(), table->rectForRowAtIndexPath(p));
        if (c.name == std::string("scattered")) {
            EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 152}), kept) << "the cell stayed with its row";
        }
        // The window holds the table as well as the local pointer does. Without this the old table
        // would still be in the window when the next case adds its own, with a data source that
        // ended with this pass.
        table->removeFromSuperview();
    }
}

TEST_F(TableViewTest, ATapSelectsARowUnlessTheDelegateRefuses)
{
    Rows rows(50);
    rows.refusedRow = 2;
    auto table = makeTable(rows);
    QTest::mouseClick(window->widget(), Qt::LeftButton, {}, onScreen(*table, IndexPath{0, 1}));
    ASSERT_EQ(rows.selected.size(), 1u);
    EXPECT_EQ(rows.selected[0], (IndexPath{0, 1}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
    EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath{0, 1})->isSelected());
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath{0, 1})->isHighlighted());

    QTest::mouseClick(window->widget(), Qt::LeftButton, {}, onScreen(*table, IndexPath{0, 2}));
    EXPECT_EQ(rows.selected.size(), 1u) << "refused";
    // A refusal leaves the earlier selection alone rather than clearing it.
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));

    // A press held past the moment the table waits is handed to the row, which lights up.
    QTest::mousePress(window->widget(), Qt::LeftButton, {}, onScreen(*table, IndexPath{0, 3}));
    // The button is still down here. Only time makes the table hand the press on, so a check right
    // after the press would come too early.
    ASSERT_TRUE(ptest::waitUntil([&] { return table->cellForRowAtIndexPath(IndexPath{0, 3})->isHighlighted(); }));
    QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, onScreen(*table, IndexPath{0, 3}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));
    // Row 3 takes the selection over from row 1, whose cell has to lose its mark too.
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath{0, 1})->isSelected());

    // A drag scrolls and selects nothing.
    const QPoint start = onScreen(*table, IndexPath{0, 6});
    // With the table at its top, the middle of row 6 is at 357, which leaves room to move up by
    // 200 and stay inside the window.
    QTest::mousePress(window->widget(), Qt::LeftButton, {}, start);
    for (int dy = 10; dy <= 200; dy += 10)
        QTest::mouseMove(window->widget(), start - QPoint(0, dy));
    QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, start - QPoint(0, 200));
    // Less than the full 200 is accepted, to leave room for movement spent before the table takes
    // it for a drag.
    EXPECT_GT(table->contentOffset().y(), 150);
    // The two are the earlier choices of rows 1 and 3.
    EXPECT_EQ(rows.selected.size(), 2u);
    EXPECT_FALSE(table->isDragging());
}

TEST_F(TableViewTest, ASwipeOpensTheDeleteButtonAndItsTapDeletesTheRow)
{
    Rows rows(20);
    rows.editable = true;
    auto table = makeTable(rows);
    // Row 3 runs from 117 to 174, so this point is near 146. It still lies on row 3 after the
    // deletion further down, because the row that moves up, id 4, starts at the same 117 and is 66
    // high.
    const QPoint row3 = onScreen(*table, IndexPath{0, 3});
    QTest::mousePress(window->widget(), Qt::LeftButton, {}, row3);
    for (int dx = 10; dx <= 80; dx += 10)
        QTest::mouseMove(window->widget(), row3 + QPoint(dx, 0));
    QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, row3 + QPoint(80, 0));
    // The sideways movement opens the button and must not scroll the table as well.
    EXPECT_DOUBLE_EQ(table->contentOffset().x(), 0);
    ASSERT_EQ(table->indexPathShowingDeleteConfirmation(), (IndexPath{0, 3}));
    TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath{0, 3});
    ASSERT_NE(cell->deleteConfirmationButton(), nullptr);
    EXPECT_EQ(cell->deleteConfirmationButton()->currentTitle(), QStringLiteral("Remove"));
    Screenshot::save(*window, QStringLiteral("table-swipe-to-delete"));

    // A tap elsewhere closes it and selects nothing.
    QTest::mouseClick(window->widget(), Qt::LeftButton, {}, onScreen(*table, IndexPath{0, 8}));
    EXPECT_FALSE(table->indexPathShowingDeleteConfirmation());
    // Closing the button uses the tap up. Nothing in rows refuses row 8, so it would be listed
    // here if the tap had also gone through as a selection.
    EXPECT_TRUE(rows.selected.empty());
    EXPECT_EQ(rows.ended.size(), 1u);

    // This swipe goes to the left where the first went to the right; either direction opens the
    // button.
    QTest::mousePress(window->widget(), Qt::LeftButton, {}, row3);
    for (int dx = 10; dx <= 80; dx += 10)
        QTest::mouseMove(window->widget(), row3 - QPoint(dx, 0));
    QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, row3 - QPoint(80, 0));
    cell = table->cellForRowAtIndexPath(IndexPath{0, 3});
    ASSERT_TRUE(cell->showingDeleteConfirmation());
    // Noted before the tap because the list changes under it: row 3 holds id 3 now and id 4
    // afterwards.
    const int deletedId = rows.ids[3];
    // The point comes from the button's own bounds, so the tap finds it wherever the cell has
    // placed it.
    const QPointF button = cell->deleteConfirmationButton()->convertPointToView(
        cell->deleteConfirmationButton()->bounds().center(), nullptr);
    QTest::mouseClick(window->widget(), Qt::LeftButton, {}, button.toPoint());
    // The tap runs the whole chain: the table calls commitEditingStyle, which erases the id and
    // then has the table delete the row, leaving 19.
    ASSERT_EQ(rows.committed.size(), 1u);
    EXPECT_EQ(rows.committed[0], (IndexPath{0, 3}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 19);
    EXPECT_NE(rows.ids[3], deletedId);
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 3})->textLabel()->text(),
              QStringLiteral("Row %1").arg(rows.ids[3]));
    EXPECT_TRUE(rows.selected.empty());

    // Rows the data source keeps from editing do not swipe.
    rows.editable = false;
    QTest::mousePress(window->widget(), Qt::LeftButton, {}, row3);
    for (int dx = 10; dx <= 80; dx += 10)
        QTest::mouseMove(window->widget(), row3 + QPoint(dx, 0));
    QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, row3 + QPoint(80, 0));
    EXPECT_FALSE(table->indexPathShowingDeleteConfirmation());
}

TEST_F(TableViewTest, EditingModeDeletesThroughItsControls)
{
    Rows rows(10);
    rows.editable = true;
    auto table = makeTable(rows);
    table->setEditing(true);
    // The position of the control is read below, so the layout has to be brought up to date first.
    window->layoutIfNeeded();
    TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath{0, 2});
    ASSERT_NE(cell->editingControl(), nullptr);
    EXPECT_GE(cell->contentView()->frame().x(), 32) << "indented";
    const QPointF control =
        cell->editingControl()->convertPointToView(cell->editingControl()->bounds().center(), nullptr);
    QTest::mouseClick(window->widget(), Qt::LeftButton, {}, control.toPoint());
    // A tap on the control deletes nothing by itself. It opens the same button a swipe does, and
    // that takes a second tap.
    ASSERT_TRUE(cell->showingDeleteConfirmation());
    const QPointF button = cell->deleteConfirmationButton()->convertPointToView(
        cell->deleteConfirmationButton()->bounds().center(), nullptr);
    QTest::mouseClick(window->widget(), Qt::LeftButton, {}, button.toPoint());
    EXPECT_EQ(table->numberOfRowsInSection(0), 9);
    table->setEditing(false);
    window->layoutIfNeeded();
    // The cell still has its control, but the control is no longer in any view. The cell is looked
    // up afresh, since row 2 is now the row that used to be 3.
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 2})->editingControl()->superview(), nullptr);
}

TEST_F(TableViewTest, PullingPastTheTopReportsTheDragAndSpringsBack)
{
    class Puller : public Rows {
    public:
        Puller() : Rows(30) {}
        // Offsets above the content are negative, so the smallest one seen is the farthest pull.
        void scrollViewDidScroll(ScrollView* s) override { lowest = std::min(lowest, s->contentOffset().y()); }
        void scrollViewDidEndDragging(ScrollView* s, bool willDecelerate) override
        {
            // Taken inside the callback, because the table is already back at 0 when the test goes
            // on after the release.
            endedAt = s->contentOffset().y();
            decelerates = willDecelerate;
        }
        double lowest = 0;
        double endedAt = 0;
        bool decelerates = false;
    } rows;
    auto table = makeTable(rows);
    const QPoint start(100, 100);
    QTest::mousePress(window->widget(), Qt::LeftButton, {}, start);
    for (int dy = 10; dy <= 160; dy += 10)
        QTest::mouseMove(window->widget(), start + QPoint(0, dy));
    QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, start + QPoint(0, 160));
    // A finger movement of 160 at half speed gives at most 80, and the limit of 60 leaves room for
    // movement spent before the drag begins.
    EXPECT_LT(rows.lowest, -60) << "the content followed the finger past the top, at half speed";
    EXPECT_LT(rows.endedAt, -60);
    EXPECT_TRUE(rows.decelerates) << "it springs back";
    EXPECT_DOUBLE_EQ(table->contentOffset().y(), 0);

    // The wheel at the top pulls too, and ends when the wheel rests.
    rows.endedAt = 0;
    // The -80 is halved like a finger's pull, giving -40. A wheel has no release to end the drag,
    // so the table is still dragging on the next line.
    table->scrollWheel(QPointF(0, -80));
    EXPECT_TRUE(table->isDragging());
    EXPECT_DOUBLE_EQ(table->contentOffset().y(), -40);
    ASSERT_TRUE(ptest::waitUntil([&] { return !table->isDragging(); }));
    EXPECT_DOUBLE_EQ(rows.endedAt, -40);
    EXPECT_DOUBLE_EQ(table->contentOffset().y(), 0);
    // Elsewhere the wheel scrolls within the content.
    table->scrollWheel(QPointF(0, 120));
    EXPECT_DOUBLE_EQ(table->contentOffset().y(), 120);
    // The 30 rows add up to 1665, so this delta goes far beyond the end and has to be cut to the
    // largest offset.
    table->scrollWheel(QPointF(0, 1e6));
    EXPECT_DOUBLE_EQ(table->contentOffset().y(), table->maximumContentOffset().y());
}

TEST_F(TableViewTest, GroupedSectionsHaveTitlesAndRoundedGroups)
{
    class Settings : public TableViewDataSource, public TableViewDelegate {
    public:
        int numberOfSectionsInTableView(TableView*) override { return 3; }
        // The sections get one, two and three rows, which covers a row alone in its group as well
        // as first, middle and last ones.
        int numberOfRowsInSection(TableView*, int section) override { return section + 1; }
        std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView*, const IndexPath& p) override
        {
            // Cells are made afresh at each call, so a reload may bring different objects. The
            // checks after it therefore ask only that there is a cell, not that it is the same
            // one.
            auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1);
            cell->textLabel()->setText(QStringLiteral("Setting %1").arg(p.row + 1));
            cell->detailTextLabel()->setText(QStringLiteral("On"));
            cell->setAccessoryType(p.row == 0 ? TableViewCellAccessoryType::DisclosureIndicator
                                              : TableViewCellAccessoryType::Checkmark);
            return cell;
        }
        QString titleForHeaderInSection(TableView*, int s) override { return QStringLiteral("Section %1").arg(s + 1); }
        QString titleForFooterInSection(TableView*, int s) override
        {
            return s == 2 ? QStringLiteral("A footer explains the section.") : QString();
        }
    } settings;
    auto table = std::make_shared<TableView>(QRectF(0, 0, 320, 480), TableViewStyle::Grouped);
    table->setDataSource(&settings);
    table->setDelegate(&settings);
    window->addSubview(table);
    window->layoutIfNeeded();
    EXPECT_EQ(table->numberOfSections(), 3);
    EXPECT_DOUBLE_EQ(table->groupedMargin(), 10);
    EXPECT_GT(table->rectForHeaderInSection(0).height(), 0);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(IndexPath{1, 0}).y(), table->rectForHeaderInSection(1).bottom());
    // The section comes first in a path: this is the second of three rows in the last group.
    TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath{2, 1});
    ASSERT_NE(cell, nullptr);
    EXPECT_DOUBLE_EQ(cell->contentView()->frame().x(), 10);
    Screenshot::save(*window, QStringLiteral("table-grouped"));

    // Sections without a footer text keep their room without a view; reloading copes.
    table->reloadData();
    window->layoutIfNeeded();
    EXPECT_EQ(table->numberOfRowsInSection(2), 3);
    EXPECT_NE(table->cellForRowAtIndexPath(IndexPath{2, 1}), nullptr);

    // A table first laid out wider (a popover before it has its width) keeps its titles in line
    // with its rows once it is narrow.
    table->removeFromSuperview();
    // The window stays 700 wide from here on and only the table is narrowed later, which is why
    // the pixel scan scales by 700.
    window->setFrame(QRectF(0, 0, 700, 480));
    table = std::make_shared<TableView>(QRectF(0, 0, 700, 480), TableViewStyle::Grouped);
    table->setDataSource(&settings);
    table->setDelegate(&settings);
    window->addSubview(table);
    window->layoutIfNeeded();
    table->setFrame(QRectF(0, 0, 320, 480));
    window->layoutIfNeeded();
    QApplication::processEvents();
    // The picture can have more pixels than the window has units, so the scan converts. If it were
    // 1400 wide, x = 20 would read column 40.
    const QImage shot = window->widget()->grab().toImage();
    const QRect header = table->rectForHeaderInSection(0).toRect();
    // The scan goes column by column from the left and stops at the first dark pixel in the
    // header's height, where the title begins. Both loops test this value, so a hit ends them
    // together. With no dark pixel it stays -1 and fails the lower bound.
    int leftmost = -1;
    for (int x = 0; x < 320 && leftmost < 0; ++x)
        for (int y = header.top(); y < header.bottom() && leftmost < 0; ++y)
            if (qGray(shot.pixel(x * shot.width() / 700, y * shot.height() / 480)) < 110)
                leftmost = x;
    EXPECT_GE(leftmost, 15) << "the title starts beside the rows' inset of 10";
    EXPECT_LE(leftmost, 25) << "the title starts at the inset of the wider table";
    Screenshot::save(*window, QStringLiteral("table-grouped-narrowed"));
}

TEST_F(TableViewTest, HeightsAreAskedAgainWhenTheWidthChanges)
{
    // A row of wrapped text: one line at a wide width, two when narrow.
    class Wrapped : public TableViewDataSource, public TableViewDelegate {
    public:
        int numberOfRowsInSection(TableView*, int) override { return 2; }
        std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView*, const IndexPath&) override
        {
            return cell;
        }
        double heightForRowAtIndexPath(TableView* table, const IndexPath&) override
        {
            // The widths used lie well to either side of the limit: 700 gives 40 and 320 gives 64.
            return table->bounds().width() < 400 ? 64 : 40;
        }
        std::shared_ptr<TableViewCell> cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default);
    } rows;
    auto table = std::make_shared<TableView>(QRectF(0, 0, 700, 480), TableViewStyle::Grouped);
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    window->addSubview(table);
    window->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(IndexPath{0, 1}).height(), 40);
    TableViewCell* shown = table->cellForRowAtIndexPath(IndexPath{0, 0});
    table->setFrame(QRectF(0, 0, 320, 480));
    window->layoutIfNeeded();
    // The message describes the failure: a row still 40 high would have kept its old measure.
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(IndexPath{0, 1}).height(), 64) << "measured at the old width";
    // The total is checked as well as the rows, since one left over from the old width would miss
    // 24 for each of the two rows.
    EXPECT_DOUBLE_EQ(table->contentSize().height(), table->rectForRowAtIndexPath(IndexPath{0, 1}).bottom() +
                                                         table->rectForFooterInSection(0).height());
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 0}), shown) << "the cell on screen stays";
}

TEST_F(TableViewTest, ATouchThatClosedTheDeleteButtonAndWentWithItsWindowIsNotTakenForTheNextOne)
{
    Rows rows(10);
    rows.editable = true;
    auto table = makeTable(rows);
    table->setEditing(true);
    // Opens the delete button of row 2 and tells whether it showed. The window is read at each
    // call, so this still works after the fixture's window has been replaced.
    const auto showConfirmation = [&] {
        window->layoutIfNeeded();
        TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath{0, 2});
        QTest::mouseClick(window->widget(), Qt::LeftButton, {},
                          cell->editingControl()
                              ->convertPointToView(cell->editingControl()->bounds().center(), nullptr)
                              .toPoint());
        return cell->showingDeleteConfirmation();
    };
    ASSERT_TRUE(showConfirmation());
    // Below the last row: the table itself. The press closes the button and the table keeps
    // it to itself; the window goes before the release, so the table never hears its end.
    const QPoint belowTheRows(100, 470);
    QTest::mousePress(window->widget(), Qt::LeftButton, {}, belowTheRows);
    ASSERT_FALSE(table->indexPathShowingDeleteConfirmation());
    auto next = std::make_shared<Window>(QRectF(0, 0, 320, 480));
    next->makeKeyAndVisible();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(next->widget()));
    // The table lives on through the test's own pointer while its window goes, so anything it
    // remembers of the press goes with it into the next window.
    window.reset();
    window = next;
    window->addSubview(table);
    // Every new touch may well take the memory of the one that went with the window.
    for (int press = 0; press < 3; ++press) {
        SCOPED_TRACE(press);
        ASSERT_TRUE(showConfirmation());
        // This press must count as a new touch and close the button that was opened a moment ago.
        QTest::mouseClick(window->widget(), Qt::LeftButton, {}, belowTheRows);
        EXPECT_FALSE(table->indexPathShowingDeleteConfirmation()) << "the press closed it";
    }
}

TEST_F(TableViewTest, ReusedCellsShowTheirRowsWithoutLeavingTheScreenAndThePointerStaysOnTheRowUnderIt)
{
    const struct {
        const char* name;
        double scrollBy; // 0: the data reloads in place
    } cases[] = {
        {"a reload", 0},
        {"a scroll of a few rows", 100},
        {"a scroll of a screen", 480},
        {"a scroll back", -150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows rows(400);
        auto table = makeTable(rows);
        table->setKeepsReusedCellsShown(true);
        // At 1000 rows 18 to 26 are in view, which takes nine cells. The first layout at the top
        // needed ten, so one is left over to be used later.
        table->setContentOffset(QPointF(0, 1000));
        window->layoutIfNeeded();
        // The pointer rests over the table, as a user's does while messages pour in.
        const QPoint resting(100, 200);
        // The cursor is placed first and then moved in two steps, the first 2 off the mark, so
        // that the last one is a real change of position.
        QCursor::setPos(window->widget()->mapToGlobal(resting));
        QTest::mouseMove(window->widget()->windowHandle(), resting + QPoint(2, 2));
        QTest::mouseMove(window->widget()->windowHandle(), resting);
        // The row is looked up by position at each call, so the answer follows the content. At
        // offset 1000 the pointer is at 1200 in the table, on row 21, which runs from 1197 to
        // 1227.
        const auto cellUnderPointer = [&] {
            const std::optional<IndexPath> row =
                table->indexPathForRowAtPoint(table->convertPointFromView(QPointF(resting), nullptr));
            return row ? table->cellForRowAtIndexPath(*row) : nullptr;
        };
        ASSERT_NE(cellUnderPointer(), nullptr);
        // Views take the pointer through their window: the window is what Qt enters.
        ASSERT_TRUE(window->widget()->underMouse());
        TableViewCell* wasUnder = cellUnderPointer();
        const IndexPath selectedRow = *table->indexPathForCell(wasUnder);
        table->selectRowAtIndexPath(selectedRow, false, TableViewScrollPosition::None);

        std::map<IndexPath, TableViewCell*> before;
        for (const IndexPath& p : table->indexPathsForVisibleRows())
            before[p] = table->cellForRowAtIndexPath(p);
        // Counting starts after the first layouts and the selection, so only the reload or scroll
        // below is measured. The cells made so far are watched, the waiting one included.
        VisibilityChanges changes;
        for (const auto& cell : rows.cells)
            changes.watched.insert(cell->widget());
        VisibilityChanges highlightChanges;
        // The selected background is watched apart from the cells, as it could flicker inside a
        // cell that itself stays visible.
        highlightChanges.watched.insert(wasUnder->selectedBackgroundView()->widget());
        if (c.scrollBy == 0)
            table->reloadData();
        else
            table->setContentOffset(QPointF(0, 1000 + c.scrollBy));
        window->layoutIfNeeded();

        std::set<TableViewCell*> shown;
        for (const IndexPath& p : table->indexPathsForVisibleRows()) {
            TableViewCell* cell = table->cellForRowAtIndexPath(p);
            shown.insert(cell);
            EXPECT_FALSE(cell->isHidden()) << p.row;
            EXPECT_TRUE(cell->widget()->isVisible()) << p.row;
            EXPECT_EQ(cell->frame(), table->rectForRowAtIndexPath(p)) << p.row;
            EXPECT_EQ(cell->textLabel()->text(), QStringLiteral("Row %1").arg(rows.ids[size_t(p.row)]));
            if (c.scrollBy == 0) {
                EXPECT_EQ(cell, before[p]) << "a reload keeps each row's cell in place";
            }
        }
        // Only cells that get a new row may stay shown. One left without a row would lie over the
        // content with its old text.
        for (const auto& cell : rows.cells) {
            if (shown.count(cell.get()) == 0) {
                EXPECT_TRUE(cell->isHidden()) << "a waiting cell is off the screen";
            }
        }
        // Only the cells the view needs more or fewer of come or go.
        EXPECT_EQ(changes.count, std::abs(int(shown.size()) - int(before.size())));
        // After the scroll by 480 row 21 is out of view and has no cell, so this check is passed
        // over.
        if (TableViewCell* selected = table->cellForRowAtIndexPath(selectedRow)) {
            EXPECT_TRUE(selected->isSelected());
            EXPECT_FALSE(selected->selectedBackgroundView()->isHidden()) << "the selected row shows it";
        }
        if (c.scrollBy == 0) {
            EXPECT_EQ(highlightChanges.count, 0) << "the selected row is not unselected and selected again";
        }
        EXPECT_TRUE(window->widget()->underMouse());
        EXPECT_EQ(QApplication::widgetAt(QCursor::pos()), window->widget());
        if (c.scrollBy == 0) {
            EXPECT_EQ(cellUnderPointer(), wasUnder) << "the row under the pointer keeps its cell";
        }
        table->removeFromSuperview();
    }
}

/*
 * Tests table rows that hold account tiles, and the header that stands above a group of them. The
 * fixture shows a table over forty contacts; for each cell the table needs, shared tile code calls
 * back to make a tile and to fill it with the row's contact. Counting the tiles made shows whether
 * scrolling reuses them. The other tests change editing or collapsing state, then read it back
 * from the views or from rendered pixels.
 */
#include "contacts/TileGroupSeparatorView.h"
#include "model/Service.h"
#include "screenkit/AccountTile.h"
#include "screenkit/TileDelegate.h"
#include "screenkit/TileTableView.h"
#include "screenkit/TileTableViewCell.h"

#include "ContactListTestSupport.h"

#include <QImage>

using listtest::ContactListTest;

namespace {

// A list of tiles over some contacts that counts the tiles it makes and fills.
class TileRows : public TableViewDataSource, public TableViewDelegate, public TileDelegate {
public:
    int numberOfRowsInSection(TableView*, int) override { return int(contacts.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, const IndexPath& path) override
    {
        // Passes this object on as the tile delegate, so the shared code can call back for a new
        // tile when it has none to reuse, and for filling it.
        return TileTableView::tileCellForRowAtIndexPath(*table, path, *this);
    }
    std::shared_ptr<AccountTile> createTileForRowAtIndexPath(TableView*, const IndexPath&,
                                                             TileTableViewCell*) override
    {
        ++made;
        // The empty frame is enough here: the first test expects the tile to end up with the
        // bounds of the cell's content view.
        return AccountTile::tileWithFrame(QRectF());
    }
    void activateTile(TableView*, AccountTile* tile, const IndexPath& path, TileTableViewCell*) override
    {
        ++activated;
        // The contact is set here and not at creation, because a reused tile still shows the
        // contact of the row it served before.
        tile->setAccount(contacts[size_t(path.row)]);
    }

    std::vector<std::shared_ptr<BuddyAccount>> contacts;
    int made = 0;
    int activated = 0;
};

class TileCellTest : public ContactListTest {
protected:
    void SetUp() override
    {
        ContactListTest::SetUp();
        const auto jabber = account(ServiceJabber, QStringLiteral("me@jabber.example"));
        // Forty rows of 51 points make 2040 points against a view 300 high, so the table can
        // scroll far enough to reuse its cells.
        for (int i = 0; i < 40; ++i)
            rows.contacts.push_back(
                contact(jabber, QStringLiteral("c%1@jabber.example").arg(i, 2, 10, QLatin1Char('0')),
                        ModeAvailable, {}, QStringLiteral("Contact %1").arg(i)));
        auto root = std::make_shared<ViewController>();
        show(root, QSizeF(320, 300));
        table = TileTableView::initTileTableWithFrame(root->view()->bounds());
        table->setRowHeight(51);
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        root->view()->addSubview(table);
        settle();
    }
    TileTableViewCell* cellAt(int row) const
    {
        // Null when the table gives no cell or a cell of another type, so callers that are not
        // sure of the row check the result first.
        return dynamic_cast<TileTableViewCell*>(table->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
    }
    // The first column from the left, within rows 5 to 22, that is nearly white.
    static int firstWhiteColumn(const QImage& image)
    {
        // Columns are the outer loop, so the first hit is the leftmost one. Without a hit the
        // result is -1, which also fails the lower limits the callers test.
        for (int x = 0; x < image.width(); ++x)
            for (int y = 5; y < 23 && y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 215 && c.green() > 215 && c.blue() > 215)
                    return x;
            }
        return -1;
    }

    // The table is given this object's address as data source and delegate. Being declared first,
    // it is destroyed after the `table` pointer below.
    TileRows rows;
    std::shared_ptr<TableView> table;
};

} // namespace

TEST_F(TileCellTest, OddAndEvenRowsReuseTheirOwnCellsAndKeepTheirTiles)
{
    setSetting("skin", QStringLiteral("Zol2"));
    // Five rows take 255 of the 300 points, so the loop below finds a cell for each of rows 0 to
    // 4.
    ASSERT_GE(table->visibleCells().size(), 5u);
    for (int row = 0; row < 5; ++row) {
        TileTableViewCell* cell = cellAt(row);
        ASSERT_NE(cell, nullptr);
        // Odd and even rows have separate reuse identifiers, so a cell is reused for a row of the
        // same parity: row 3 asks for cell_odd_2, row 4 for cell_even_2.
        EXPECT_EQ(cell->reuseIdentifier(),
                  row % 2 ? QStringLiteral("cell_odd_2") : QStringLiteral("cell_even_2"));
        EXPECT_EQ(cell->odd(), row % 2 == 1);
        ASSERT_NE(cell->tile(), nullptr);
        EXPECT_EQ(cell->tile()->tag(), TileTableViewCell::kTileTag);
        EXPECT_EQ(cell->tile()->isOdd(), row % 2 == 1);
        EXPECT_EQ(cell->tile()->frame(), cell->contentView()->bounds()) << "the tile fills the row";
        EXPECT_EQ(cell->tile()->account(), rows.contacts[size_t(row)]);
    }
    const int madeOnFirstScreen = rows.made;

    // Scrolling far down fills reused cells with new rows: no new tiles, and a reused cell keeps
    // its tile.
    std::vector<AccountTile*> before;
    // The tile addresses are kept for comparison and are not followed later, so it does not matter
    // whether a tile outlives the scroll.
    for (TableViewCell* cell : table->visibleCells())
        before.push_back(static_cast<TileTableViewCell*>(cell)->tile());
    // An offset of 1530 puts row 30 at the top, well past the rows first shown, so the cells on
    // screen have to be filled again.
    table->setContentOffset(QPointF(0, 51 * 30));
    settle();
    // About six rows fit on screen, so a table without reuse would make about six more tiles; a
    // limit of two tells the cases apart.
    EXPECT_LE(rows.made, madeOnFirstScreen + 2);
    for (const IndexPath& path : table->indexPathsForVisibleRows()) {
        TileTableViewCell* cell = cellAt(path.row);
        EXPECT_EQ(cell->tile()->account(), rows.contacts[size_t(path.row)]);
        EXPECT_EQ(cell->reuseIdentifier(),
                  path.row % 2 ? QStringLiteral("cell_odd_2") : QStringLiteral("cell_even_2"));
    }
    int kept = 0;
    // The comparison turns each count into 0 or 1, so `kept` is the number of visible cells whose
    // tile was already on the first screen.
    for (TableViewCell* cell : table->visibleCells())
        kept += std::count(before.begin(), before.end(), static_cast<TileTableViewCell*>(cell)->tile()) > 0;
    EXPECT_GE(kept, 4);
}

// Goes into editing and out again on one cell, so a tile that turns transparent but does not
// become opaque again fails too.
TEST_F(TileCellTest, EditingTurnsTheTilesTransparent)
{
    TileTableViewCell* cell = cellAt(1);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->tile()->isOpaque());
    cell->setEditing(true, false);
    EXPECT_FALSE(cell->tile()->isOpaque());
    EXPECT_TRUE(cell->tile()->isEditing());
    cell->setEditing(false, false);
    EXPECT_TRUE(cell->tile()->isOpaque());
    EXPECT_FALSE(cell->tile()->isEditing());
}

TEST_F(TileCellTest, AHeaderTogglesItsSectionOnlyWhenItCanCollapse)
{
    auto header = std::make_shared<TileGroupSeparatorView>();
    header->setTitle(QStringLiteral("Work (2/5)"));
    header->setFrame(QRectF(0, 200, 320, TileGroupSeparatorView::preferredHeight()));
    // The header changes the frame it is given: 200 goes in as the top and 199 comes out.
    EXPECT_EQ(header->frame(), QRectF(0, 199, 320, 29)) << "over the row line above";
    std::vector<TileGroupSeparatorView*> toggled;
    Lifetime target;
    // The handler captures `toggled` by reference. `target` is declared after the vector and so is
    // destroyed before it.
    header->setTarget(target, [&](TileGroupSeparatorView* h) { toggled.push_back(h); });
    table->superview()->addSubview(header);
    settle();

    // Not collapsable: taps do nothing, no triangle, the title 10 points in.
    click(*header);
    settle();
    EXPECT_TRUE(toggled.empty());
    EXPECT_TRUE(header->isExpanded());
    // White ink starting at columns 10 to 13 is the title; a triangle would start further left.
    const int plainInk = firstWhiteColumn(header->renderImage(1).toQImage());
    EXPECT_GE(plainInk, 10);
    EXPECT_LT(plainInk, 14);

    // This does not collapse the header by itself: the first click below collapses it and the
    // second opens it again.
    header->setCollapsable(true);
    const int collapsableInk = firstWhiteColumn(header->renderImage(1).toQImage());
    EXPECT_GE(collapsableInk, 8) << "the triangle";
    EXPECT_LT(collapsableInk, 10);
    click(*header);
    settle();
    ASSERT_EQ(toggled.size(), 1u);
    EXPECT_EQ(toggled[0], header.get());
    EXPECT_TRUE(header->isCollapsed());
    click(*header);
    settle();
    EXPECT_EQ(toggled.size(), 2u);
    EXPECT_TRUE(header->isExpanded());

    // Turning collapsing off opens a collapsed header.
    header->toggle();
    // Without this check the last expectation would also pass for a header that had never
    // collapsed.
    ASSERT_TRUE(header->isCollapsed());
    header->setCollapsable(false);
    EXPECT_TRUE(header->isExpanded());
    saveScreenshot(*table->superview(), QStringLiteral("tile-cells-and-header"));
}

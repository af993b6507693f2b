/*
 * Shows rows in sections in a scrolling view, with cells placed for the rows on screen. Heights
 * asked of the delegate and data source go into index_, which answers for positions; layoutCells()
 * compares the rows within the bounds with visible_, sends cells that left to pool_ and asks for
 * cells for rows that arrived. reloadData() starts this over, while batched changes gather in
 * pending_ until applyUpdate() checks them against the data source and carries heights, cells and
 * selection over. Touches, keys and editing work on index paths, so whatever renumbers rows has to
 * map or drop those.
 */
#include "platform/ui/TableView.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/graphics/CutTextRecord.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchEvent.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kSwipeDistance = 20;

const Font& groupedHeaderFont()
{
    static const Font font = Font::boldSystemFont(17);
    return font;
}

// The height of a grouped header's title wrapped at that width: one line or more.
qreal headerTextHeight(const QString& title, qreal width)
{
    const Font& font = groupedHeaderFont();
    return std::max(
        font.lineHeight(),
        std::ceil(StringDrawing::sizeWithFont(title, font, QSizeF(std::max(10.0, width), 1000)).height()));
}

// The header or footer a section title gets when the delegate gives no view of its own.
class SectionTitleView : public View {
public:
    SectionTitleView(const QString& title, TableViewStyle style, bool header)
        : title_(title), style_(style), header_(header)
    {
        setOpaque(false);
        setUserInteractionEnabled(false);
    }
    QString accessibilityLabel() const override { return title_; }
    void drawRect(Graphics& g, const QRectF&) override
    {
        const QRectF b = bounds();
        g.saveGState();
        if (style_ == TableViewStyle::Plain) {
            g.drawLinearGradient(Gradient({Color(0.56, 0.62, 0.68, 0.92), Color(0.7, 0.74, 0.78, 0.92)}), b.topLeft(),
                                 b.bottomLeft());
            const Font font = Font::boldSystemFont(18);
            g.setFillColor(Color::whiteColor());
            g.setShadow(QSizeF(0, 1), 0, Color(0, 0, 0, 0.44));
            StringDrawing::drawAtPoint(g, title_, QPointF(12, std::floor((b.height() - font.lineHeight()) / 2)),
                                       b.width() - 24, font, LineBreakMode::TailTruncation);
        } else {
            const Font font = header_ ? groupedHeaderFont() : Font::systemFont(15);
            g.setFillColor(Color(0.3, 0.34, 0.42));
            g.setShadow(QSizeF(0, 1), 0, Color::whiteColor());
            // The margin of the width the title has now, which is the table's: a title made while
            // the table had another width lines up with the rows all the same.
            const qreal margin = TableView::groupedMarginForWidth(b.width());
            const qreal x = margin + (header_ ? 9 : 0);
            // Has to be the width askHeaderHeight() wraps at, or a title could need more lines
            // than its header has room for: in a table 320 wide both come to 320 - 20 - 9 = 291.
            const qreal w = std::max(0.0, b.width() - 2 * margin - (header_ ? 9 : 0));
            if (header_) {
                // A title longer than the line goes on to the next, in the same font.
                const CutTextRecord::Whole whole;
                const qreal height = headerTextHeight(title_, w);
                // Placed from the bottom, ending 7 points above the rows, so extra height in the
                // header goes above the title.
                StringDrawing::drawInRect(g, title_, QRectF(x, b.height() - height - 7, w, height), font,
                                          LineBreakMode::WordWrap, TextAlignment::Left);
            } else {
                StringDrawing::drawInRect(g, title_, QRectF(x, 6, w, b.height() - 6), font, LineBreakMode::WordWrap,
                                          TextAlignment::Center);
            }
        }
        g.restoreGState();
    }

private:
    QString title_;
    TableViewStyle style_;
    bool header_;
};

} // namespace

TableView::TableView(const QRectF& frame, TableViewStyle style) : ScrollView(frame), style_(style)
{
    setAlwaysBounceVertical(true);
    setDirectionalLockEnabled(true);
    if (style == TableViewStyle::Grouped) {
        setBackgroundColor(Color(0.773, 0.8, 0.835));
        separatorColor_ = Color::fromWhite(0.67);
        sectionHeaderHeight_ = 10;
        sectionFooterHeight_ = 10;
    } else {
        setBackgroundColor(Color::whiteColor());
        separatorColor_ = Color::fromWhite(0.88);
    }
}

// A cell can outlive the table when someone else holds it too; without its pointer back it can't
// reach a table that is gone.
TableView::~TableView()
{
    for (auto& [path, cell] : visible_)
        cell->table_ = nullptr;
    for (auto& list : pool_)
        for (auto& cell : list)
            cell->table_ = nullptr;
}

void TableView::setDataSource(TableViewDataSource* dataSource)
{
    dataSource_ = dataSource;
    // Only marks the index as out of date. The next layout, or the next call that goes through
    // ensureLoaded(), reloads, so setting the data source, the delegate and the heights one after
    // another asks for the rows once.
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setDelegate(TableViewDelegate* delegate)
{
    tableDelegate_ = delegate;
    // The same object also serves as the scroll view's delegate.
    ScrollView::setDelegate(delegate);
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setRowHeight(double height)
{
    rowHeight_ = std::max(0.0, height);
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height)
{
    sectionHeaderHeight_ = std::max(0.0, height);
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setSectionFooterHeight(double height)
{
    sectionFooterHeight_ = std::max(0.0, height);
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style)
{
    separatorStyle_ = style;
    for (auto& [path, cell] : visible_)
        placeCell(path, cell.get());
}

void TableView::setSeparatorColor(const Color& color)
{
    separatorColor_ = color;
    for (auto& [path, cell] : visible_)
        placeCell(path, cell.get());
}

void TableView::setTableHeaderView(const View::Ptr& view)
{
    if (tableHeaderView_)
        tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = view;
    if (view)
        addSubview(view);
    // The view's height is read here and when the index is rebuilt; resizing the view in between
    // moves no rows.
    index_.setTableHeaderHeight(view ? view->frame().height() : 0);
    updateContentSize();
    layoutCells();
}

void TableView::setTableFooterView(const View::Ptr& view)
{
    if (tableFooterView_)
        tableFooterView_->removeFromSuperview();
    tableFooterView_ = view;
    if (view)
        addSubview(view);
    index_.setTableFooterHeight(view ? view->frame().height() : 0);
    updateContentSize();
    layoutCells();
}

void TableView::setBackgroundView(const View::Ptr& view)
{
    if (backgroundView_)
        backgroundView_->removeFromSuperview();
    backgroundView_ = view;
    if (view) {
        // Lowest of the subviews; layoutCells() inserts cells at 1 while there is a background
        // view, to keep them above it.
        insertSubviewAt(view, 0);
        view->setFrame(bounds());
    }
}

qreal TableView::groupedMargin() const
{
    if (style_ != TableViewStyle::Grouped)
        return 0;
    return groupedMarginForWidth(bounds().width());
}

// Below 400 the margin is 10, but for very narrow tables; from 400 on it is 6 percent of the
// width, held between 31 and 45. A width of 500 gives 31, 620 gives 37 and 768 gives 45.
qreal TableView::groupedMarginForWidth(qreal w)
{
    if (w <= 20)
        return std::max(0.0, w - 10);
    if (w < 400)
        return 10;
    return std::max(31.0, std::min(45.0, std::floor(0.06 * w)));
}

// ---- the index

double TableView::askRowHeight(const IndexPath& path)
{
    double h = TableViewDelegate::kAutomaticHeight;
    if (tableDelegate_ != nullptr)
        h = tableDelegate_->heightForRowAtIndexPath(this, path);
    // A negative or non-finite answer falls back on the table's row height. 0 is taken as given
    // and makes a row that takes no room.
    if (!std::isfinite(h) || h < 0)
        h = rowHeight_;
    return h;
}

double TableView::askHeaderHeight(int section)
{
    double h = TableViewDelegate::kAutomaticHeight;
    if (tableDelegate_ != nullptr)
        h = tableDelegate_->heightForHeaderInSection(this, section);
    // A usable height from the delegate wins over the title, and the data source is then not asked
    // for one here.
    if (std::isfinite(h) && h >= 0)
        return h;
    const QString title = dataSource_ != nullptr ? dataSource_->titleForHeaderInSection(this, section) : QString();
    if (style_ == TableViewStyle::Plain)
        return title.isEmpty() ? 0 : sectionHeaderHeight_;
    // Without titles only the first grouped section gets room at its top; between later ones the
    // footer of the section above makes the gap.
    if (title.isEmpty())
        return section == 0 ? sectionHeaderHeight_ : 0;
    const qreal width = bounds().width();
    const qreal textWidth = width - 2 * groupedMarginForWidth(width) - 9;
    // The 46 or 36 points hold one line of title. A title that wraps to two lines adds the height
    // of the second, so the text drawn from the bottom still fits.
    const qreal extraLines = headerTextHeight(title, textWidth) - groupedHeaderFont().lineHeight();
    return (section == 0 ? 46 : 36) + extraLines;
}

double TableView::askFooterHeight(int section)
{
    double h = TableViewDelegate::kAutomaticHeight;
    if (tableDelegate_ != nullptr)
        h = tableDelegate_->heightForFooterInSection(this, section);
    if (std::isfinite(h) && h >= 0)
        return h;
    const QString title = dataSource_ != nullptr ? dataSource_->titleForFooterInSection(this, section) : QString();
    if (style_ == TableViewStyle::Plain)
        return title.isEmpty() ? 0 : sectionFooterHeight_;
    if (title.isEmpty())
        return sectionFooterHeight_;
    const qreal width = std::max(10.0, bounds().width() - 2 * groupedMargin());
    // The 16 points are 6 above the text, where SectionTitleView starts it, and 10 below.
    return std::ceil(StringDrawing::sizeWithFont(title, Font::systemFont(15), QSizeF(width, 1000)).height()) + 16;
}

TableRowIndex::Section TableView::buildSection(int section)
{
    const int rows = dataSource_ != nullptr ? std::max(0, dataSource_->numberOfRowsInSection(this, section)) : 0;
    std::vector<double> heights(size_t(rows), rowHeight_);
    for (int r = 0; r < rows; ++r)
        heights[size_t(r)] = askRowHeight(IndexPath{section, r});
    return TableRowIndex::makeSection(askHeaderHeight(section), std::move(heights), askFooterHeight(section));
}

// Asks about each section and row of the table, so it costs the whole table; a batch with changes
// in applyUpdate() spares the rows that stay. indexWidth_ notes the width these heights were asked
// at, and layoutSubviews() compares it to find them out of date.
void TableView::rebuildIndex()
{
    std::vector<TableRowIndex::Section> sections;
    const int count = dataSource_ != nullptr ? std::max(0, dataSource_->numberOfSectionsInTableView(this)) : 0;
    sections.reserve(size_t(count));
    for (int s = 0; s < count; ++s)
        sections.push_back(buildSection(s));
    index_.setSections(std::move(sections));
    indexWidth_ = bounds().width();
    index_.setTableHeaderHeight(tableHeaderView_ ? tableHeaderView_->frame().height() : 0);
    index_.setTableFooterHeight(tableFooterView_ ? tableFooterView_->frame().height() : 0);
}

void TableView::updateContentSize()
{
    setContentSize(QSizeF(bounds().width(), index_.contentHeight()));
}

void TableView::ensureLoaded()
{
    if (!loaded_)
        reloadData();
}

int TableView::numberOfSections() const
{
    return index_.sectionCount();
}

int TableView::numberOfRowsInSection(int section) const
{
    return index_.rowCount(section);
}

void TableView::reloadData()
{
    // The delegate and data source called below may let go of the table's last owner; this keeps
    // it until the end. Going through the weak pointer gives null, not an exception, for a table
    // that no shared pointer owns.
    const View::Ptr keep = weak_from_this().lock();
    // Set before anything else: hideDeleteConfirmation() looks up its cell through ensureLoaded(),
    // which would otherwise start a second reload inside this one.
    loaded_ = true;
    hideDeleteConfirmation();
    // Each cell goes to the pool with its path, so that the same row can get the same cell back in
    // the layout below.
    for (auto& [path, cell] : visible_)
        recycle(cell, path);
    visible_.clear();
    // A section without a title keeps its room but has no view.
    for (auto& [s, v] : headers_)
        if (v)
            v->removeFromSuperview();
    for (auto& [s, v] : footers_)
        if (v)
            v->removeFromSuperview();
    headers_.clear();
    footers_.clear();
    rebuildIndex();
    // The selection is kept by position, not by content: row 5 stays selected as long as its
    // section still has a row 5.
    if (selected_ && (selected_->section >= index_.sectionCount() || selected_->row >= index_.rowCount(selected_->section)))
        selected_.reset();
    pressed_.reset();
    updateContentSize();
    layoutCells();
}

// ---- cells

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const QString& identifier)
{
    auto it = pool_.find(identifier);
    if (it == pool_.end() || it->empty())
        return nullptr;
    // The cell that showed this row stays where it is; failing that, one not yet hidden saves
    // hiding it and showing another.
    auto& list = *it;
    size_t pick = list.size() - 1;
    int best = -1;
    for (size_t i = list.size(); i-- > 0;) {
        const TableViewCell& c = *list[i];
        // 3 is the cell that last showed the row being asked for. 2 is a cell still on screen with
        // no row noted, as when its row scrolled away; 1 is one on screen whose noted row may yet
        // ask for it; 0 is a hidden one. The walk goes from the back and only a higher score
        // replaces the pick, so among equals the cell that came in last is taken.
        const int score = asking_ && c.lastRow_ == asking_ ? 3 : c.isHidden() ? 0 : c.lastRow_ ? 1 : 2;
        if (score > best) {
            best = score;
            pick = i;
            if (score == 3)
                break;
        }
    }
    std::shared_ptr<TableViewCell> cell = list[pick];
    list.erase(list.begin() + std::ptrdiff_t(pick));
    cell->waiting_ = false;
    // The mark stays until releaseHighlight(). During a layout that happens in placeCell(), once
    // the cell has its row, or in hideWaitingCells() for a cell that was dequeued but not placed;
    // outside a layout it happens at once.
    cell->holdHighlight_ = true;
    guarded("cell reuse", [&] { cell->prepareForReuse(); });
    if (inLayout_)
        held_.push_back(cell);
    else
        releaseHighlight(cell.get());
    return cell;
}

int TableView::reusableCellCount() const
{
    int n = 0;
    for (const auto& list : pool_)
        n += int(list.size());
    return n;
}

void TableView::recycle(const std::shared_ptr<TableViewCell>& cell, std::optional<IndexPath> row)
{
    if (!cell)
        return;
    // No one can ask for a cell without an identifier again, so it leaves the table right away.
    if (cell->reuseIdentifier().isEmpty()) {
        if (cell->superview() == this)
            cell->removeFromSuperview();
        cell->table_ = nullptr;
        return;
    }
    // A cell stays a subview while it waits, so taking it back costs no reparenting.
    auto& list = pool_[cell->reuseIdentifier()];
    // A cell that waits already is not listed twice, or two rows could be handed the same cell.
    if (!cell->waiting_)
        list.push_back(cell);
    cell->waiting_ = true;
    cell->lastRow_ = row;
    // Left on screen until hideWaitingCells() at the end of the layout, so a cell taken back
    // before then is not hidden and shown again.
    if (keepsReusedCellsShown_)
        toHide_.push_back(cell);
    else
        cell->setHidden(true);
    // More than a screenful waiting is more than will be asked for.
    while (list.size() > 64) {
        // The front of the list is the cell that has waited longest. Its marks are cleared first,
        // as someone else may hold it and offer it again.
        leavePool(list.front().get());
        list.front()->removeFromSuperview();
        list.front()->table_ = nullptr;
        list.erase(list.begin());
    }
}

void TableView::leavePool(TableViewCell* cell)
{
    cell->waiting_ = false;
    cell->lastRow_.reset();
}

void TableView::releaseHighlight(TableViewCell* cell)
{
    // Both marks are cleared as they are read, so a second release does nothing. A cell that is
    // not held returns at the first test and keeps its stale mark.
    if (!std::exchange(cell->holdHighlight_, false) || !std::exchange(cell->highlightStale_, false))
        return;
    cell->updateHighlight();
}

void TableView::hideWaitingCells()
{
    // This list and the next are taken out of their members before use, so whatever the calls
    // below add goes into a new list and not into the one being walked.
    for (const std::weak_ptr<TableViewCell>& weak : std::exchange(held_, {}))
        if (const std::shared_ptr<TableViewCell> cell = weak.lock())
            releaseHighlight(cell.get());
    const std::vector<std::shared_ptr<TableViewCell>> cells = std::exchange(toHide_, {});
    if (cells.empty())
        return;
    // A cell taken from a pool but not shown for a row (a data source that dequeued one for
    // something else) leaves the screen as well.
    std::set<const TableViewCell*> shown;
    for (const auto& [path, cell] : visible_)
        shown.insert(cell.get());
    for (const std::shared_ptr<TableViewCell>& cell : cells) {
        // A cell taken back during this layout is in visible_ and stays shown; one that has left
        // the table needs no hiding.
        if (shown.count(cell.get()) != 0 || cell->superview() != this)
            continue;
        cell->lastRow_.reset();
        cell->setHidden(true);
    }
}

TableViewCellGroupPosition TableView::groupPosition(const IndexPath& path) const
{
    const int rows = index_.rowCount(path.section);
    // Tested first, because a lone row is both the first and the last.
    if (rows <= 1)
        return TableViewCellGroupPosition::Single;
    if (path.row == 0)
        return TableViewCellGroupPosition::Top;
    if (path.row == rows - 1)
        return TableViewCellGroupPosition::Bottom;
    return TableViewCellGroupPosition::Middle;
}

bool TableView::rowIsEditable(const IndexPath& path)
{
    return dataSource_ != nullptr && dataSource_->canEditRowAtIndexPath(this, path);
}

// Brings a cell in line with the table for its row. It runs for each visible row at each layout,
// so repeating it must change nothing, and while editing it asks the data source and delegate each
// time.
void TableView::placeCell(const IndexPath& path, TableViewCell* cell)
{
    cell->setTableContext(this, style_, groupPosition(path), groupedMargin(), separatorStyle_, separatorColor_);
    TableViewCellEditingStyle editingStyle = TableViewCellEditingStyle::None;
    bool indent = true;
    bool movable = false;
    // rowIsEditable() is false without a data source, so the call to canMoveRowAtIndexPath() below
    // needs no test of its own.
    if (editing_ && rowIsEditable(path)) {
        editingStyle = tableDelegate_ != nullptr ? tableDelegate_->editingStyleForRowAtIndexPath(this, path)
                                                 : TableViewCellEditingStyle::Delete;
        indent = tableDelegate_ == nullptr || tableDelegate_->shouldIndentWhileEditingRowAtIndexPath(this, path);
        movable = dataSource_->canMoveRowAtIndexPath(this, path);
    }
    cell->setEditingStyle(editingStyle);
    cell->setShouldIndentWhileEditing(indent);
    cell->setShowsReorderControl(movable);
    cell->setEditing(editing_, false);
    cell->setSelected(selected_ && *selected_ == path, false);
    // After editing and selection are set, so a highlight that was held back is brought up to date
    // once, with the final state.
    releaseHighlight(cell);
    const QRectF r = rectForRowAtIndexPath(path);
    // The finger sets the frame of the row being dragged; placing it here would throw it back to
    // its old place at each scroll step.
    if (!(reordering_ && *reordering_ == path))
        cell->setFrame(r);
}

// Runs the changes with layoutCells() held off and then lays out once. The count lets calls nest,
// with only the outermost laying out, and the destructor lowers it even when the changes throw.
void TableView::layoutCellsOnceAfter(const std::function<void()>& changes)
{
    struct Hold {
        TableView& table;
        explicit Hold(TableView& t) : table(t) { ++table.layoutHeld_; }
        ~Hold() { --table.layoutHeld_; }
    };
    {
        const Hold hold(*this);
        changes();
    }
    if (layoutHeld_ == 0)
        layoutCells();
}

void TableView::layoutCells()
{
    // Code called from a layout can move the content or change views and so come back here. The
    // nested call returns at once, as it would otherwise change visible_ while this one walks it.
    if (inLayout_ || layoutHeld_ > 0)
        return;
    if (!loaded_) {
        hideWaitingCells();
        return;
    }
    const View::Ptr keep = weak_from_this().lock();
    inLayout_ = true;
    const QRectF b = bounds();
    if (backgroundView_)
        backgroundView_->setFrame(b);
    if (tableHeaderView_)
        tableHeaderView_->setFrame(QRectF(0, 0, b.width(), tableHeaderView_->frame().height()));
    if (tableFooterView_)
        tableFooterView_->setFrame(QRectF(0, index_.contentHeight() - tableFooterView_->frame().height(), b.width(),
                                          tableFooterView_->frame().height()));
    // The origin of the bounds moves with the scrolling, so this is the stretch of content on
    // screen.
    const std::vector<IndexPath> wanted = index_.rowsIn(b.y(), b.height());
    const std::set<IndexPath> wantedSet(wanted.begin(), wanted.end());
    // Rows that left first, so their cells can come back for the rows that arrive.
    for (auto it = visible_.begin(); it != visible_.end();) {
        // The row being dragged keeps its cell even when its own place has scrolled out of view.
        if (wantedSet.count(it->first) == 0 && !(reordering_ && *reordering_ == it->first)) {
            // A press on a row that has left is forgotten, so lifting the finger can't select it.
            if (pressed_ && *pressed_ == it->first)
                pressed_.reset();
            recycle(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    for (const IndexPath& path : wanted) {
        auto found = visible_.find(path);
        if (found != visible_.end()) {
            placeCell(path, found->second.get());
            continue;
        }
        std::shared_ptr<TableViewCell> cell;
        // Tells dequeueReusableCellWithIdentifier() which row is being asked for, so it can prefer
        // the cell that showed it before.
        asking_ = path;
        guarded("table cell", [&] {
            if (dataSource_ != nullptr)
                cell = dataSource_->cellForRowAtIndexPath(this, path);
        });
        asking_.reset();
        if (!cell) {
            platformLog(PlatformLogLevel::Error, QStringLiteral("table data source gave no cell for row %1 of section %2")
                                                     .arg(path.row)
                                                     .arg(path.section));
            // An empty cell stands in, so the row has an entry in visible_ and is not asked for
            // again at each scroll step.
            cell = std::make_shared<TableViewCell>();
        }
        // A cell the data source keeps may still be waiting in a pool or shown for another row.
        if (cell->waiting_) {
            for (auto& list : pool_)
                list.erase(std::remove(list.begin(), list.end(), cell), list.end());
        }
        leavePool(cell.get());
        // A cell shows one row at a time. The row that had it loses its entry, and a later layout
        // asks for that row again if it is still on screen.
        for (auto it = visible_.begin(); it != visible_.end(); ++it) {
            if (it->second == cell) {
                visible_.erase(it);
                break;
            }
        }
        if (cell->superview() != this)
            insertSubviewAt(cell, backgroundView_ ? 1 : 0);
        cell->setHidden(false);
        placeCell(path, cell.get());
        // Entered before the delegate hears of it, so cellForRowAtIndexPath() finds the cell from
        // inside that call.
        visible_[path] = cell;
        if (tableDelegate_ != nullptr)
            guarded("table cell display", [&] { tableDelegate_->willDisplayCell(this, cell.get(), path); });
    }
    // After the cells, because it brings headers and footers to the front, above cells just
    // inserted.
    layoutSectionViews(b.y(), b.height());
    hideWaitingCells();
    inLayout_ = false;
}

View::Ptr TableView::makeSectionView(int section, bool header)
{
    View::Ptr view;
    if (tableDelegate_ != nullptr)
        view = header ? tableDelegate_->viewForHeaderInSection(this, section)
                      : tableDelegate_->viewForFooterInSection(this, section);
    if (view)
        return view;
    const QString title = dataSource_ == nullptr ? QString()
                          : header             ? dataSource_->titleForHeaderInSection(this, section)
                                               : dataSource_->titleForFooterInSection(this, section);
    if (title.isEmpty())
        return nullptr;
    return std::make_shared<SectionTitleView>(title, style_, header);
}

void TableView::layoutSectionViews(double top, double height)
{
    const std::vector<int> sections = index_.sectionsIn(top, height);
    const std::set<int> wanted(sections.begin(), sections.end());
    for (auto* views : {&headers_, &footers_}) {
        for (auto it = views->begin(); it != views->end();) {
            if (wanted.count(it->first) == 0) {
                if (it->second)
                    it->second->removeFromSuperview();
                it = views->erase(it);
            } else {
                ++it;
            }
        }
    }
    const qreal width = bounds().width();
    for (int s : sections) {
        const TableRowIndex::Section& sec = index_.section(s);
        for (bool header : {true, false}) {
            const double h = header ? sec.header : sec.footer;
            auto& views = header ? headers_ : footers_;
            if (h <= 0)
                continue;
            auto it = views.find(s);
            if (it == views.end()) {
                View::Ptr view = makeSectionView(s, header);
                // A null view is stored as well: it marks a section without a title, which then
                // isn't asked again at each scroll step.
                it = views.emplace(s, view).first;
                if (view)
                    addSubview(view);
            }
            if (!it->second)
                continue;
            QRectF r = header ? rectForHeaderInSection(s) : rectForFooterInSection(s);
            if (style_ == TableViewStyle::Plain && header) {
                // The header stays at the top while the section's rows pass under it.
                const double pinned = top + contentInset().top;
                const double limit = index_.sectionBottom(s) - sec.footer - h;
                // The header follows the top edge but stops where its section's rows end, so the
                // next section pushes it out. For a section from 100 to 400 with a header of 22,
                // no footer and no inset, a top of 250 puts the header at 250, and a top of 390
                // leaves it at 400 - 22 = 378.
                r.moveTop(std::max(r.y(), std::min(pinned, limit)));
            }
            it->second->setFrame(QRectF(0, r.y(), width, r.height()));
            bringSubviewToFront(it->second.get());
        }
    }
}

void TableView::layoutSubviews()
{
    if (!loaded_) {
        reloadData();
        return;
    }
    // Heights that follow the width (wrapped text, a sheet or popover that gets its width after
    // the first layout) were asked at another width: ask again, keeping the cells on screen.
    if (indexWidth_ != bounds().width() && updateDepth_ == 0) {
        // Not done between beginUpdates() and endUpdates(): the data source may already have rows
        // the table has not been told of, and rebuilding would count them before the batch does.
        rebuildIndex();
        updateContentSize();
    } else if (std::abs(contentSize().width() - bounds().width()) > 0.01) {
        updateContentSize();
    }
    layoutCells();
}

void TableView::contentOffsetDidChange()
{
    layoutCells();
}

// ---- geometry

QRectF TableView::rectForSection(int section) const
{
    if (section < 0 || section >= index_.sectionCount())
        return QRectF();
    const double top = index_.sectionTop(section);
    return QRectF(0, top, bounds().width(), index_.sectionBottom(section) - top);
}

QRectF TableView::rectForHeaderInSection(int section) const
{
    if (section < 0 || section >= index_.sectionCount())
        return QRectF();
    return QRectF(0, index_.sectionTop(section), bounds().width(), index_.section(section).header);
}

QRectF TableView::rectForFooterInSection(int section) const
{
    if (section < 0 || section >= index_.sectionCount())
        return QRectF();
    const double h = index_.section(section).footer;
    return QRectF(0, index_.sectionBottom(section) - h, bounds().width(), h);
}

QRectF TableView::rectForRowAtIndexPath(const IndexPath& path) const
{
    // A section outside the table has a row count of 0, so this test turns away wrong sections
    // too.
    if (path.row < 0 || path.row >= index_.rowCount(path.section))
        return QRectF();
    return QRectF(0, index_.rowTop(path), bounds().width(), index_.rowHeight(path));
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(const QPointF& point) const
{
    if (point.x() < 0 || point.x() >= bounds().width())
        return std::nullopt;
    return index_.rowAt(point.y());
}

// Searches the cells in visible_ only, so a cell waiting in a pool has no path.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const
{
    for (const auto& [path, c] : visible_)
        if (c.get() == cell)
            return path;
    return std::nullopt;
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const QRectF& rect) const
{
    return index_.rowsIn(rect.y(), rect.height());
}

// Gives null for a row that has no cell at the moment, and may reload the table first.
TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& path)
{
    ensureLoaded();
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second.get();
}

std::vector<TableViewCell*> TableView::visibleCells()
{
    ensureLoaded();
    std::vector<TableViewCell*> out;
    out.reserve(visible_.size());
    for (const auto& [path, cell] : visible_)
        out.push_back(cell.get());
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows()
{
    ensureLoaded();
    std::vector<IndexPath> out;
    out.reserve(visible_.size());
    for (const auto& [path, cell] : visible_)
        out.push_back(path);
    return out;
}

void TableView::scrollToRowAtIndexPath(const IndexPath& path, TableViewScrollPosition position, bool animated)
{
    ensureLoaded();
    if (path.section < 0 || path.section >= index_.sectionCount() || path.row < 0 ||
        path.row >= index_.rowCount(path.section)) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("scroll to a row that is not in the table"));
        return;
    }
    const QRectF r = rectForRowAtIndexPath(path);
    const EdgeInsets in = contentInset();
    const double visible = bounds().height() - in.top - in.bottom;
    // In a plain table the header stays pinned over the rows, so a row brought to the top has to
    // stop below it.
    const double pinnedHeader = style_ == TableViewStyle::Plain ? index_.section(path.section).header : 0;
    double y = contentOffset().y();
    switch (position) {
    case TableViewScrollPosition::Top:
        y = r.y() - pinnedHeader - in.top;
        break;
    case TableViewScrollPosition::Middle:
        y = r.center().y() - in.top - visible / 2;
        break;
    case TableViewScrollPosition::Bottom:
        y = r.bottom() - in.top - visible;
        break;
    case TableViewScrollPosition::None:
        // Moves as little as shows the row: up when its top lies under the pinned header, down
        // when its end lies past the visible part, otherwise not at all. With 400 points visible
        // from offset 100 and no insets, a row from 480 to 524 gives 524 - 400 = 124.
        if (r.y() - pinnedHeader < y + in.top)
            y = r.y() - pinnedHeader - in.top;
        else if (r.bottom() > y + in.top + visible)
            y = r.bottom() - in.top - visible;
        break;
    }
    y = std::clamp(y, minimumContentOffset().y(), maximumContentOffset().y());
    setContentOffset(QPointF(contentOffset().x(), y), animated);
}

void TableView::scrollToNearestSelectedRowAtScrollPosition(TableViewScrollPosition position, bool animated)
{
    if (selected_)
        scrollToRowAtIndexPath(*selected_, position, animated);
}

// ---- selection

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& path, bool animated,
                                     TableViewScrollPosition position)
{
    ensureLoaded();
    // A selection made any other way ends the run of keys; moveKeySelection() sets the mark again
    // after this call.
    keySelection_ = false;
    if (selected_ && (!path || *selected_ != *path)) {
        if (TableViewCell* old = cellForRowAtIndexPath(*selected_))
            old->setSelected(false, animated);
        selected_.reset();
    }
    // With no path, or one outside the table, clearing the old selection above is all that
    // happens. The delegate hears nothing from this method; selectByUser() makes those calls.
    if (!path || path->row < 0 || path->row >= index_.rowCount(path->section))
        return;
    selected_ = path;
    if (TableViewCell* cell = cellForRowAtIndexPath(*path))
        cell->setSelected(true, animated);
    if (position != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(*path, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& path, bool animated)
{
    if (!selected_ || *selected_ != path)
        return;
    keySelection_ = false;
    selected_.reset();
    if (TableViewCell* cell = cellForRowAtIndexPath(path))
        cell->setSelected(false, animated);
}

bool TableView::keyPressed(const KeyPress& key)
{
    return (isFirstResponder() && navigateWithKey(key)) || ScrollView::keyPressed(key);
}

// Returns true when the key has been used, even if nothing moved; false passes it on to the scroll
// view. Paging and Home or End with Control only scroll, the other keys move the selection where
// rows can be selected.
bool TableView::navigateWithKey(const KeyPress& key)
{
    ensureLoaded();
    const EdgeInsets in = contentInset();
    // A page is 20 points short of the visible height, so a strip of what was seen stays in view.
    const double page = std::max(0.0, bounds().height() - in.top - in.bottom - 20);
    const auto scrollTo = [this](double y) {
        y = std::clamp(y, minimumContentOffset().y(), maximumContentOffset().y());
        setContentOffset(QPointF(contentOffset().x(), y), false);
        return true;
    };
    if (key.is(Qt::Key_PageUp))
        return scrollTo(contentOffset().y() - page);
    if (key.is(Qt::Key_PageDown))
        return scrollTo(contentOffset().y() + page);
    if (key.is(Qt::Key_Home, Qt::ControlModifier))
        return scrollTo(minimumContentOffset().y());
    if (key.is(Qt::Key_End, Qt::ControlModifier))
        return scrollTo(maximumContentOffset().y());

    const bool selecting = allowsSelection_ && (!editing_ || allowsSelectionDuringEditing_);
    if (key.isReturn()) {
        if (!selecting || !selected_)
            return false;
        const View::Ptr keep = weak_from_this().lock();
        const IndexPath path = *selected_;
        // When the delegate turns the row down, Return goes to the cell itself.
        if (!selectByUser(path))
            if (TableViewCell* cell = cellForRowAtIndexPath(path))
                cell->activateFromKeyboard();
        return true;
    }
    // Without selection plain Home and End scroll, and the arrows are left to the scroll view.
    if (!selecting) {
        if (key.is(Qt::Key_Home))
            return scrollTo(minimumContentOffset().y());
        if (key.is(Qt::Key_End))
            return scrollTo(maximumContentOffset().y());
        return false;
    }
    const bool down = key.is(Qt::Key_Down);
    const bool up = key.is(Qt::Key_Up);
    const bool home = key.is(Qt::Key_Home);
    const bool end = key.is(Qt::Key_End);
    if (!down && !up && !home && !end)
        return false;
    // All sections in one list: a step down from a section's last row lands on the first row of
    // the next section that has any.
    std::vector<IndexPath> rows;
    for (int s = 0; s < index_.sectionCount(); ++s)
        for (int r = 0; r < index_.rowCount(s); ++r)
            rows.push_back(IndexPath::forRow(r, s));
    if (rows.empty())
        return true;
    const auto at = selected_ ? std::find(rows.begin(), rows.end(), *selected_) : rows.end();
    // -1 when nothing is selected; Down then starts from the first row and Up from the last.
    const int current = at == rows.end() ? -1 : int(at - rows.begin());
    const int last = int(rows.size()) - 1;
    std::optional<size_t> next;
    if (home || (down && current < 0))
        next = keyTarget(rows, 0, 1);
    else if (end || (up && current < 0))
        next = keyTarget(rows, last, -1);
    else
        next = keyTarget(rows, current + (down ? 1 : -1), down ? 1 : -1);
    // With no row further on that draws a selection, the current one stays selected and is only
    // brought back into view.
    if (next)
        moveKeySelection(rows[*next]);
    else if (current >= 0)
        scrollToRowAtIndexPath(rows[size_t(current)], TableViewScrollPosition::None, false);
    return true;
}

// Only a cell knows its selection style, so a row off screen is scrolled into view to get one.
// That moves the content, which keyTarget() puts back when its search fails. A row that still has
// no cell counts as one that can be selected.
bool TableView::rowDrawsSelection(const IndexPath& path)
{
    TableViewCell* cell = cellForRowAtIndexPath(path);
    if (cell == nullptr) {
        scrollToRowAtIndexPath(path, TableViewScrollPosition::None, false);
        cell = cellForRowAtIndexPath(path);
    }
    return cell == nullptr || cell->selectionStyle() != TableViewCellSelectionStyle::None;
}

// Walks from a row in steps of 1 or -1 past rows that draw no selection. If row 1 is such a row,
// Down from row 0 starts at 1 and gives 2. A start outside the list, as when stepping past either
// end, finds nothing.
std::optional<size_t> TableView::keyTarget(const std::vector<IndexPath>& rows, int from, int step)
{
    const QPointF offset = contentOffset();
    for (int i = from; i >= 0 && i < int(rows.size()); i += step)
        if (rowDrawsSelection(rows[size_t(i)]))
            return size_t(i);
    // Looking may have scrolled; nothing was found, so nothing moves.
    setContentOffset(offset, false);
    return std::nullopt;
}

void TableView::moveKeySelection(const IndexPath& path)
{
    // Read before selectRowAtIndexPath(), which clears the mark. Only the first key of a run notes
    // the earlier selection; later ones leave it, so resignFirstResponder() can go back to where
    // the run began.
    const bool moving = keySelection_;
    const std::optional<IndexPath> before = selected_;
    selectRowAtIndexPath(path, false, TableViewScrollPosition::None);
    scrollToRowAtIndexPath(path, TableViewScrollPosition::None, false);
    if (!moving)
        selectionBeforeKeys_ = before;
    keySelection_ = true;
}

bool TableView::takesTabFocus() const
{
    if (!allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_) || !canBecomeFirstResponder())
        return false;
    // Only cells on screen are looked at, so a table takes the focus when at least one row in view
    // can show a selection.
    return std::any_of(visible_.begin(), visible_.end(), [](const auto& row) {
        return !row.second->isHidden() && row.second->selectionStyle() != TableViewCellSelectionStyle::None;
    });
}

void TableView::showKeyboardSelection()
{
    ensureLoaded();
    if (!allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_))
        return;
    if (selected_) {
        scrollToRowAtIndexPath(*selected_, TableViewScrollPosition::None, false);
        return;
    }
    std::vector<IndexPath> shown = indexPathsForVisibleRows();
    std::sort(shown.begin(), shown.end());
    // The first row that can show a selection and is not cut off by the top edge; one that has
    // scrolled halfway out is passed over.
    for (const IndexPath& path : shown)
        if (rowDrawsSelection(path) && rectForRowAtIndexPath(path).top() >= contentOffset().y()) {
            moveKeySelection(path);
            return;
        }
    // No row on screen will do, so this goes as Home does, to the first row in the table that
    // draws a selection.
    navigateWithKey(KeyPress{Qt::Key_Home, Qt::NoModifier, QString()});
}

bool TableView::resignFirstResponder()
{
    const bool was = isFirstResponder();
    if (!ScrollView::resignFirstResponder())
        return false;
    // A selection that only the arrows made goes with the focus: the one from before comes back,
    // or none. Choosing a row by Return or a tap clears keySelection_, so that selection stays.
    if (was && keySelection_) {
        const std::optional<IndexPath> before = selectionBeforeKeys_;
        selectionBeforeKeys_.reset();
        if (before)
            selectRowAtIndexPath(before, false, TableViewScrollPosition::None);
        else if (selected_)
            deselectRowAtIndexPath(*selected_, false);
    }
    return true;
}

// Runs a choice by the user through the delegate in a fixed order: it may swap or refuse the new
// row, then the old row is let go, then the new one is selected and reported. Returns false when
// the row was refused or the delegate named one outside the table.
bool TableView::selectByUser(const IndexPath& tapped)
{
    // A delegate may take the table's screen down when a row is chosen; this keeps the table until
    // the calls are over.
    const View::Ptr keep = weak_from_this().lock();
    // The keys go on from the row clicked, unless a text input has them.
    if (Responder* first = Responder::firstResponder(); !isFirstResponder() &&
                                                        dynamic_cast<TextField*>(first) == nullptr &&
                                                        dynamic_cast<TextView*>(first) == nullptr)
        becomeFirstResponder();
    std::optional<IndexPath> path = tapped;
    if (tableDelegate_ != nullptr)
        path = tableDelegate_->willSelectRowAtIndexPath(this, tapped);
    if (!path || path->row < 0 || path->row >= index_.rowCount(path->section))
        return false;
    // If the delegate gives no row to deselect, didDeselectRowAtIndexPath() is not sent, but
    // selectRowAtIndexPath() below still clears the old row, since selected_ holds one path.
    if (selected_ && *selected_ != *path) {
        std::optional<IndexPath> old = selected_;
        if (tableDelegate_ != nullptr)
            old = tableDelegate_->willDeselectRowAtIndexPath(this, *selected_);
        if (old) {
            deselectRowAtIndexPath(*old, false);
            if (tableDelegate_ != nullptr)
                tableDelegate_->didDeselectRowAtIndexPath(this, *old);
        }
    }
    selectRowAtIndexPath(*path, false, TableViewScrollPosition::None);
    if (tableDelegate_ != nullptr)
        tableDelegate_->didSelectRowAtIndexPath(this, *path);
    return true;
}

// ---- touches

bool TableView::isSwallowed(const Touch* touch) const
{
    // A weak pointer, so a touch that is gone matches nothing, and a later one at the same address
    // is not taken for it.
    return touch != nullptr && swallowed_.lock().get() == touch;
}

void TableView::touchesBegan(const TouchSet& touches, TouchEvent* event)
{
    const Touch* t = touches.anyTouch();
    if (t != nullptr && confirming_ && !isSwallowed(t) && t->view() == this) {
        // A touch anywhere but on the delete button closes it and does nothing else.
        TableViewCell* cell = cellForRowAtIndexPath(*confirming_);
        const QPointF p = t->locationInView(this);
        Button* button = cell != nullptr ? cell->deleteConfirmationButton() : nullptr;
        const bool onButton = button != nullptr && button->superview() != nullptr &&
                              button->pointInside(button->convertPointFromView(p, this), nullptr);
        if (!onButton) {
            // Noted so that the moves and the end of this touch are kept from the scroll view too,
            // which did not see it begin.
            swallowed_ = t->weak_from_this();
            hideDeleteConfirmation();
            return;
        }
    }
    if (isSwallowed(t))
        return;
    ScrollView::touchesBegan(touches, event);
}

void TableView::touchesMoved(const TouchSet& touches, TouchEvent* event)
{
    if (isSwallowed(touches.anyTouch()))
        return;
    ScrollView::touchesMoved(touches, event);
}

void TableView::touchesEnded(const TouchSet& touches, TouchEvent* event)
{
    if (isSwallowed(touches.anyTouch())) {
        swallowed_.reset();
        return;
    }
    ScrollView::touchesEnded(touches, event);
}

void TableView::touchesCancelled(const TouchSet& touches, TouchEvent* event)
{
    if (isSwallowed(touches.anyTouch())) {
        swallowed_.reset();
        return;
    }
    ScrollView::touchesCancelled(touches, event);
}

void TableView::contentTouchBegan(const Touch* touch, TouchEvent*)
{
    if (!allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_))
        return;
    const std::optional<IndexPath> path = indexPathForRowAtPoint(touch->locationInView(this));
    if (!path)
        return;
    TableViewCell* cell = cellForRowAtIndexPath(*path);
    // A row with its delete button open takes no press.
    if (cell == nullptr || cell->showingDeleteConfirmation())
        return;
    // Set even for a row that draws no selection: it isn't highlighted, but a tap on it still
    // reaches selectByUser().
    pressed_ = path;
    if (cell->selectionStyle() != TableViewCellSelectionStyle::None)
        cell->setHighlighted(true, false);
}

void TableView::contentTouchEnded(const Touch* touch, TouchEvent* event)
{
    if (pressed_) {
        const IndexPath path = *pressed_;
        // Cleared before the delegate is called, as choosing a row may reload the table.
        pressed_.reset();
        if (TableViewCell* cell = cellForRowAtIndexPath(path))
            cell->setHighlighted(false, false);
        // The finger has to lift on the row it went down on; anywhere else nothing is selected.
        const std::optional<IndexPath> at = indexPathForRowAtPoint(touch->locationInView(this));
        if (at && *at == path)
            selectByUser(path);
    }
    // Comes after the selection and doesn't depend on a row: taps on empty parts of the table are
    // forwarded too.
    if (Responder* controller = viewController();
        forwardsTapsToController_ && controller != nullptr && event != nullptr)
        controller->touchesEnded(event->allTouches(), event);
}

void TableView::contentTouchCancelled(const Touch*, TouchEvent*)
{
    if (!pressed_)
        return;
    if (TableViewCell* cell = cellForRowAtIndexPath(*pressed_))
        cell->setHighlighted(false, false);
    pressed_.reset();
}

// Decides what a movement does: from a grip it drags the row, across a deletable row it is a
// swipe, anything else scrolls. The first two return false to keep the scroll view out, and the
// touch goes on in claimedTouchMoved() and claimedTouchEnded().
bool TableView::shouldBeginDragging(const Touch* touch, const QPointF& translation)
{
    // The finger has already travelled by the translation; taking it off gives the point where it
    // went down, which decides the row.
    const QPointF start = touch->locationInView(this) - translation;
    const std::optional<IndexPath> path = indexPathForRowAtPoint(start);
    // The grip of a movable row drags the row.
    if (editing_ && path) {
        TableViewCell* cell = cellForRowAtIndexPath(*path);
        View* grip = cell != nullptr ? cell->reorderControl() : nullptr;
        if (grip != nullptr && grip->superview() == cell &&
            grip->frame().contains(cell->convertPointFromView(start, this))) {
            reordering_ = path;
            // Each move adds the whole translation to this starting place, not a step to the last
            // place, so holding the cell at an edge leaves no offset behind.
            reorderStartY_ = cell->frame().y();
            bringSubviewToFront(cell);
            return false;
        }
    }
    if (confirming_)
        hideDeleteConfirmation();
    // Across a deletable row: a swipe for its delete button.
    if (!editing_ && path && std::abs(translation.x()) > 2 * std::abs(translation.y()) && rowIsEditable(*path) &&
        (tableDelegate_ == nullptr ||
         tableDelegate_->editingStyleForRowAtIndexPath(this, *path) == TableViewCellEditingStyle::Delete)) {
        // More than twice as far across as down: 30 across and 14 down is a swipe, 30 across and
        // 15 down scrolls.
        swiping_ = path;
        return false;
    }
    return true;
}

void TableView::claimedTouchMoved(const Touch*, const QPointF& translation)
{
    // A swipe shows nothing on its way; only where it ends counts.
    if (!reordering_)
        return;
    TableViewCell* cell = cellForRowAtIndexPath(*reordering_);
    if (cell == nullptr)
        return;
    const double maxY = std::max(0.0, index_.contentHeight() - cell->frame().height());
    cell->setFrame(QRectF(cell->frame().x(), std::clamp(reorderStartY_ + translation.y(), 0.0, maxY),
                          cell->frame().width(), cell->frame().height()));
}

void TableView::claimedTouchEnded(const Touch*, const QPointF& translation)
{
    if (reordering_) {
        endReorder(true);
        return;
    }
    if (!swiping_)
        return;
    const IndexPath path = *swiping_;
    swiping_.reset();
    // To the left or right alike, measured where the finger lifts: a swipe taken back to within 20
    // points of its start opens nothing.
    if (std::abs(translation.x()) >= kSwipeDistance)
        showDeleteConfirmation(path);
}

// Needs reordering_ to be set. With commit it moves the row in the index and then in the data
// source; without it, or when the target can't be used, the cell goes back to its place.
void TableView::endReorder(bool commit)
{
    const IndexPath from = *reordering_;
    reordering_.reset();
    auto it = visible_.find(from);
    if (it == visible_.end())
        return;
    const std::shared_ptr<TableViewCell> cell = it->second;
    std::optional<IndexPath> target;
    if (commit) {
        const double center = cell->frame().center().y();
        // The middle of the dragged cell picks the row, by the places rows had before the move;
        // over a header or footer, or outside the table, it finds none.
        target = index_.rowAt(center);
        if (!target) {
            // Beyond the rows: the nearest end of the row's own section.
            target = center < index_.rowTop(IndexPath{from.section, 0})
                         ? IndexPath{from.section, 0}
                         : IndexPath{from.section, std::max(0, index_.rowCount(from.section) - 1)};
        }
        if (tableDelegate_ != nullptr)
            target = tableDelegate_->targetIndexPathForMoveFromRowAtIndexPath(this, from, *target);
    }
    // The target is counted with the moved row taken out. In its own section of 4 rows the last
    // place is therefore 3, while in another section of 4 it is 4, which appends the row.
    if (!target || *target == from || target->section < 0 || target->section >= index_.sectionCount() ||
        target->row < 0 || target->row > index_.rowCount(target->section) - (target->section == from.section ? 1 : 0)) {
        placeCell(from, cell.get());
        return;
    }
    const double h = index_.rowHeight(from);
    // Removing comes first, as the target counts without the moved row: for A B C D, moving row 1
    // to 3 gives A C D and then A C D B. The height goes along and is not asked again.
    index_.removeRows(from.section, from.row, 1);
    index_.insertRows(target->section, target->row, {h});
    // Before layoutCells(), which asks for cells by the new paths.
    if (dataSource_ != nullptr)
        guarded("table move", [&] { dataSource_->moveRowAtIndexPath(this, from, *target); });
    // Rows between the two places changed paths: their cells are asked for again.
    for (auto& [p, c] : visible_)
        recycle(c, p);
    visible_.clear();
    if (selected_ && *selected_ == from)
        selected_ = target;
    index_.setSectionHeights(from.section, askHeaderHeight(from.section), askFooterHeight(from.section));
    updateContentSize();
    layoutCells();
}

// ---- editing

void TableView::setEditing(bool editing, bool)
{
    if (editing_ == editing)
        return;
    // Before the switch, while editing_ still tells hideDeleteConfirmation() whether the delegate
    // is owed the end of a swipe.
    hideDeleteConfirmation();
    editing_ = editing;
    for (auto& [path, cell] : visible_)
        placeCell(path, cell.get());
}

void TableView::showDeleteConfirmation(const IndexPath& path)
{
    TableViewCell* cell = cellForRowAtIndexPath(path);
    if (cell == nullptr)
        return;
    const View::Ptr keep = weak_from_this().lock();
    // One row at a time has its delete button open.
    if (confirming_ && *confirming_ != path)
        hideDeleteConfirmation();
    // Sent only outside editing mode, where a swipe edits a single row; hideDeleteConfirmation()
    // and deleteConfirmed() send the matching end.
    if (!editing_ && tableDelegate_ != nullptr)
        tableDelegate_->willBeginEditingRowAtIndexPath(this, path);
    const QString title = tableDelegate_ != nullptr
                              ? tableDelegate_->titleForDeleteConfirmationButtonForRowAtIndexPath(this, path)
                              : QString();
    confirming_ = path;
    cell->setShowingDeleteConfirmation(true, title);
}

void TableView::hideDeleteConfirmation()
{
    if (!confirming_)
        return;
    const IndexPath path = *confirming_;
    // Cleared first, so a call that leads back here finds nothing to close and the delegate hears
    // the end once.
    confirming_.reset();
    if (TableViewCell* cell = cellForRowAtIndexPath(path))
        cell->setShowingDeleteConfirmation(false, QString());
    if (!editing_ && tableDelegate_ != nullptr)
        tableDelegate_->didEndEditingRowAtIndexPath(this, path);
}

void TableView::deleteConfirmed(TableViewCell* cell)
{
    const std::optional<IndexPath> path = indexPathForCell(cell);
    if (!path || dataSource_ == nullptr)
        return;
    const View::Ptr keep = weak_from_this().lock();
    // Noted before the data source is called, which may change the editing mode.
    const bool swiped = !editing_;
    // Closed by hand and not through hideDeleteConfirmation(), which would tell the delegate that
    // editing ended before the row was deleted. It has to be closed before the commit, since
    // afterwards the path may name another row.
    confirming_.reset();
    cell->setShowingDeleteConfirmation(false, QString());
    dataSource_->commitEditingStyle(this, TableViewCellEditingStyle::Delete, *path);
    if (swiped && tableDelegate_ != nullptr)
        tableDelegate_->didEndEditingRowAtIndexPath(this, *path);
}

void TableView::editingControlTapped(TableViewCell* cell)
{
    const std::optional<IndexPath> path = indexPathForCell(cell);
    if (!path || dataSource_ == nullptr)
        return;
    // An insertion is committed at once. Other rows get the delete button first, and a second tap
    // on the same row's control closes it.
    if (cell->editingStyle_ == TableViewCellEditingStyle::Insert) {
        dataSource_->commitEditingStyle(this, TableViewCellEditingStyle::Insert, *path);
        return;
    }
    if (confirming_ && *confirming_ == *path)
        hideDeleteConfirmation();
    else
        showDeleteConfirmation(*path);
}

void TableView::accessoryTapped(TableViewCell* cell)
{
    const std::optional<IndexPath> path = indexPathForCell(cell);
    if (path && tableDelegate_ != nullptr)
        tableDelegate_->accessoryButtonTappedForRowWithIndexPath(this, *path);
}

// ---- updates

void TableView::beginUpdates()
{
    ++updateDepth_;
}

void TableView::endUpdates()
{
    // An end without a begin is ignored; of nested pairs only the outermost end applies the
    // changes.
    if (updateDepth_ == 0)
        return;
    if (--updateDepth_ > 0)
        return;
    // Taken out before it is applied, so changes that the delegate or data source queue meanwhile
    // go into a new batch. The member is set anew because a moved-from object need not be empty.
    Update update = std::move(pending_);
    pending_ = Update();
    applyUpdate(std::move(update));
}

void TableView::insertSections(const std::vector<int>& sections, TableViewRowAnimation)
{
    queueUpdate(&Update::insertSections, sections);
}

void TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation)
{
    queueUpdate(&Update::deleteSections, sections);
}

void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation)
{
    queueUpdate(&Update::reloadSections, sections);
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation)
{
    queueUpdate(&Update::insertRows, paths);
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation)
{
    queueUpdate(&Update::deleteRows, paths);
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation)
{
    queueUpdate(&Update::reloadRows, paths);
}

// Deleted and reloaded paths count in the table before the batch, inserted ones in the table after
// it. Counts and rows are checked against the data source first, and a mismatch ends in a full
// reload; after that the heights, the cells on screen and the selection are carried over through
// sectionMap and mapRow().
void TableView::applyUpdate(Update u)
{
    const View::Ptr keep = weak_from_this().lock();
    // Nothing is loaded yet and the data source already holds the new rows, so a reload takes in
    // the whole batch.
    if (!loaded_) {
        reloadData();
        return;
    }
    if (confirming_)
        hideDeleteConfirmation();
    const int oldSections = index_.sectionCount();
    const int newSections = dataSource_ != nullptr ? std::max(0, dataSource_->numberOfSectionsInTableView(this)) : 0;

    // Old section -> new section (-1: gone), the survivors in order with the new ones among them.
    std::vector<int> sectionMap(size_t(oldSections), -1);
    {
        int next = 0;
        std::vector<int> survivors;
        for (int s = 0; s < oldSections; ++s)
            if (u.deleteSections.count(s) == 0)
                survivors.push_back(s);
        size_t si = 0;
        // Walks the new places and gives those not taken by an insertion to the survivors in
        // order. With 3 sections, 1 deleted and a new one at 0, old 0 goes to 1, old 2 to 2, and
        // old 1 stays at -1.
        for (int ns = 0; ns < int(survivors.size() + u.insertSections.size()); ++ns) {
            if (u.insertSections.count(ns) != 0)
                continue;
            if (si < survivors.size())
                sectionMap[size_t(survivors[si++])] = ns;
        }
        next = int(survivors.size() + u.insertSections.size());
        if (next != newSections) {
            platformLog(PlatformLogLevel::Error,
                        QStringLiteral("table update leaves %1 sections where the data source has %2; reloading")
                            .arg(next)
                            .arg(newSections));
            reloadData();
            return;
        }
    }
    // Rows deleted from each old section and inserted into each new one, ascending.
    std::vector<std::vector<int>> deleted(static_cast<size_t>(oldSections));
    std::vector<std::vector<int>> inserted(static_cast<size_t>(newSections));
    // The paths come in ascending order, so these lists do too; mapRow()'s binary searches and the
    // tests on front() and back() below rely on that.
    for (const IndexPath& p : u.deleteRows)
        if (p.section >= 0 && p.section < oldSections)
            deleted[size_t(p.section)].push_back(p.row);
    for (const IndexPath& p : u.insertRows)
        if (p.section >= 0 && p.section < newSections)
            inserted[size_t(p.section)].push_back(p.row);
    static const std::vector<int> none;
    auto insertedInto = [&](int ns) -> const std::vector<int>& {
        return ns >= 0 ? inserted[size_t(ns)] : none;
    };
    // Gives a row's number after the batch, or -1 if it is deleted: first the deletions before it
    // are taken off, then each insertion at or above its place moves it down. For A B C D E with
    // row 1 deleted and new rows at 0 and 3, D goes from 3 to 2, then to 3, then to 4, as in X A C
    // Y D E.
    auto mapRow = [](int row, const std::vector<int>& gone, const std::vector<int>& added) -> int {
        if (std::binary_search(gone.begin(), gone.end(), row))
            return -1;
        int r = row - int(std::lower_bound(gone.begin(), gone.end(), row) - gone.begin());
        for (int i : added) {
            if (i > r)
                break;
            ++r;
        }
        return r;
    };

    // Check the counts and rows before anything changes.
    for (int s = 0; s < oldSections; ++s) {
        const int ns = sectionMap[size_t(s)];
        // A deleted section has nothing left to check, and a reloaded one is built afresh from the
        // data source below.
        if (ns < 0 || u.reloadSections.count(s) != 0)
            continue;
        const std::vector<int>& gone = deleted[size_t(s)];
        const std::vector<int>& added = inserted[size_t(ns)];
        // 10 rows with 2 deleted and 3 inserted must be 11 in the data source.
        const int expected = index_.rowCount(s) - int(gone.size()) + int(added.size());
        const int actual = dataSource_ != nullptr ? std::max(0, dataSource_->numberOfRowsInSection(this, ns)) : 0;
        if (expected != actual) {
            platformLog(PlatformLogLevel::Error,
                        QStringLiteral("table update leaves %1 rows in section %2 where the data source has %3; "
                                       "reloading")
                            .arg(expected)
                            .arg(ns)
                            .arg(actual));
            reloadData();
            return;
        }
        // The lists ascend, so their first and last entries answer for the rest. Deleted rows are
        // held against the old count, inserted ones against the new.
        const bool rowsExist = (gone.empty() || (gone.front() >= 0 && gone.back() < index_.rowCount(s))) &&
                               (added.empty() || (added.front() >= 0 && added.back() < actual));
        if (!rowsExist) {
            platformLog(PlatformLogLevel::Error,
                        QStringLiteral("table update names a row outside section %1; reloading").arg(ns));
            reloadData();
            return;
        }
    }

    // The new index: unchanged rows keep their heights; only new and reloaded rows are asked, and
    // each section's rows change once, from its first changed row on.
    std::vector<TableRowIndex::Section> sections(static_cast<size_t>(newSections));
    std::vector<bool> filled(static_cast<size_t>(newSections), false);
    for (int s = 0; s < oldSections; ++s) {
        const int ns = sectionMap[size_t(s)];
        if (ns < 0 || u.reloadSections.count(s) != 0)
            continue;
        // Takes the tree over, so the heights before the first change need no copying. The old
        // index can't be read for this section afterwards, which is why the checks that may give
        // up and reload all come earlier.
        TableRowIndex::Section sec = std::move(index_.section(s));
        const std::vector<int>& gone = deleted[size_t(s)];
        const std::vector<int>& added = inserted[size_t(ns)];
        if (!gone.empty() || !added.empty()) {
            const int oldCount = sec.rows.count();
            const int newCount = oldCount - int(gone.size()) + int(added.size());
            // Rows before the first deletion or insertion keep both their number and their height;
            // an append starts at the old count and leaves the existing rows alone.
            const int first =
                std::min(gone.empty() ? oldCount : gone.front(), added.empty() ? oldCount : added.front());
            std::vector<double> tail;
            tail.reserve(size_t(newCount - first));
            size_t nextGone = 0;
            size_t nextAdded = 0;
            // Walks new and old rows side by side. For heights 40, 50, 60, 70 with row 1 deleted
            // and a new row at 2, it starts at 1: new row 1 takes 60 from old row 2, row 2 is
            // asked for, and row 3 takes 70 from old row 3.
            for (int nr = first, old = first; nr < newCount; ++nr) {
                if (nextAdded < added.size() && added[nextAdded] == nr) {
                    tail.push_back(askRowHeight(IndexPath{ns, nr}));
                    ++nextAdded;
                    continue;
                }
                while (nextGone < gone.size() && gone[nextGone] == old) {
                    ++nextGone;
                    ++old;
                }
                tail.push_back(sec.rows.height(old++));
            }
            sec.rows.replaceFrom(first, std::move(tail));
        }
        for (auto it = u.reloadRows.lower_bound(IndexPath{s, 0});
             it != u.reloadRows.end() && it->section == s; ++it) {
            // Reloads name old rows, so the number is mapped first; a row both reloaded and
            // deleted gives -1 and is passed over.
            const int nr = mapRow(it->row, gone, added);
            if (nr >= 0 && nr < sec.rows.count())
                sec.rows.set(nr, askRowHeight(IndexPath{ns, nr}));
        }
        // Asked again for each section that stays, even if its rows did not change, since its
        // number or its title may have.
        sec.header = std::max(0.0, askHeaderHeight(ns));
        sec.footer = std::max(0.0, askFooterHeight(ns));
        sections[size_t(ns)] = std::move(sec);
        filled[size_t(ns)] = true;
    }
    // What is not filled by now is a section that was inserted or is to be reloaded.
    for (int ns = 0; ns < newSections; ++ns)
        if (!filled[size_t(ns)])
            sections[size_t(ns)] = buildSection(ns);
    // A batch without changes asks every height again, so rows can grow or shrink in place.
    if (!u.any)
        for (int ns = 0; ns < newSections; ++ns)
            sections[size_t(ns)] = buildSection(ns);
    index_.setSections(std::move(sections));

    // Cells of rows that stay move to their new paths; the others go back to the pools.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    for (auto& [path, cell] : visible_) {
        const int s = path.section;
        const int ns = s < oldSections ? sectionMap[size_t(s)] : -1;
        // A reloaded row's cell goes to the pool under its new path, so when the layout below asks
        // for that row, dequeuing prefers the very cell that is on screen.
        const bool reloaded = u.reloadSections.count(s) != 0 || u.reloadRows.count(path) != 0;
        const int nr = ns < 0 ? -1 : mapRow(path.row, deleted[size_t(s)], insertedInto(ns));
        if (ns < 0 || nr < 0)
            recycle(cell);
        else if (reloaded)
            recycle(cell, IndexPath{ns, nr});
        else
            moved[IndexPath{ns, nr}] = cell;
    }
    // In place before layoutCells(), which keeps the cells it finds under a wanted path and does
    // not ask the data source for them.
    visible_ = std::move(moved);
    // The selection follows its row to the new number and ends when the row is deleted; the
    // delegate is not told of either.
    if (selected_) {
        const int s = selected_->section;
        const int ns = s < oldSections ? sectionMap[size_t(s)] : -1;
        const int nr = ns < 0 ? -1 : mapRow(selected_->row, deleted[size_t(s)], insertedInto(ns));
        if (ns < 0 || nr < 0)
            selected_.reset();
        else
            selected_ = IndexPath{ns, nr};
    }
    // A press still names a row by its old number, so it is dropped.
    pressed_.reset();
    for (auto& [s, v] : headers_)
        if (v)
            v->removeFromSuperview();
    for (auto& [s, v] : footers_)
        if (v)
            v->removeFromSuperview();
    // These views are kept by section number, and numbers and titles may have changed, so the
    // layout below makes them anew.
    headers_.clear();
    footers_.clear();
    updateContentSize();
    layoutCells();
}

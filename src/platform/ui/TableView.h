#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableRowIndex.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/TableViewTypes.h"

#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// A scrolling list of rows in sections, plain or grouped. Only the rows in view have cells: as
// it scrolls, cells that leave go to a pool by reuse identifier and the data source fills them
// again for rows that come in. Row heights are asked of the delegate when the data is loaded
// (and for rows inserted or reloaded later) and kept in an index of running sums, so the place
// of any row, the rows in a rectangle and the content size cost a search, not a walk: a list of
// a hundred thousand rows scrolls like one of ten.
//
// A tap on a row highlights it and selects it, unless the delegate refuses (willSelect). In a
// table whose data source lets rows be edited, a swipe across a row opens its delete button, and
// editing mode shows the delete or insert controls and, for movable rows, the reorder grips.
// Plain tables keep the header of the section in view at the top while its rows scroll.
class TableView : public ScrollView {
public:
    using Ptr = std::shared_ptr<TableView>;

    explicit TableView(const QRectF& frame = QRectF(), TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }
    TableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDelegate* delegate() const { return tableDelegate_; }
    void setDelegate(TableViewDelegate* delegate);

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double height);
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    const Color& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const Color& color);
    View* tableHeaderView() const { return tableHeaderView_.get(); }
    void setTableHeaderView(const View::Ptr& view);
    View* tableFooterView() const { return tableFooterView_.get(); }
    void setTableFooterView(const View::Ptr& view);
    View* backgroundView() const { return backgroundView_.get(); }
    void setBackgroundView(const View::Ptr& view);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool allows) { allowsSelectionDuringEditing_ = allows; }
    // The side margin of grouped rows at the current width.
    qreal groupedMargin() const;
    // The inset of a grouped table's rows and section titles at a width.
    static qreal groupedMarginForWidth(qreal width);

    // Data.
    void reloadData();
    int numberOfSections() const;
    int numberOfRowsInSection(int section) const;
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const QString& identifier);
    void beginUpdates();
    void endUpdates();
    void insertSections(const std::vector<int>& sections, TableViewRowAnimation animation = TableViewRowAnimation::Fade);
    void deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation = TableViewRowAnimation::Fade);
    void reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation = TableViewRowAnimation::Fade);
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                TableViewRowAnimation animation = TableViewRowAnimation::Fade);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                TableViewRowAnimation animation = TableViewRowAnimation::Fade);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                TableViewRowAnimation animation = TableViewRowAnimation::Fade);

    // Geometry, in content coordinates.
    QRectF rectForSection(int section) const;
    QRectF rectForHeaderInSection(int section) const;
    QRectF rectForFooterInSection(int section) const;
    QRectF rectForRowAtIndexPath(const IndexPath& path) const;
    std::optional<IndexPath> indexPathForRowAtPoint(const QPointF& point) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    std::vector<IndexPath> indexPathsForRowsInRect(const QRectF& rect) const;
    // The cell of a row in view, or none.
    TableViewCell* cellForRowAtIndexPath(const IndexPath& path);
    std::vector<TableViewCell*> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    void scrollToRowAtIndexPath(const IndexPath& path, TableViewScrollPosition position, bool animated);
    void scrollToNearestSelectedRowAtScrollPosition(TableViewScrollPosition position, bool animated);

    // Selection.
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRowAtIndexPath(const std::optional<IndexPath>& path, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& path, bool animated);

    // The keyboard. A click on a row makes the table first responder unless a text input is;
    // then Up and Down move the selection, Home and End go to the ends, Return opens the
    // selected row as a tap does; Page Up and Page Down scroll a page, Ctrl+Home and Ctrl+End to
    // the ends. A table that allows no selection only scrolls. Answers whether the key was used.
    // The keys pass over rows that draw no selection (a row holding a field or a switch).
    bool navigateWithKey(const KeyPress& key);
    bool canBecomeFirstResponder() const override { return true; }
    bool keyPressed(const KeyPress& key) override;
    // Tab stops at a table that takes a selection and shows a row that draws one.
    bool takesTabFocus() const override;
    // The keyboard came to the table (Tab, an arrow into it): without a selection, the first row
    // that draws one is selected, so the user sees where the keys work.
    void showKeyboardSelection();
    // A selection the keys moved and Return did not make the table's own goes back to what it
    // was when the keyboard leaves.
    bool resignFirstResponder() override;

    // With it on, a tap that did not scroll goes on to the controller whose view the table is,
    // after the row took it (a double click on a list). Off by default: the controller passes
    // what it does not use to the views around the table, a button among them.
    bool forwardsTapsToController() const { return forwardsTapsToController_; }
    void setForwardsTapsToController(bool on) { forwardsTapsToController_ = on; }

    // Editing.
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);
    // The row whose delete button a swipe (or its editing control) opened, if any.
    std::optional<IndexPath> indexPathShowingDeleteConfirmation() const { return confirming_; }
    void hideDeleteConfirmation();

    // With it on, a cell a layout puts in its pool stays on screen until the layout ends, so a
    // row that takes it back (a reload, a scroll) costs no hiding and showing of widgets: for
    // lists that reload or scroll many times a second, whose cells refill wholly while shown.
    bool keepsReusedCellsShown() const { return keepsReusedCellsShown_; }
    void setKeepsReusedCellsShown(bool keeps) { keepsReusedCellsShown_ = keeps; }

    // Cells made and cells in the reuse pools, for tests and measurements.
    int cellsInUse() const { return int(visible_.size()); }
    int reusableCellCount() const;

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, TouchEvent* event) override;
    void touchesMoved(const TouchSet& touches, TouchEvent* event) override;
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override;
    void touchesCancelled(const TouchSet& touches, TouchEvent* event) override;

protected:
    // Runs changes to the rows and the offset with one layout of the cells after them, so rows
    // put in and scrolled to are not laid out at the offset they leave.
    void layoutCellsOnceAfter(const std::function<void()>& changes);
    void contentOffsetDidChange() override;
    bool isSwallowed(const Touch* touch) const;
    void contentTouchBegan(const Touch* touch, TouchEvent* event) override;
    void contentTouchEnded(const Touch* touch, TouchEvent* event) override;
    void contentTouchCancelled(const Touch* touch, TouchEvent* event) override;
    bool shouldBeginDragging(const Touch* touch, const QPointF& translation) override;
    void claimedTouchMoved(const Touch* touch, const QPointF& translation) override;
    void claimedTouchEnded(const Touch* touch, const QPointF& translation) override;

private:
    friend class TableViewCell;

    struct Update {
        std::set<int> deleteSections, insertSections, reloadSections;
        std::set<IndexPath> deleteRows, insertRows, reloadRows;
        bool any = false;
    };

    double askRowHeight(const IndexPath& path);
    double askHeaderHeight(int section);
    double askFooterHeight(int section);
    TableRowIndex::Section buildSection(int section);
    void rebuildIndex();
    void updateContentSize();
    void ensureLoaded();
    void layoutCells();
    void placeCell(const IndexPath& path, TableViewCell* cell);
    // Puts a cell in its pool; the row it showed lets the same row have it back in this layout.
    void recycle(const std::shared_ptr<TableViewCell>& cell, std::optional<IndexPath> row = std::nullopt);
    void leavePool(TableViewCell* cell);
    void hideWaitingCells();
    void releaseHighlight(TableViewCell* cell);
    void layoutSectionViews(double top, double height);
    View::Ptr makeSectionView(int section, bool header);
    void applyUpdate(Update update);
    // Adds the items to one of the pending update's sets, applied at once outside begin/end.
    template <typename Set, typename Items>
    void queueUpdate(Set Update::*set, const Items& items)
    {
        beginUpdates();
        (pending_.*set).insert(items.begin(), items.end());
        pending_.any = true;
        endUpdates();
    }
    // Answers whether the delegate let the row be selected.
    bool selectByUser(const IndexPath& path);
    bool rowDrawsSelection(const IndexPath& path);
    void moveKeySelection(const IndexPath& path);
    // The row the keys go to from one, stepping over rows that draw no selection; none when there
    // is no such row that way.
    std::optional<size_t> keyTarget(const std::vector<IndexPath>& rows, int from, int step);
    void showDeleteConfirmation(const IndexPath& path);
    void accessoryTapped(TableViewCell* cell);
    void deleteConfirmed(TableViewCell* cell);
    void editingControlTapped(TableViewCell* cell);
    void endReorder(bool commit);
    TableViewCellGroupPosition groupPosition(const IndexPath& path) const;
    bool rowIsEditable(const IndexPath& path);

    TableViewStyle style_;
    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* tableDelegate_ = nullptr;
    double rowHeight_ = 44;
    double sectionHeaderHeight_ = 22;
    double sectionFooterHeight_ = 22;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor_;
    View::Ptr tableHeaderView_;
    View::Ptr tableFooterView_;
    View::Ptr backgroundView_;
    bool allowsSelection_ = true;
    bool allowsSelectionDuringEditing_ = false;

    TableRowIndex index_;
    qreal indexWidth_ = -1; // the width the heights were asked at
    bool loaded_ = false;
    bool inLayout_ = false;
    int layoutHeld_ = 0;
    bool keepsReusedCellsShown_ = false;
    int updateDepth_ = 0;
    Update pending_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    QHash<QString, std::vector<std::shared_ptr<TableViewCell>>> pool_;
    // Cells pooled since the last layout ended, still shown: hiding one the same layout shows
    // again would cost two visibility changes (and the window system's pointer each time).
    std::vector<std::shared_ptr<TableViewCell>> toHide_;
    // Cells taken from a pool in this layout whose highlight waits for their placing.
    std::vector<std::weak_ptr<TableViewCell>> held_;
    // The row the data source is asked a cell for.
    std::optional<IndexPath> asking_;
    std::map<int, View::Ptr> headers_;
    std::map<int, View::Ptr> footers_;
    std::optional<IndexPath> selected_;
    // While the keys moved the selection: what it was before.
    bool keySelection_ = false;
    std::optional<IndexPath> selectionBeforeKeys_;
    std::optional<IndexPath> pressed_;
    std::optional<IndexPath> confirming_;
    std::optional<IndexPath> swiping_;
    std::optional<IndexPath> reordering_;
    double reorderStartY_ = 0;
    // Weak: a touch that went without its end reaching us (its window gone) is not taken for a
    // new one made at its address.
    std::weak_ptr<const Touch> swallowed_;
    bool editing_ = false;
    bool forwardsTapsToController_ = false;
};

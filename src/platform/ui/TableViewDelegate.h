#pragma once

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewTypes.h"

#include <QString>

#include <memory>
#include <optional>

class TableView;
class TableViewCell;
class View;

// What a table asks and tells about its rows besides their content. Heights below 0 mean "the
// table's own" (its row height, or the header and footer heights its style gives).
class TableViewDelegate : public ScrollViewDelegate {
public:
    static constexpr double kAutomaticHeight = -1;

    virtual double heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) { return kAutomaticHeight; }
    virtual double heightForHeaderInSection(TableView* tableView, int section) { return kAutomaticHeight; }
    virtual double heightForFooterInSection(TableView* tableView, int section) { return kAutomaticHeight; }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView* tableView, int section) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView* tableView, int section) { return nullptr; }
    virtual void willDisplayCell(TableView* tableView, TableViewCell* cell, const IndexPath& indexPath) {}

    // Answers the row to select instead, or none to refuse the selection.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
    {
        return indexPath;
    }
    virtual void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) {}
    virtual std::optional<IndexPath> willDeselectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
    {
        return indexPath;
    }
    virtual void didDeselectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) {}
    virtual void accessoryButtonTappedForRowWithIndexPath(TableView* tableView, const IndexPath& indexPath) {}

    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
    {
        return TableViewCellEditingStyle::Delete;
    }
    virtual QString titleForDeleteConfirmationButtonForRowAtIndexPath(TableView* tableView,
                                                                       const IndexPath& indexPath)
    {
        return QStringLiteral("Delete");
    }
    virtual bool shouldIndentWhileEditingRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
    {
        return true;
    }
    // A swipe opened the delete button on a row, and it closed again.
    virtual void willBeginEditingRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) {}
    virtual void didEndEditingRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) {}
    virtual IndexPath targetIndexPathForMoveFromRowAtIndexPath(TableView* tableView, const IndexPath& from,
                                                               const IndexPath& proposed)
    {
        return proposed;
    }
};

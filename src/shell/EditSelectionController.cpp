/*
 * Shows a list of objects in a table and reports the chosen one to a delegate, whose answer
 * decides whether the screen closes. The objects fill section 0, or section 1 once a new-option
 * row has taken section 0, so section numbers go through objectSection() and hasNewOption(). A tap
 * on an object reports it directly; a tap on the new-option row pushes a text editor that reports
 * back through editTextSaved(). Setters refresh the table only if the view is already loaded.
 */
#include "shell/EditSelectionController.h"

#include "foundation/StringUtil.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "shell/EditScreenCloser.h"
#include "shell/EditTextController.h"
#include "shell/TableStyling.h"
#include "shell/UICache.h"

namespace {

const QString kCloseKey = QStringLiteral("doClose");
const QString kCellIdentifier = QStringLiteral("cell");

} // namespace

EditSelectionController::EditSelectionController(const QString& title, const QString& prompt,
                                                 const QStringList& displayTexts,
                                                 const std::vector<QVariant>& objects)
    : UITableViewPelluneController(TableViewStyle::Grouped), displayTexts_(displayTexts), objects_(objects),
      prompt_(prompt)
{
    setTitle(title);
    setShowCancelButton(true);
}

EditSelectionController::~EditSelectionController() = default;

void EditSelectionController::setSelectedObject(const QVariant& object)
{
    // An invalid object means no choice; an earlier mark stays as it is.
    if (!object.isValid())
        return;
    for (size_t i = 0; i < objects_.size(); ++i) {
        if (objects_[i] == object) {
            selectedIndex_ = IndexPath::forRow(int(i), objectSection());
            reloadIfLoaded();
            return;
        }
    }
}

void EditSelectionController::setDisplayImages(const std::vector<Image>& images)
{
    displayImages_ = images;
    reloadIfLoaded();
}

void EditSelectionController::setNewOptionDisplay(const QString& display, const QString& title,
                                                  const QString& prompt, bool multiLine)
{
    // Read before newOptionDisplay_ changes, because hasNewOption() is derived from that field.
    const bool had = hasNewOption();
    // A null display would mean that there is no new option, so it is replaced by a non-null
    // string and the row still appears.
    newOptionDisplay_ = display.isNull() ? QStringLiteral("") : display;
    newOptionTitle_ = title;
    newOptionPrompt_ = prompt;
    newOptionMultiline_ = multiLine;
    // The marked object keeps its mark when the list moves down a section.
    if (!had && selectedIndex_)
        selectedIndex_->section = objectSection();
    reloadIfLoaded();
}

void EditSelectionController::setShowCancelButton(bool show)
{
    if (!show) {
        navigationItem()->setLeftBarButtonItem(nullptr);
        return;
    }
    navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, [this](BarButtonItem*) { doClose(); }, lifetime()));
}

std::optional<IndexPath> EditSelectionController::indexPathForNewItem() const
{
    if (!hasNewOption())
        return std::nullopt;
    return IndexPath::forRow(0, 0);
}

void EditSelectionController::launchFromViewController(ViewController& controller)
{
    // shared_from_this() needs the list to be owned by a shared_ptr. Without a navigation
    // controller nothing is pushed.
    if (NavigationController* nav = controller.navigationController())
        nav->pushViewController(shared_from_this(), true);
}

void EditSelectionController::doClose()
{
    // Closing lets go of the picker; it finishes the call first.
    const std::shared_ptr<ViewController> keep = weak_from_this().lock();
    EditScreenCloser::closeEditViewControllerForModal(*this, true);
}

bool EditSelectionController::editTextSaved(EditTextController* editor, const QString& savedText)
{
    // The trimmed text goes out flagged as new text. A refusal, or having no delegate, answers
    // false and keeps the editor open with what was typed.
    if (delegate_ == nullptr || !delegate_->editSelectionSelected(this, QVariant(trim(savedText)), true))
        return false;
    // The editor is popped first because the closer pops a screen only when it is on top; with the
    // editor still above it, the list would stay. The editor's own close, run after this returns
    // true, then finds it off the stack.
    if (NavigationController* nav = editor->navigationController();
        nav != nullptr && nav->topViewController() == editor)
        nav->popViewController(false);
    doClose();
    return true;
}

bool EditSelectionController::editTextCancelled(EditTextController*)
{
    // Only the editor closes; the list stays open with its mark unchanged.
    return true;
}

void EditSelectionController::viewDidLoad()
{
    UITableViewPelluneController::viewDidLoad();
    TableStyling::setPelluneStyle(*tableView());
}

void EditSelectionController::reloadIfLoaded()
{
    if (isViewLoaded())
        tableView()->reloadData();
}

int EditSelectionController::numberOfSectionsInTableView(TableView*)
{
    return hasNewOption() ? 2 : 1;
}

int EditSelectionController::numberOfRowsInSection(TableView*, int section)
{
    if (hasNewOption() && section == 0)
        return 1;
    // The objects set the row count; a shorter list of texts or images just leaves the later rows
    // without them.
    return int(objects_.size());
}

void EditSelectionController::styleRow(TableViewCell& cell, bool marked) const
{
    cell.textLabel()->setTextColor(marked ? UICache::colorWithRed(0.196f, 0.31f, 0.522f, 1)
                                          : Color::blackColor());
    cell.setAccessoryType(marked ? TableViewCellAccessoryType::Checkmark : TableViewCellAccessoryType::None);
}

std::shared_ptr<TableViewCell> EditSelectionController::cellForRowAtIndexPath(TableView* tableView,
                                                                              const IndexPath& indexPath)
{
    std::shared_ptr<TableViewCell> cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
    // A reused cell still carries the looks of its former row, so text, image, colour and
    // checkmark are set on both paths below, even when empty.
    cell->textLabel()->setFont(UICache::boldSystemFontOfSize(16));
    if (hasNewOption() && indexPath.section == 0) {
        cell->textLabel()->setText(newOptionDisplay_);
        cell->imageView()->setImage(Image());
        styleRow(*cell, false);
        return cell;
    }
    const int row = indexPath.row;
    cell->textLabel()->setText(row < displayTexts_.size() ? displayTexts_.at(row) : QString());
    cell->imageView()->setImage(size_t(row) < displayImages_.size() ? displayImages_[size_t(row)] : Image());
    // An empty selectedIndex_ equals no index path, so without a choice no row is marked.
    styleRow(*cell, selectedIndex_ == indexPath);
    return cell;
}

QString EditSelectionController::titleForHeaderInSection(TableView*, int section)
{
    // The prompt heads the first section, whichever rows that holds.
    return section == 0 ? prompt_ : QString();
}

void EditSelectionController::didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (hasNewOption() && indexPath.section == 0) {
        auto editor = std::make_shared<EditTextController>(newOptionTitle_, newOptionPrompt_, QString(),
                                                           newOptionMultiline_, this);
        editor->launchFromViewController(*this);
        return;
    }
    if (indexPath.row < 0 || size_t(indexPath.row) >= objects_.size())
        return;
    // The table may have no cell for the old row, for example when it is scrolled away. That row
    // is styled from selectedIndex_ when its cell is next requested.
    if (selectedIndex_)
        if (TableViewCell* previous = tableView->cellForRowAtIndexPath(*selectedIndex_))
            styleRow(*previous, false);
    selectedIndex_ = indexPath;
    if (TableViewCell* tapped = tableView->cellForRowAtIndexPath(indexPath))
        styleRow(*tapped, true);
    // The delegate hears of the choice at once; only the closing waits for kCloseDelay. When it
    // answers false, the list stays open for another pick.
    if (delegate_ != nullptr &&
        delegate_->editSelectionSelected(this, objects_[size_t(indexPath.row)], false))
        performLater(kCloseKey, kCloseDelay, [this] { doClose(); });
}

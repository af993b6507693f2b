/*
 * Runs a search over a list: it follows the bar's field, dims the list with a veil and lays a
 * results table over it once there is text. Field events lead to beginSearch and textChanged,
 * while a tap on the veil, Escape or setActive(false) lead to endSearch. The active_ flag guards
 * these steps, so repeated or late events do nothing. Key handlers pass the keyboard between field
 * and results. The veil and table are made on first need and reused by later searches.
 */
#include "contacts/SearchDisplayController.h"

#include "contacts/SearchBar.h"
#include "contacts/SearchDisplayDelegate.h"
#include "platform/core/DispatchGuard.h"
#include "platform/ui/Control.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>

namespace {

// Escape in the field ends the search, as the tablet's Cancel would.
class EscapeFilter : public QObject {
public:
    // The parent owns the filter, so it goes with the editor it watches.
    EscapeFilter(QObject* parent, std::function<void()> onEscape)
        : QObject(parent), onEscape_(std::move(onEscape))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        // Returning true after this keeps the editor from handling Escape as well.
        guarded("search escape", onEscape_);
        return true;
    }

private:
    std::function<void()> onEscape_;
};

} // namespace

SearchDisplayController::SearchDisplayController(std::shared_ptr<SearchBar> searchBar,
                                                 ViewController& contentsController)
    : bar_(std::move(searchBar)), contents_(contentsController)
{
    TextField* field = bar_->searchField();
    field->addAction(
        ControlEventEditingDidBegin, [this] { beginSearch(); }, lifetime_);
    field->addAction(
        ControlEventEditingChanged, [this] { textChanged(); }, lifetime_);
    field->setKeyHandler([this](const KeyPress& key) { return keyInField(key); });
}

// The bar and the table can have other owners, so the handlers that capture this object are taken
// off and the added views removed.
SearchDisplayController::~SearchDisplayController()
{
    bar_->searchField()->setKeyHandler({});
    if (results_ != nullptr) {
        results_->setKeyHandler({});
        results_->removeFromSuperview();
    }
    if (veil_ != nullptr)
        veil_->removeFromSuperview();
    // The filter also captures this object, so it must not stay behind on the editor. Deleting
    // null is harmless if it was never made.
    delete escapeFilter_.data();
}

void SearchDisplayController::setSearchResultsDataSource(TableViewDataSource* dataSource)
{
    // Remembered as well as passed on, because the table may not exist yet and takes it when it is
    // made.
    resultsDataSource_ = dataSource;
    if (results_ != nullptr)
        results_->setDataSource(dataSource);
}

void SearchDisplayController::setSearchResultsDelegate(TableViewDelegate* delegate)
{
    resultsDelegate_ = delegate;
    if (results_ != nullptr)
        results_->setDelegate(delegate);
}

void SearchDisplayController::setActive(bool active)
{
    if (active) {
        bar_->searchField()->becomeFirstResponder();
        // Taking the focus may already have begun the search through the field's event, in which
        // case this call returns at once.
        beginSearch();
    } else {
        endSearch();
    }
}

TableView* SearchDisplayController::searchResultsTableView()
{
    if (results_ == nullptr) {
        results_ = std::make_shared<TableView>();
        results_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        results_->setKeyHandler([this](const KeyPress& key) { return keyInResults(key); });
        results_->setDataSource(resultsDataSource_);
        results_->setDelegate(resultsDelegate_);
        // The delegate hears of the table once, after its data source and delegate are set, so it
        // can adjust a finished table.
        if (delegate_ != nullptr)
            delegate_->didLoadSearchResultsTableView(this, results_.get());
    }
    return results_.get();
}

View* SearchDisplayController::veil() const
{
    // The veil outlives a search, so it counts as present only while it is in a view.
    return veil_ != nullptr && veil_->superview() != nullptr ? veil_.get() : nullptr;
}

View* SearchDisplayController::host() const
{
    View* list = contents_.view().get();
    // The overlays go beside the list where it has a parent, so they do not scroll with it, and
    // otherwise into the list itself.
    return list->superview() != nullptr ? list->superview() : list;
}

QRectF SearchDisplayController::coveredRect() const
{
    View* list = contents_.view().get();
    const qreal barBottom = bar_->frame().bottom();
    if (list->superview() == nullptr)
        return QRectF(0, barBottom, list->bounds().width(),
                      std::max<qreal>(0, list->bounds().height() - barBottom));
    const QRectF frame = list->frame();
    // The result is in the host's coordinates: a list at y 20 and 460 high with the bar ending at
    // 44 gives y 64 and height 416. The scroll offset is not counted, which fits because
    // beginSearch resets it to zero.
    return QRectF(frame.x(), frame.y() + barBottom, frame.width(),
                  std::max<qreal>(0, frame.height() - barBottom));
}

void SearchDisplayController::beginSearch()
{
    if (active_)
        return;
    // Set before the delegate is called, so that a nested begin has no effect.
    active_ = true;
    if (delegate_ != nullptr)
        delegate_->searchDisplayControllerWillBeginSearch(this);
    // The bar stays at the top and the list under the veil keeps still.
    if (auto* list = dynamic_cast<ScrollView*>(contents_.view().get())) {
        list->setContentOffset(QPointF(0, 0));
        // The earlier setting is kept for endSearch, since the list may not have been scrollable
        // before the search.
        scrollWasEnabled_ = list->isScrollEnabled();
        list->setScrollEnabled(false);
    }
    if (veil_ == nullptr) {
        veil_ = std::make_shared<Control>();
        veil_->setBackgroundColor(Color::blackColor());
        veil_->setAlpha(kVeilAlpha);
        veil_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        veil_->addAction(
            ControlEventTouchUpInside, [this] { endSearch(); }, lifetime_);
    }
    // Set for every search, as the list may have changed size since the last one.
    veil_->setFrame(coveredRect());
    host()->addSubview(veil_);
    if (QLineEdit* editor = bar_->searchField()->editor(); editor != nullptr && escapeFilter_ == nullptr) {
        escapeFilter_ = new EscapeFilter(editor, [this] { endSearch(); });
        editor->installEventFilter(escapeFilter_);
    }
    // Text already in the field brings up its results straight away.
    textChanged();
}

void SearchDisplayController::textChanged()
{
    if (!active_)
        return;
    const QString text = bar_->text();
    // The delegate is asked even for empty text, so it can follow the field being cleared. Without
    // a delegate each change reloads.
    const bool reload = delegate_ == nullptr || delegate_->shouldReloadTableForSearchString(this, text);
    // Empty text takes the results away and leaves the veil over the list, with the search still
    // active.
    if (text.isEmpty()) {
        if (results_ != nullptr)
            results_->removeFromSuperview();
        return;
    }
    TableView* results = searchResultsTableView();
    if (results->superview() == nullptr) {
        results->setFrame(coveredRect());
        // Added after the veil, so the results lie above it.
        host()->addSubview(results_);
        // A table coming back into view reloads whatever the delegate answered, since its rows may
        // date from an earlier text.
        results->reloadData();
    } else if (reload) {
        results->reloadData();
    }
}

TableView* SearchDisplayController::shownResults() const
{
    // Only the first section is tested, so results whose first section is empty count as nothing
    // to move into.
    return results_ != nullptr && results_->superview() != nullptr && results_->numberOfSections() > 0 &&
                   results_->numberOfRowsInSection(0) > 0
               ? results_.get()
               : nullptr;
}

bool SearchDisplayController::keyInField(const KeyPress& key)
{
    // The arrows go on into the results, and Return opens the one selected, else the first.
    const bool arrow = key.is(Qt::Key_Down) || key.is(Qt::Key_Up);
    if (!arrow && !key.isReturn())
        return false;
    TableView* results = shownResults();
    if (results == nullptr)
        return false;
    // Holds the table through the calls below, which use the bare pointer.
    const View::Ptr keep = results_;
    if (!results->becomeFirstResponder())
        return false;
    // With a row already selected, an arrow moves on from it. Otherwise the first arrow only shows
    // the selection, while Return shows it and then opens it.
    if (arrow && results->indexPathForSelectedRow())
        return results->navigateWithKey(key);
    results->showKeyboardSelection();
    return !key.isReturn() || results->navigateWithKey(key);
}

bool SearchDisplayController::keyInResults(const KeyPress& key)
{
    if (key.isEscape()) {
        endSearch();
        return true;
    }
    // Typing while the results have the keys goes on with the search text.
    const bool typed = !key.text.isEmpty() && key.text.at(0).isPrint() &&
                       (key.modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier;
    // Shift and the keypad still count as typing, but a key with Control or another modifier is
    // left to the table.
    if (!typed || !active_)
        return false;
    TextField* field = bar_->searchField();
    if (!field->becomeFirstResponder())
        return false;
    field->setText(field->text() + key.text);
    // Sent by hand so that textChanged runs for the added character as it does for typing in the
    // field.
    field->sendActionsForControlEvents(ControlEventEditingChanged);
    return true;
}

void SearchDisplayController::endSearch()
{
    if (!active_)
        return;
    // Cleared first, so that emptying the field and giving up the focus below cannot start another
    // update through textChanged or come back in here.
    active_ = false;
    if (results_ != nullptr)
        results_->removeFromSuperview();
    if (veil_ != nullptr)
        veil_->removeFromSuperview();
    if (auto* list = dynamic_cast<ScrollView*>(contents_.view().get()))
        list->setScrollEnabled(scrollWasEnabled_);
    bar_->setText(QString());
    bar_->searchField()->resignFirstResponder();
    // Told last, when the overlays are gone and the list has its scrolling back, so the delegate
    // may begin a new search from here.
    if (delegate_ != nullptr)
        delegate_->searchDisplayControllerDidEndSearch(this);
}

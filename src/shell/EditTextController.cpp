/*
 * Puts one text widget in a one-row table between Cancel and Save buttons. Saving hands the
 * trimmed text to the delegate and cancelling just asks it; the screen closes only if the delegate
 * answers true. The closing_ flag, set by doClose() and cleared when the screen appears again,
 * stops further saves and cancels from being reported meanwhile. Once the screen has appeared, the
 * widget is given the focus and a multi-line one also gets a key filter for saving.
 */
#include "shell/EditTextController.h"

#include "platform/core/DispatchGuard.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "shell/EditScreenCloser.h"
#include "shell/EditableCell.h"
#include "shell/TableStyling.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

#include <functional>
#include <utility>

namespace {

const QString kFocusKey = QStringLiteral("focusTextWidget");

// Return breaks the line of a multi-line text; Ctrl+Return (or Enter) saves it, as the desktop
// does in a multi-line field under a default button.
class SaveKeyFilter : public QObject {
public:
    // The text widget is the filter's parent, so Qt deletes the filter together with it.
    SaveKeyFilter(QObject* editor, std::function<void()> save) : QObject(editor), save_(std::move(save))
    {
        editor->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Both Return and the keypad's Enter count, and other modifiers do not matter:
        // Ctrl+Shift+Return saves too, while plain Return passes through to the widget.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            !(key->modifiers() & Qt::ControlModifier))
            return false;
        guarded("save key", save_);
        // Swallows the key, so that the widget does not also act on it.
        return true;
    }

private:
    std::function<void()> save_;
};

} // namespace

EditTextController::EditTextController(const QString& title, const QString& prompt, const QString& text,
                                       bool multiLine, EditTextDelegate* delegate)
    : UITableViewPelluneController(TableViewStyle::Grouped), delegate_(delegate), initialText_(text),
      prompt_(prompt), multiLine_(multiLine)
{
    setTitle(title);
    navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, [this](BarButtonItem*) { doCancel(); }, lifetime()));
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Save, [this](BarButtonItem*) { doSave(); }, lifetime()));
    const double height = multiLine ? kMultiLineRowHeight : kSingleLineRowHeight;
    // Built here rather than on loading, so that textWidget() and textInputTraits() can be used to
    // set up the input before the screen shows.
    cell_ = std::make_shared<EditableCell>(QRectF(0, 0, 320, height), QStringLiteral("text"), multiLine);
    cell_->setText(initialText_);
}

EditTextController::~EditTextController() = default;

void EditTextController::launchFromViewController(ViewController& controller)
{
    if (NavigationController* nav = controller.navigationController())
        nav->pushViewController(shared_from_this(), true);
}

View* EditTextController::textWidget() const
{
    return cell_->textWidget();
}

TextInputTraits* EditTextController::textInputTraits() const
{
    return cell_->textInputTraits();
}

QString EditTextController::editedText() const
{
    // Whitespace goes at both ends only: "  a  b " becomes "a  b".
    return cell_->text().trimmed();
}

void EditTextController::doSave()
{
    if (closing_ || delegate_ == nullptr)
        return;
    // The delegate may take the editor off its stack, the stack's hold with it.
    const std::shared_ptr<ViewController> keep = weak_from_this().lock();
    // On false the editor stays open with its text, ready for another try.
    if (delegate_->editTextSaved(this, editedText()))
        doClose();
}

void EditTextController::doCancel()
{
    if (closing_ || delegate_ == nullptr)
        return;
    const std::shared_ptr<ViewController> keep = weak_from_this().lock();
    if (delegate_->editTextCancelled(this))
        doClose();
}

void EditTextController::doClose()
{
    closing_ = true;
    EditScreenCloser::closeEditViewControllerForModal(*this, true);
}

void EditTextController::viewDidLoad()
{
    UITableViewPelluneController::viewDidLoad();
    TableView* table = tableView();
    if (!multiLine_) {
        EdgeInsets insets = table->contentInset();
        insets.top += 20;
        table->setContentInset(insets);
    }
    table->setScrollEnabled(false);
    TableStyling::setPelluneStyle(*table);
}

void EditTextController::viewWillAppear(bool animated)
{
    UITableViewPelluneController::viewWillAppear(animated);
    // The same editor can be shown again after closing; with the flag still set, its buttons would
    // do nothing.
    closing_ = false;
}

void EditTextController::viewDidAppear(bool animated)
{
    UITableViewPelluneController::viewDidAppear(animated);
    // The screen can appear more than once, and a second filter on the same widget would be one
    // too many, so one is installed only while saveKeys_ is null. A widget that is not a TextView
    // gets none.
    if (auto* text = dynamic_cast<TextView*>(textWidget());
        text != nullptr && text->editor() != nullptr && saveKeys_.isNull()) {
        // The filter lives as long as the widget, not the controller, so it holds the controller
        // weakly. The key does nothing once the controller is gone.
        const std::weak_ptr<ViewController> weak = weak_from_this();
        saveKeys_ = new SaveKeyFilter(text->editor(), [weak] {
            if (const auto self = std::static_pointer_cast<EditTextController>(weak.lock()))
                self->doSave();
        });
    }
    performLater(kFocusKey, 0, [this] { textWidget()->becomeFirstResponder(); });
}

void EditTextController::viewWillDisappear(bool animated)
{
    UITableViewPelluneController::viewWillDisappear(animated);
    textWidget()->resignFirstResponder();
}

int EditTextController::numberOfRowsInSection(TableView*, int)
{
    return 1;
}

std::shared_ptr<TableViewCell> EditTextController::cellForRowAtIndexPath(TableView*, const IndexPath&)
{
    // The one cell is handed out each time instead of a reused one, so a table reload keeps the
    // typed text.
    return cell_;
}

QString EditTextController::titleForHeaderInSection(TableView*, int)
{
    return prompt_;
}

double EditTextController::heightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return multiLine_ ? kMultiLineRowHeight : kSingleLineRowHeight;
}

std::optional<IndexPath> EditTextController::willSelectRowAtIndexPath(TableView*, const IndexPath&)
{
    // Answering no index path keeps the row from being selected, since it is only there to hold
    // the text widget.
    return std::nullopt;
}

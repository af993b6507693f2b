#pragma once

#include "shell/EditTextDelegate.h"
#include "shell/UITableViewPelluneController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

class EditableCell;
class TextInputTraits;

// A one-field editor (a text field, or a text view when multi-line) under Cancel and Save. It
// tells its delegate and closes when the delegate agrees: pushed, it is popped; as the first
// screen of a popover or a modal presentation, that goes. Return saves a single line; in a
// multi-line text it breaks the line, and Ctrl+Return saves.
class EditTextController : public UITableViewPelluneController {
public:
    static constexpr double kSingleLineRowHeight = 56;
    static constexpr double kMultiLineRowHeight = 140;

    // The delegate is not held: the caller outlives the screen.
    EditTextController(const QString& title, const QString& prompt, const QString& text, bool multiLine,
                       EditTextDelegate* delegate);
    ~EditTextController() override;

    // Pushed on the controller's navigation controller.
    void launchFromViewController(ViewController& controller);

    View* textWidget() const;
    // The keyboard and other input settings of the widget, for the caller to set before showing.
    TextInputTraits* textInputTraits() const;
    EditableCell* cell() const { return cell_.get(); }
    // The text trimmed of white space and line breaks at both ends.
    QString editedText() const;
    bool isMultiLine() const { return multiLine_; }

    const QVariant& contextObject() const { return context_; }
    void setContextObject(const QVariant& context) { context_ = context; }
    EditTextDelegate* delegate() const { return delegate_; }
    void setDelegate(EditTextDelegate* delegate) { delegate_ = delegate; }

    void doSave();
    void doCancel();
    void doClose();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    QString titleForHeaderInSection(TableView* tableView, int section) override;
    double heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView,
                                                      const IndexPath& indexPath) override;

private:
    EditTextDelegate* delegate_;
    QVariant context_;
    QString initialText_;
    QString prompt_;
    bool multiLine_;
    std::shared_ptr<EditableCell> cell_;
    // Set once the delegate agreed to close: a second tap on the way out is not reported.
    bool closing_ = false;
    // Ctrl+Return on the multi-line text; it goes with the text's editor.
    QPointer<QObject> saveKeys_;
};

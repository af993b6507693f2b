#pragma once

#include "shell/EditNameValueSelectionCell.h"
#include "shell/EditTextDelegate.h"

#include <functional>
#include <memory>

class EditNameValueCellDelegate;
class TextInputTraits;
class View;
class ViewController;

// A row whose text value is edited on a screen of its own, under a prompt.
class EditNameValueEditTextCell : public EditNameValueSelectionCell, public EditTextDelegate {
public:
    // Given the editor's text widget (a text field, or a text view when multi-line) and the same
    // widget's input settings, before the editor shows.
    using UpdateTextInputTraitsBlock = std::function<void(View* textWidget, TextInputTraits* traits)>;

    EditNameValueEditTextCell(const QString& title, const QString& textValue, const QString& prompt,
                              const QString& reuseIdentifier);
    ~EditNameValueEditTextCell() override;

    const QString& prompt() const { return prompt_; }
    // Not held: the owner outlives its rows.
    EditNameValueCellDelegate* onTextChangeDelegate() const { return onTextChangeDelegate_; }
    void setOnTextChangeDelegate(EditNameValueCellDelegate* delegate) { onTextChangeDelegate_ = delegate; }

    // The owner's screen was asked for this row: an editor titled with the row's name, under the
    // prompt and holding the current text, is pushed on the screen's navigation controller. The
    // block, when given, may set the keyboard, capitalization and the like first.
    void cellSelectedOnViewController(ViewController& controller,
                                      const UpdateTextInputTraitsBlock& updateTextInputTraitsBlock = {});

    // The owner may refuse the saved text (the row keeps its value) and may keep the editor open;
    // the answer is whether the editor closes. Cancelling closes it and changes nothing.
    bool editTextSaved(EditTextController* editor, const QString& savedText) override;
    bool editTextCancelled(EditTextController* editor) override;

private:
    EditNameValueCellDelegate* onTextChangeDelegate_ = nullptr;
    QString prompt_;
    // The editor last opened, so that it does not report to a row that is gone.
    std::weak_ptr<EditTextController> editor_;
};

/*
 * Edits the row's value on a separate text screen. Selecting the cell launches an editor with the
 * cell as its delegate, and editTextSaved() asks the row's owner before it stores the text.
 */
#include "shell/EditNameValueEditTextCell.h"

#include "platform/ui/ViewController.h"
#include "shell/EditNameValueCellDelegate.h"
#include "shell/EditTextController.h"

EditNameValueEditTextCell::EditNameValueEditTextCell(const QString& title, const QString& textValue,
                                                     const QString& prompt, const QString& reuseIdentifier)
    : EditNameValueSelectionCell(QRectF(), reuseIdentifier), prompt_(prompt)
{
    setNameString(title);
    setValueString(textValue);
}

EditNameValueEditTextCell::~EditNameValueEditTextCell()
{
    // The editor can outlive the cell and would keep a dangling delegate pointer; one that already
    // has another delegate is left alone.
    if (auto editor = editor_.lock(); editor && editor->delegate() == this)
        editor->setDelegate(nullptr);
}

void EditNameValueEditTextCell::cellSelectedOnViewController(
    ViewController& controller, const UpdateTextInputTraitsBlock& updateTextInputTraitsBlock)
{
    auto editor =
        std::make_shared<EditTextController>(nameString(), prompt_, valueString(), multiline(), this);
    // Runs before the launch, so the input traits are set when the editor opens.
    if (updateTextInputTraitsBlock)
        updateTextInputTraitsBlock(editor->textWidget(), editor->textInputTraits());
    editor_ = editor;
    editor->launchFromViewController(controller);
}

bool EditNameValueEditTextCell::editTextSaved(EditTextController*, const QString& savedText)
{
    // Without an owner both stay true: the text is stored and the editor may close.
    bool update = true;
    bool finish = true;
    if (onTextChangeDelegate_ != nullptr)
        onTextChangeDelegate_->onValueChanged(this, savedText, update, finish);
    if (update) {
        setValueString(savedText);
        setNeedsLayout();
    }
    return finish;
}

bool EditNameValueEditTextCell::editTextCancelled(EditTextController*)
{
    // Cancelling leaves the value unchanged and lets the editor close.
    return true;
}

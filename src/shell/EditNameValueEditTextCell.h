#pragma once

#include "shell/EditNameValueSelectionCell.h"
#include "shell/EditTextDelegate.h"

class EditNameValueCellDelegate;

// A row whose text value is edited on a screen of its own, under a prompt.
class EditNameValueEditTextCell : public EditNameValueSelectionCell, public EditTextDelegate {
public:
    EditNameValueEditTextCell(const QString& title, const QString& textValue, const QString& prompt,
                              const QString& reuseIdentifier);

    const QString& prompt() const { return prompt_; }
    // Not held: the owner outlives its rows.
    EditNameValueCellDelegate* onTextChangeDelegate() const { return onTextChangeDelegate_; }
    void setOnTextChangeDelegate(EditNameValueCellDelegate* delegate) { onTextChangeDelegate_ = delegate; }

    // The owner may refuse the saved text (the row keeps its value) and may keep the editor open;
    // the answer is whether the editor closes. Cancelling closes it and changes nothing.
    bool editTextSaved(EditTextController* editor, const QString& savedText) override;
    bool editTextCancelled(EditTextController* editor) override;

private:
    EditNameValueCellDelegate* onTextChangeDelegate_ = nullptr;
    QString prompt_;
};

#include "shell/EditNameValueEditTextCell.h"

#include "shell/EditNameValueCellDelegate.h"

EditNameValueEditTextCell::EditNameValueEditTextCell(const QString& title, const QString& textValue,
                                                     const QString& prompt, const QString& reuseIdentifier)
    : EditNameValueSelectionCell(QRectF(), reuseIdentifier), prompt_(prompt)
{
    setNameString(title);
    setValueString(textValue);
}

bool EditNameValueEditTextCell::editTextSaved(EditTextController*, const QString& savedText)
{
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
    return true;
}

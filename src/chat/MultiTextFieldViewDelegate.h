#pragma once

#include <QList>
#include <QString>

#include <memory>

class Account;

// The owner of a recipients field: it keeps the recipients; the field only draws and edits them.
class MultiTextFieldViewDelegate {
public:
    virtual ~MultiTextFieldViewDelegate() = default;
    // The recipients, in display order; asked at every layout.
    virtual QList<std::shared_ptr<Account>> modelObjects() = 0;
    // The field changed its own height.
    virtual void viewboundsChanged() = 0;
    // Return was pressed; the input's text as it is.
    virtual void textFieldReturnButtonClickedWithText(const QString& text) = 0;
    // The user deleted the recipient's token; the owner removes it from its list.
    virtual void textFieldDeleteButtonClicked(const std::shared_ptr<Account>& object) = 0;
    // The search text changed: trimmed, or null for none.
    virtual void searchWithText(const QString& text) = 0;
};

#pragma once

#include <QVariant>

class NameValueCell;

// The owner of a row whose value is changed on an edit screen. Both flags come in true: clearing
// `updateCellValue` refuses the value (the row keeps the old one), clearing `finish` keeps the
// edit screen open.
class EditNameValueCellDelegate {
public:
    virtual ~EditNameValueCellDelegate() = default;
    virtual void onValueChanged(NameValueCell* cell, const QVariant& value, bool& updateCellValue,
                                bool& finish) = 0;
};

/*
 * Sets up a single-line row and keeps its enabled flag, value colour and accessory in step through
 * setEnabled().
 */
#include "shell/EditNameValueSelectionCell.h"

#include "platform/ui/Label.h"
#include "shell/NameValueParts.h"

EditNameValueSelectionCell::EditNameValueSelectionCell(const QRectF& frame, const QString& reuseIdentifier)
    : LabelNameValueCell(frame, reuseIdentifier)
{
    setMultiline(false);
    // The flag's initial value alone styles nothing; this call applies the colour and the
    // indicator.
    setEnabled(true);
}

void EditNameValueSelectionCell::setEnabled(bool enabled)
{
    enabled_ = enabled;
    value()->setEnabled(enabled);
    setValueTextColor(enabled ? NameValueParts::linkBlue() : NameValueParts::disabledValueColor());
    setAccessoryType(enabled ? TableViewCellAccessoryType::DisclosureIndicator
                             : TableViewCellAccessoryType::None);
}

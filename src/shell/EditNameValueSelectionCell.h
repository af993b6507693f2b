#pragma once

#include "shell/LabelNameValueCell.h"

// A one-line name/value row whose value is chosen elsewhere: enabled, it shows the value in link
// blue with a disclosure indicator; disabled, in grey without one.
class EditNameValueSelectionCell : public LabelNameValueCell {
public:
    EditNameValueSelectionCell(const QRectF& frame, const QString& reuseIdentifier);

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);

private:
    bool enabled_ = true;
};

#pragma once

#include "screenkit/AccountTile.h"

// A tile with the icon at the left edge, the status icon beside it and room at the right for an
// accessory button (no skin makes one).
class ZolAccountTile4 : public AccountTile {
public:
    explicit ZolAccountTile4(const QRectF& frame) : AccountTile(frame) {}

    double tileRowHeight() const override { return isUsedInRoundedTableCell() ? 55 : 51; }
    Layout layout() const override;
    // The accessory button fades out while editing and back in after.
    void setEditing(bool editing) override;

private:
    View::Ptr accessoryButton_;
};

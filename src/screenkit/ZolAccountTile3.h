#pragma once

#include "screenkit/AccountTile.h"

// A tile with the icon at the right edge and the status icon at the left.
class ZolAccountTile3 : public AccountTile {
public:
    explicit ZolAccountTile3(const QRectF& frame) : AccountTile(frame) {}

    double tileRowHeight() const override { return isUsedInRoundedTableCell() ? 55 : 51; }
    Layout layout() const override;
};

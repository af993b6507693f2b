#pragma once

#include "screenkit/AccountTile.h"
#include "screenkit/TileSkin.h"

// A skin whose rows reuse "cell_odd_<number>" and "cell_even_<number>" cells holding tiles of
// one class.
template <int Number, class Tile> class NumberedSkin : public TileSkin {
public:
    QString reuseIdentifier(bool odd) const override
    {
        return (odd ? QStringLiteral("cell_odd_%1") : QStringLiteral("cell_even_%1")).arg(Number);
    }
    std::shared_ptr<AccountTile> makeTile(const QRectF& frame) const override
    {
        return std::make_shared<Tile>(frame);
    }
};

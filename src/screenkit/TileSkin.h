#pragma once

#include "shell/Skin.h"

#include <QRectF>
#include <QString>

#include <memory>

class AccountTile;

// A look of the contact lists as the lists use it: the tile class their rows are drawn with and
// the reuse identifiers of odd and even rows, so that rows of different skins never share cells.
class TileSkin : public Skin {
public:
    ~TileSkin() override;

    virtual QString reuseIdentifier(bool odd) const = 0;
    QString oddReuseIdentifier() const override { return reuseIdentifier(true); }
    QString evenReuseIdentifier() const override { return reuseIdentifier(false); }
    // A new tile of the skin's class.
    virtual std::shared_ptr<AccountTile> makeTile(const QRectF& frame) const = 0;

    // The skin of a "skin" setting value: "Zol", "Zol2", "Zol3"; anything else is "Zol".
    static std::shared_ptr<TileSkin> skinNamed(const QString& name);
    // The skin the lists draw with: the application delegate's, made from the setting at launch
    // and at every settings change and handed here by whoever made it; without one, that of the
    // setting. Valid until the setting changes.
    static TileSkin& current();
    // The delegate keeps the skin alive; the tiles only see it while it does.
    static void setCurrent(const std::shared_ptr<TileSkin>& skin);
};

/*
 * Wraps one account tile in a themed table cell and keeps the two in step. The constructor takes
 * identifier, parity and tile from the delegate, and setupTile places the tile in the content
 * view. No pointer to the tile is kept: tile() looks it up by tag each time. The state setters run
 * the base class first, then pass the change on to the tile if there is one.
 */
#include "screenkit/TileTableViewCell.h"

#include "foundation/Log.h"
#include "platform/ui/TableView.h"
#include "screenkit/AccountTile.h"
#include "screenkit/TileDelegate.h"

TileTableViewCell::TileTableViewCell(TableView* table, const IndexPath& path, TileDelegate& delegate)
    : PelluneTableViewCell(TableViewCellStyle::Default, delegate.reuseIdentifierForPath(path))
{
    InstanceCount::created("TileTableViewCell");
    bool odd = false;
    delegate.getTileReuseParams(path, nullptr, &odd);
    setSelectionStyle(TableViewCellSelectionStyle::Blue);
    setUseGradient(true);
    setPlainStyle(true);
    setOdd(odd);
    // The delegate gets a cell that is still under construction: tile() answers null until
    // setupTile has run, and no shared pointer owns the cell yet.
    if (std::shared_ptr<AccountTile> tile = delegate.createTileForRowAtIndexPath(table, path, this)) {
        // Without the tag tile() would not find it, and every later state change would pass it by.
        tile->setTag(kTileTag);
        tile->setOdd(odd);
        setupTile(tile);
    }
}

TileTableViewCell::~TileTableViewCell()
{
    InstanceCount::destroyed("TileTableViewCell");
}

AccountTile* TileTableViewCell::tile() const
{
    // The first subview with the tag decides; if it is not an AccountTile the answer is null, even
    // if a tile follows.
    for (const View::Ptr& sub : contentView()->subviews()) {
        if (sub->tag() == kTileTag)
            return dynamic_cast<AccountTile*>(sub.get());
    }
    return nullptr;
}

void TileTableViewCell::setupTile(const std::shared_ptr<AccountTile>& tile)
{
    if (tile == nullptr)
        return;
    if (tile->superview() != contentView())
        contentView()->addSubview(tile);
    tile->setFrame(contentView()->bounds());
    tile->setOpaque(true);
    tile->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
}

Color TileTableViewCell::tileColor() const
{
    const AccountTile* t = tile();
    return t != nullptr ? t->backgroundColor() : Color();
}

void TileTableViewCell::setTileColor(const Color& color)
{
    if (AccountTile* t = tile())
        t->setBackgroundColor(color);
}

void TileTableViewCell::setEditing(bool editing, bool animated)
{
    PelluneTableViewCell::setEditing(editing, animated);
    if (AccountTile* t = tile()) {
        t->setEditing(editing);
        t->setOpaque(!editing);
    }
}

void TileTableViewCell::setSelected(bool selected, bool animated)
{
    PelluneTableViewCell::setSelected(selected, animated);
    if (AccountTile* t = tile()) {
        t->setHighlighted(selected);
        // Both states count here: deselecting a row that is being edited must not make its tile
        // opaque over the editing controls.
        t->setOpaque(!selected && !isEditing());
        t->checkBackgroundColor();
    }
}

bool TileTableViewCell::activateFromKeyboard()
{
    AccountTile* t = tile();
    // False tells the caller that nothing was opened; the table then keeps the keyboard focus.
    if (t == nullptr || t->account() == nullptr)
        return false;
    // What is typed next is for what the tile opens (a chat's input), not for the list.
    if (TableView* table = tableView(); table != nullptr && table->isFirstResponder())
        table->resignFirstResponder();
    t->onMainClick();
    return true;
}

void TileTableViewCell::setFrame(const QRectF& frame)
{
    PelluneTableViewCell::setFrame(frame);
    // The cell repaints its themed background for a new height; the tile wears the same.
    if (AccountTile* t = tile())
        t->checkBackgroundColor();
}

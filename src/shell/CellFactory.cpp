/*
 * Builds ready-to-use table cells and passes small styling changes on to the labels and images
 * inside cells and buttons. Each create method makes a new cell, fills it in and hands it to the
 * caller as a shared pointer; nothing is cached or kept here. The cells built with a frame start
 * from an empty one, so their size has to come from elsewhere.
 */
#include "shell/CellFactory.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "shell/DropDownSectionCell.h"
#include "shell/EditNameValueSelectionCell.h"
#include "shell/LabelImageCell.h"
#include "shell/LabelNameValueCell.h"
#include "shell/UICache.h"

std::shared_ptr<TableViewCell> CellFactory::tableViewCellWithTitle(const QString& title,
                                                                   const QString& reuseIdentifier)
{
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, reuseIdentifier);
    cell->textLabel()->setText(title);
    // The disclosure indicator is set for every cell made here, so use this for rows that lead to
    // another screen.
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    cell->textLabel()->setFont(UICache::boldSystemFontOfSize(16));
    return cell;
}

std::shared_ptr<LabelNameValueCell> CellFactory::createLabelCellNamed(const QString& name,
                                                                      const QString& value,
                                                                      const QString& key, bool multiLine)
{
    // The key is used twice: as the reuse identifier here, and as the row's own key below. Rows
    // with different keys therefore carry different reuse identifiers.
    auto cell = std::make_shared<LabelNameValueCell>(QRectF(), key);
    cell->setNameString(name);
    cell->setKey(key);
    cell->setValueString(value);
    cell->setMultiline(multiLine);
    return cell;
}

std::shared_ptr<EditNameValueSelectionCell> CellFactory::createSelectionCellNamed(const QString& name,
                                                                                  const QString& value,
                                                                                  const QString& key,
                                                                                  bool multiLine)
{
    // Unlike the label row, this one gets an empty reuse identifier; the key is only set on the
    // cell.
    auto cell = std::make_shared<EditNameValueSelectionCell>(QRectF(), QString());
    cell->setNameString(name);
    cell->setKey(key);
    cell->setValueString(value);
    cell->setMultiline(multiLine);
    return cell;
}

std::shared_ptr<LabelImageCell>
CellFactory::createImageCellNamed(const QString& name, const QByteArray& imageData, const QString& key, bool)
{
    // The image bytes go in through the constructor, and only the name and key are set afterwards.
    auto cell = std::make_shared<LabelImageCell>(QRectF(), key, imageData);
    cell->setNameString(name);
    cell->setKey(key);
    return cell;
}

std::shared_ptr<ActionCell> CellFactory::makeButtonCell(const QString& title, std::any contextObject,
                                                        ActionCell::Action action)
{
    // No target is set here. createButtonCellWithTitle calls this and then adds one, while direct
    // callers set their own.
    auto cell = std::make_shared<ActionCell>(QRectF(), QString());
    cell->textLabel()->setText(title);
    // The context object and the action are taken by value and moved on, so a caller that moves
    // them in pays for no copy.
    cell->setContextObject(std::move(contextObject));
    cell->setAction(std::move(action));
    return cell;
}

std::shared_ptr<DropDownSectionCell> CellFactory::createSectionCell(const QString& title,
                                                                    const QString& reuseIdentifier)
{
    auto cell = std::make_shared<DropDownSectionCell>(TableViewCellStyle::Default, reuseIdentifier);
    cell->setNameString(title);
    cell->name()->setFont(UICache::boldSystemFontOfSize(16));
    // The name label has its own highlighted colour, so the title turns white while the row is
    // highlighted.
    cell->name()->setHighlightedTextColor(Color::whiteColor());
    cell->setAlignOutside(true);
    // A new section row starts closed; a screen that shows its section expanded must open it
    // itself.
    cell->setOpen(false);
    return cell;
}

std::shared_ptr<Button> CellFactory::buttonRoundedRect()
{
    return Button::buttonWithType(ButtonType::RoundedRect);
}

void CellFactory::setTitleShadowOffset(const QSizeF& offset, Button& button)
{
    button.setTitleShadowOffset(offset);
}

void CellFactory::setFont(const Font& font, Button& button)
{
    // The button overload styles the title label, the cell overload below the text label; the
    // second argument's type picks between them.
    button.titleLabel()->setFont(font);
}

void CellFactory::setText(const QString& text, TableViewCell& cell)
{
    cell.textLabel()->setText(text);
}

void CellFactory::setTextColor(const Color& color, TableViewCell& cell)
{
    cell.textLabel()->setTextColor(color);
}

void CellFactory::setFont(const Font& font, TableViewCell& cell)
{
    cell.textLabel()->setFont(font);
}

void CellFactory::setImage(const Image& image, TableViewCell& cell)
{
    cell.imageView()->setImage(image);
}

void CellFactory::setEditingAccessoryType(TableViewCellAccessoryType type, TableViewCell& cell)
{
    cell.setEditingAccessoryType(type);
}

/*
 * Declares the shared builders for table rows, along with static setters that act on a cell or
 * button the caller already has. The class has no state, so calls do not depend on one another.
 * Most rows are built in the source file; the button row with a target is finished here, because
 * its target type is a template parameter.
 */
#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TableViewTypes.h"
#include "shell/ActionCell.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <any>
#include <memory>
#include <utility>

// Forward declarations are enough for types used only by reference or as shared pointer results.
// ActionCell is included in full, since its nested Action type and its setTarget are used below.
class Button;
class DropDownSectionCell;
class EditNameValueSelectionCell;
class LabelImageCell;
class LabelNameValueCell;
class TableViewCell;

// The rows of detail and settings tables and the few setters screens use on cells and buttons.
class CellFactory {
public:
    static std::shared_ptr<TableViewCell> tableViewCellWithTitle(const QString& title,
                                                                 const QString& reuseIdentifier);
    // The key names the row (and reuses the label rows).
    static std::shared_ptr<LabelNameValueCell> createLabelCellNamed(const QString& name, const QString& value,
                                                                    const QString& key, bool multiLine);
    // The key is stored on the row but is not its reuse identifier, which stays empty.
    static std::shared_ptr<EditNameValueSelectionCell>
    createSelectionCellNamed(const QString& name, const QString& value, const QString& key, bool multiLine);
    static std::shared_ptr<LabelImageCell> createImageCellNamed(const QString& name,
                                                                const QByteArray& imageData,
                                                                const QString& key, bool multiLine);
    // A button row; its target is the caller's to set.
    static std::shared_ptr<ActionCell> makeButtonCell(const QString& title, std::any contextObject,
                                                      ActionCell::Action action);
    // A button row whose target is watched, not held.
    template <class T>
    static std::shared_ptr<ActionCell> createButtonCellWithTitle(const QString& title, std::any contextObject,
                                                                 const std::shared_ptr<T>& target,
                                                                 ActionCell::Action action)
    {
        // Both by-value arguments are moved on and are spent after this call; the target is only
        // added once the row exists.
        std::shared_ptr<ActionCell> cell = makeButtonCell(title, std::move(contextObject), std::move(action));
        // The row does not keep the target alive, so its owner must hold it for as long as the
        // button should work.
        cell->setTarget(target);
        return cell;
    }
    // Without a second argument the reuse identifier is empty.
    static std::shared_ptr<DropDownSectionCell> createSectionCell(const QString& title,
                                                                  const QString& reuseIdentifier = QString());

    static std::shared_ptr<Button> buttonRoundedRect();
    static void setTitleShadowOffset(const QSizeF& offset, Button& button);
    // Sets the font of the button's title; the overload for cells sets that of the text label.
    static void setFont(const Font& font, Button& button);
    static void setText(const QString& text, TableViewCell& cell);
    static void setTextColor(const Color& color, TableViewCell& cell);
    static void setFont(const Font& font, TableViewCell& cell);
    static void setImage(const Image& image, TableViewCell& cell);
    static void setEditingAccessoryType(TableViewCellAccessoryType type, TableViewCell& cell);
};

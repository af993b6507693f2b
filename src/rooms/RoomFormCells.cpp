/*
 * Looks up the room screens' texts and assembles their text rows, leaving the cell to the caller.
 */
#include "rooms/RoomFormCells.h"

#include "foundation/Localized.h"
#include "foundation/Util.h"
#include "platform/ui/TextField.h"
#include "shell/EditNameValueCell.h"

QString RoomFormCells::text(const char* key, const char* english)
{
    return localized(key, english);
}

std::shared_ptr<EditNameValueCell> RoomFormCells::textCell(const QString& reuseIdentifier,
                                                           const QString& name, const QString& value,
                                                           const QString& placeholder,
                                                           TextFieldDelegate* delegate)
{
    auto cell = std::make_shared<EditNameValueCell>(QRectF(), reuseIdentifier);
    cell->setNameString(name);
    // The field belongs to the cell, so this pointer is good only while the cell lives.
    TextField* field = cell->value();
    field->setText(value);
    field->setPlaceholder(placeholder);
    field->setKeyboardType(KeyboardType::Default);
    field->setAutocapitalizationType(TextAutocapitalizationType::None);
    field->setAutocorrectionType(TextAutocorrectionType::No);
    // Set last, so the initial text above cannot reach the delegate as an edit. The delegate is a
    // bare pointer: its owner should clear it before going away, as JoinChatRoomController's
    // destructor does.
    field->setDelegate(delegate);
    return cell;
}
